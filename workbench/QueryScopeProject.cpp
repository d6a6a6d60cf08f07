/*
 * Converts a workbench project between its in-memory form and an XML document rooted at qvroot,
 * which holds a Default element and a Pages list. ProjectToDocument writes the defaults and then
 * the pages, passing free text through TTextWriter. TTextWriter drops characters XML cannot hold
 * and notes the page and the code points lost, while kept pages are put back at their stored
 * positions. Reading is split into steps: CheckProjectDocument checks the root,
 * ProjectDefaultsFromDocument reads the defaults, and ProjectPageNodes fetches the page nodes that
 * ProjectPageFromNode converts one by one. Each page's lists are checked for content that would be
 * lost before any value is read, and unreadable values go to an optional notes list.
 */
#include "QueryScopeProject.h"

#include "QueryEditorTools.h"

#include <algorithm>
#include <limits>

namespace {

using D = TqvXmlDom;

// Numbers are written in decimal with QString::number, and booleans as "True" or "False".
void Put(const TqvXmlNode& aParent, const QString& aName, int aValue) {
  D::setXMLNodeContent(D::addNode(aParent, aName), QString::number(aValue));
}
void Put(const TqvXmlNode& aParent, const QString& aName, bool aValue) {
  D::setXMLNodeContent(D::addNode(aParent, aName), aValue ? QStringLiteral("True") : QStringLiteral("False"));
}

// "U+0000, U+0001"
QString CodePoints(const QList<char32_t>& aCodes) {
  QStringList texts;
  for (char32_t code : aCodes) {
    // Each code is written in hex, padded to at least four digits and upper-cased, so 0x1 gives
    // "U+0001". A code repeated in the input is listed once, in the order first seen.
    const QString text = QStringLiteral("U+%1").arg(uint(code), 4, 16, QChar(u'0')).toUpper();
    if (!texts.contains(text)) texts.append(text);
  }
  return texts.join(QStringLiteral(", "));
}

// Writes the texts of one page (or of the defaults), noting each text that
// lost characters XML cannot hold.
class TTextWriter {
public:
  // aNotes may be null: texts are still cleaned, but nothing is noted. aPage is stored in each
  // note and is -1 for the defaults.
  TTextWriter(std::vector<TProjectWriteNote>* aNotes, int aPage) : mNotes(aNotes), mPage(aPage) {}

  // aWhat names the text for the user; the element's name when empty.
  void Put(const TqvXmlNode& aParent, const QString& aName, const QString& aText,
           const QString& aWhat = QString()) {
    D::setXMLNodeContent(D::addNode(aParent, aName), Storable(aText, aWhat.isEmpty() ? aName : aWhat));
  }
  void PutLines(const TqvXmlNode& aParent, const QString& aName, const QString& aItem,
                const QStringList& aLines, const QString& aWhat) {
    // The list element is created even for an empty list.
    const TqvXmlNode list = D::addNode(aParent, aName);
    for (qsizetype i = 0; i < aLines.size(); ++i) Put(list, aItem, aLines.at(i), aWhat.arg(i + 1));
  }
  // The text as written, with the note when it lost characters.
  QString Storable(const QString& aText, const QString& aWhat) {
    // Always returns the cleaned text, and adds at most one note per text, listing every code
    // point dropped from it.
    QList<char32_t> dropped;
    QString text = XmlStorableText(aText, &dropped);
    if (!dropped.isEmpty() && mNotes)
      mNotes->push_back({mPage, QStringLiteral("%1 holds characters a project file cannot hold (%2); it is saved "
                                               "without them, the rest of it as it is.")
                                    .arg(aWhat, CodePoints(dropped))});
    return text;
  }

private:
  std::vector<TProjectWriteNote>* mNotes;
  int mPage;
};

QString Str(const TqvXmlNode& aNode, const QString& aPath, const QString& aDefault = QString()) {
  return D::selectString(aNode, aPath, aDefault);
}

// aRaw keeps each element's text exactly as written and is used for the SQL lines; otherwise the
// DOM's text of the node is taken.
QStringList Lines(const TqvXmlNode& aNode, const QString& aPath, bool aRaw) {
  QStringList lines;
  for (const TqvXmlNode& item : D::selectNodes(aNode, aPath))
    lines.append(aRaw ? ElementTextAsWritten(item) : D::XMLNodeText(item));
  return lines;
}

// Tells of values that were not valid in one line each, naming where.
TInvalidValue NoteInvalid(QStringList* aNotes, const QString& aWhere) {
  // With no list, an empty function is returned, so readers can test the callback itself.
  // Otherwise each invalid value appends one sentence naming the place, the element, the rejected
  // text and the value used instead.
  if (!aNotes) return {};
  return [aNotes, aWhere](const QString& aElement, const QString& aText, const QString& aUsed) {
    aNotes->append(QStringLiteral("%1: %2 \"%3\" is not a valid value; %4 is used.").arg(aWhere, aElement, aText, aUsed));
  };
}

bool HasElements(const TqvXmlNode& aNode) {
  for (const TqvXmlNode& child : aNode.ChildNodes())
    if (child.IsElement()) return true;
  return false;
}

// Only Text and CDATA nodes count, and only when they are not blank, so indentation between
// elements never counts as content.
bool IsText(const TqvXmlNode& aNode) {
  return (aNode.Kind() == TqvXmlNode::TNodeKind::Text || aNode.Kind() == TqvXmlNode::TNodeKind::CData) &&
         !D::XMLNodeText(aNode, true).trimmed().isEmpty();
}

// What of one list item would be lost when read; empty when nothing.
QString LostOfItem(const TqvXmlNode& aItem, const QString& aItemChild) {
  // An item may hold only aItemChild elements that contain no elements themselves. With aItemChild
  // empty, any element is refused but text is allowed, because the item's own text is then its
  // value. The first problem found is returned.
  for (const TqvXmlNode& inner : aItem.ChildNodes()) {
    if (inner.IsElement() && (inner.NodeName() != aItemChild || HasElements(inner)))
      return QStringLiteral("a %1 element holding an element %2").arg(aItem.NodeName(), inner.NodeName());
    if (!aItemChild.isEmpty() && IsText(inner))
      return QStringLiteral("a %1 element holding text outside its %2 element").arg(aItem.NodeName(), aItemChild);
  }
  return QString();
}

// A list element that holds anything but its items (text of its own, other
// elements), or items that hold elements (aItemChild excepted), would lose
// that part when read: the page cannot be read.
void CheckList(const TqvXmlNode& aPage, const QString& aPageName, const QString& aList, const QString& aItem,
               const QString& aItemChild = QString()) {
  // Checks every matching list child by child and throws at the first problem, so the message
  // names one problem. Nodes that are neither text nor elements pass unchecked.
  for (const TqvXmlNode& list : D::selectNodes(aPage, aList)) {
    for (const TqvXmlNode& child : list.ChildNodes()) {
      QString problem;
      if (IsText(child))
        problem = QStringLiteral("text outside its %1 elements").arg(aItem);
      else if (child.IsElement() && child.NodeName() != aItem)
        problem = QStringLiteral("an element %1 where only %2 elements belong").arg(child.NodeName(), aItem);
      else if (child.IsElement())
        problem = LostOfItem(child, aItemChild);
      if (!problem.isEmpty())
        throw EQueryScopeProject(
            QStringLiteral("Page \"%1\" cannot be read: %2 holds %3.").arg(aPageName, aList, problem));
    }
  }
}

}  // namespace

// Keeps tab, line feed, carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD and every well-formed
// surrogate pair, which is the XML 1.0 character range. A lone surrogate, other control
// characters, U+FFFE and U+FFFF are dropped and, when aDropped is given, reported as their UTF-16
// unit. Example: "a", U+0001, "b" becomes "ab" with U+0001 reported.
QString XmlStorableText(const QString& aText, QList<char32_t>* aDropped) {
  QString text;
  text.reserve(aText.size());
  for (qsizetype i = 0; i < aText.size(); ++i) {
    const QChar c = aText.at(i);
    if (c.isHighSurrogate() && i + 1 < aText.size() && aText.at(i + 1).isLowSurrogate()) {
      text.append(c);
      text.append(aText.at(++i));
      continue;
    }
    const char16_t u = c.unicode();
    const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD);
    if (allowed)
      text.append(c);
    else if (aDropped)
      aDropped->append(u);
  }
  return text;
}

// A document with no root element reports an empty name in the message.
void CheckProjectDocument(const TqvXmlDocument& aDocument) {
  const TqvXmlNode root = aDocument.DocumentElement();
  if (root.IsNil() || root.NodeName() != QStringLiteral("qvroot"))
    throw EQueryScopeProject(QStringLiteral("This file is not a project: its root element is \"%1\", not \"qvroot\".")
                                 .arg(root.IsNil() ? QString() : root.NodeName()));
}

TqvXmlDocument ProjectToDocument(const TProject& aProject, std::vector<TProjectWriteNote>* aNotes) {
  TqvXmlDocument document = D::createDocument();
  D::verifyRootNode(document, QStringLiteral("qvroot"));
  const TqvXmlNode root = document.DocumentElement();
  // The connection's texts are noted here; WriteConnectionParams leaves the
  // same characters out.
  const auto noteConnection = [](TTextWriter& aWriter, const TConnectionParams& aConnection) {
    // The cleaned texts are discarded here; only the notes they produce count.
    aWriter.Storable(aConnection.ConnectionString, QStringLiteral("ConnectionString"));
    aWriter.Storable(aConnection.Login, QStringLiteral("Login"));
    aWriter.Storable(aConnection.Role, QStringLiteral("Role"));
  };
  const TProjectDefaults& d = aProject.Default;
  // Notes made for the defaults carry page -1.
  TTextWriter text(aNotes, -1);
  const TqvXmlNode def = D::addNode(root, QStringLiteral("Default"));
  WriteConnectionParams(def, d.Connection, false);
  noteConnection(text, d.Connection);
  text.Put(def, QStringLiteral("ScratchPad"), d.ScratchPad, QStringLiteral("The scratch pad"));
  Put(def, QStringLiteral("ScratchPadPanelWidth"), d.ScratchPadPanelWidth);
  Put(def, QStringLiteral("ShowBasicQueryInfo"), d.ShowBasicQueryInfo);
  Put(def, QStringLiteral("ShowQueryStatsInfo"), d.ShowQueryStatsInfo);
  Put(def, QStringLiteral("ShowQueryDebugInfo"), d.ShowQueryDebugInfo);
  Put(def, QStringLiteral("PlayMediaFile"), d.PlayMediaFile);
  Put(def, QStringLiteral("MultiLineTabs"), d.MultiLineTabs);
  Put(def, QStringLiteral("SyntaxHighlight"), d.SyntaxHighlight);
  Put(def, QStringLiteral("StripComments"), d.StripComments);
  Put(def, QStringLiteral("SendAsSingleCommand"), d.SendAsSingleCommand);
  text.Put(def, QStringLiteral("ShowCategory"), d.ShowCategory);
  text.Put(def, QStringLiteral("TabFilter"), d.TabFilter);
  text.Put(def, QStringLiteral("ActiveTab"), d.ActiveTab);

  const TqvXmlNode pages = D::addNode(root, QStringLiteral("Pages"));
  // Kept pages go back where they stood among the others.
  std::vector<TKeptPage> kept = aProject.KeptPages;
  // stable_sort keeps kept pages with equal positions in their saved order. A kept page at
  // position n is written before live page n.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const TKeptPage& a, const TKeptPage& b) { return a.Position < b.Position; });
  auto nextKept = kept.cbegin();
  const auto writeKeptUpTo = [&](int aPosition) {
    // Kept pages go in through ImportNode, not TTextWriter, so no notes are made for them.
    for (; nextKept != kept.cend() && nextKept->Position <= aPosition; ++nextKept)
      D::ImportNode(pages, nextKept->Page);
  };
  for (size_t index = 0; index < aProject.Pages.size(); ++index) {
    // Example: kept pages at positions 0 and 5 with three live pages are written as kept, p0, p1,
    // p2, kept, the last one by the final call after the loop.
    writeKeptUpTo(int(index));
    const TProjectPage& p = aProject.Pages[index];
    // One writer per page, so each note carries the page's index in aProject.Pages, which counts
    // live pages only.
    TTextWriter text(aNotes, int(index));
    const TqvXmlNode page = D::addNode(pages, QStringLiteral("Page"));
    text.Put(page, QStringLiteral("Name"), p.Name, QStringLiteral("The tab's name"));
    Put(page, QStringLiteral("BottomDataPanel"), p.BottomDataPanel);
    Put(page, QStringLiteral("InfoMemoPanel"), p.InfoMemoPanel);
    Put(page, QStringLiteral("TableListPanel"), p.TableListPanel);
    WriteConnectionParams(page, p.Connection, true);
    noteConnection(text, p.Connection);
    text.Put(page, QStringLiteral("Sort"), p.Sort);
    Put(page, QStringLiteral("EditMode"), p.EditMode);
    Put(page, QStringLiteral("Locked"), p.Locked);
    Put(page, QStringLiteral("SkipGrid"), p.SkipGrid);
    text.Put(page, QStringLiteral("PrefixEd"), p.PrefixEd);
    Put(page, QStringLiteral("PrefixSearchActive"), p.PrefixSearchActive);
    text.Put(page, QStringLiteral("SchemaFilter"), p.SchemaFilter);
    Put(page, QStringLiteral("TablesOnly"), p.TablesOnly);
    Put(page, QStringLiteral("SortTables"), p.SortTables);
    Put(page, QStringLiteral("SortFields"), p.SortFields);
    text.Put(page, QStringLiteral("FindColumn"), p.FindColumn);
    text.Put(page, QStringLiteral("FindText"), p.FindText);
    Put(page, QStringLiteral("SyntaxHighlight"), p.SyntaxHighlight);
    Put(page, QStringLiteral("StripComments"), p.StripComments);
    Put(page, QStringLiteral("SendAsSingleCommand"), p.SendAsSingleCommand);
    text.PutLines(page, QStringLiteral("QueryLines"), QStringLiteral("QueryLine"), p.QueryLines,
                  QStringLiteral("Line %1 of the SQL"));
    text.PutLines(page, QStringLiteral("Parameters"), QStringLiteral("Parameter"), p.Parameters,
                  QStringLiteral("Parameter %1"));
    text.PutLines(page, QStringLiteral("ExportMods"), QStringLiteral("ExportMod"), p.ExportMods,
                  QStringLiteral("Export modifier %1"));
    const TqvXmlNode columns = D::addNode(page, QStringLiteral("Columns"));
    for (const QString& line : p.ColumnWidths) {
      // The line is split at its first "=". Without one, left(-1) returns the whole line as the
      // name and the width is written empty.
      const int equals = line.indexOf(u'=');
      const TqvXmlNode column = D::addNode(columns, QStringLiteral("Column"));
      D::SetElementAttribute(column, QStringLiteral("Name"),
                             text.Storable(line.left(equals), QStringLiteral("A column's name")));
      text.Put(column, QStringLiteral("Width"), equals < 0 ? QString() : line.mid(equals + 1));
    }
    text.Put(page, QStringLiteral("SelectedCategories"), p.SelectedCategories);
  }
  // int max flushes every kept page whose position lies past the last live page.
  writeKeptUpTo(std::numeric_limits<int>::max());
  return document;
}

TProjectDefaults ProjectDefaultsFromDocument(const TqvXmlDocument& aDocument, QStringList* aNotes) {
  TProjectDefaults d;
  // "//Default" takes the first Default element anywhere in the document. Without one, every field
  // keeps its TProjectDefaults value and no note is made.
  const TqvXmlNode def = D::selectNode(aDocument.AsNode(), QStringLiteral("//Default"));
  if (def.IsNil()) return d;
  const TInvalidValue invalid = NoteInvalid(aNotes, QStringLiteral("Project defaults"));
  const auto flag = [&](const QString& aName, bool aDefault) { return ReadBooleanValue(def, aName, aDefault, invalid); };
  d.Connection = ReadConnectionParams(def, false, invalid);
  // The user's notes as written, leading blanks and blank lines included.
  const TqvXmlNode pad = D::selectNode(def, QStringLiteral("ScratchPad"));
  d.ScratchPad = pad.IsNil() ? QString() : ElementTextAsWritten(pad);
  // A missing or invalid width reads as 200, and anything below 10 is raised to 10, so 3 becomes
  // 10.
  d.ScratchPadPanelWidth = std::max(10, ReadIntegerValue(def, QStringLiteral("ScratchPadPanelWidth"), 200, invalid));
  d.ShowBasicQueryInfo = flag(QStringLiteral("ShowBasicQueryInfo"), true);
  d.ShowQueryStatsInfo = flag(QStringLiteral("ShowQueryStatsInfo"), true);
  d.ShowQueryDebugInfo = flag(QStringLiteral("ShowQueryDebugInfo"), false);
  d.PlayMediaFile = flag(QStringLiteral("PlayMediaFile"), true);
  d.MultiLineTabs = flag(QStringLiteral("MultiLineTabs"), true);
  d.SyntaxHighlight = flag(QStringLiteral("SyntaxHighlight"), true);
  d.StripComments = flag(QStringLiteral("StripComments"), true);
  d.SendAsSingleCommand = flag(QStringLiteral("SendAsSingleCommand"), false);
  d.ShowCategory = Str(def, QStringLiteral("ShowCategory"), kAllCategories);
  d.TabFilter = Str(def, QStringLiteral("TabFilter"));
  d.ActiveTab = Str(def, QStringLiteral("ActiveTab"));
  return d;
}

std::vector<TqvXmlNode> ProjectPageNodes(const TqvXmlDocument& aDocument) {
  return D::selectNodes(aDocument.AsNode(), QStringLiteral("//Pages/Page"));
}

TProjectPage ProjectPageFromNode(const TqvXmlNode& aPage, QStringList* aNotes) {
  TProjectPage p;
  // The name is read first so the CheckList errors and the notes can name the page; a page without
  // one is called "untitled".
  p.Name = Str(aPage, QStringLiteral("Name"), QStringLiteral("untitled"));
  // These checks throw before any value is read, so a page is either read whole or not at all.
  CheckList(aPage, p.Name, QStringLiteral("QueryLines"), QStringLiteral("QueryLine"));
  CheckList(aPage, p.Name, QStringLiteral("Parameters"), QStringLiteral("Parameter"));
  CheckList(aPage, p.Name, QStringLiteral("ExportMods"), QStringLiteral("ExportMod"));
  CheckList(aPage, p.Name, QStringLiteral("Columns"), QStringLiteral("Column"), QStringLiteral("Width"));
  const TInvalidValue invalid = NoteInvalid(aNotes, QStringLiteral("Page \"%1\"").arg(p.Name));
  const auto flag = [&](const QString& aName, bool aDefault) {
    return ReadBooleanValue(aPage, aName, aDefault, invalid);
  };
  // A panel size that is not a number leaves the new tab's own size.
  const TInvalidValue ownSize = !invalid ? TInvalidValue() : [invalid](const QString& aElement, const QString& aText, const QString&) {
    invalid(aElement, aText, QStringLiteral("the tab's own size"));
  };
  // A missing size reads as -1, the same value an invalid one gets.
  p.BottomDataPanel = ReadIntegerValue(aPage, QStringLiteral("BottomDataPanel"), -1, ownSize);
  p.InfoMemoPanel = ReadIntegerValue(aPage, QStringLiteral("InfoMemoPanel"), -1, ownSize);
  p.TableListPanel = ReadIntegerValue(aPage, QStringLiteral("TableListPanel"), -1, ownSize);
  p.Connection = ReadConnectionParams(aPage, true, invalid);
  p.Sort = Str(aPage, QStringLiteral("Sort"));
  p.EditMode = flag(QStringLiteral("EditMode"), false);
  p.Locked = flag(QStringLiteral("Locked"), false);
  p.SkipGrid = flag(QStringLiteral("SkipGrid"), false);
  p.PrefixEd = Str(aPage, QStringLiteral("PrefixEd"));
  p.PrefixSearchActive = flag(QStringLiteral("PrefixSearchActive"), false);
  p.SchemaFilter = Str(aPage, QStringLiteral("SchemaFilter"));
  p.TablesOnly = flag(QStringLiteral("TablesOnly"), true);
  p.SortTables = flag(QStringLiteral("SortTables"), true);
  p.SortFields = flag(QStringLiteral("SortFields"), false);
  p.FindColumn = Str(aPage, QStringLiteral("FindColumn"));
  p.FindText = Str(aPage, QStringLiteral("FindText"));
  p.SyntaxHighlight = flag(QStringLiteral("SyntaxHighlight"), true);
  p.StripComments = flag(QStringLiteral("StripComments"), true);
  p.SendAsSingleCommand = flag(QStringLiteral("SendAsSingleCommand"), false);
  // SQL lines are read raw so their spacing survives, while parameters and export modifiers use
  // the DOM text.
  p.QueryLines = Lines(aPage, QStringLiteral("QueryLines/QueryLine"), true);
  p.Parameters = Lines(aPage, QStringLiteral("Parameters/Parameter"), false);
  p.ExportMods = Lines(aPage, QStringLiteral("ExportMods/ExportMod"), false);
  // Columns are rebuilt as name=width lines, and a Column without a Width element reads as width
  // "0".
  for (const TqvXmlNode& column : D::selectNodes(aPage, QStringLiteral("Columns/Column")))
    p.ColumnWidths.append(D::ElementAttribute(column, QStringLiteral("Name")) + u'=' +
                          Str(column, QStringLiteral("Width"), QStringLiteral("0")));
  p.SelectedCategories = Str(aPage, QStringLiteral("SelectedCategories"));
  return p;
}
