#include "QueryScopeProject.h"

#include "QueryEditorTools.h"

namespace {

using D = TqvXmlDom;

void Put(const TqvXmlNode& aParent, const QString& aName, const QString& aText) {
  D::setXMLNodeContent(D::addNode(aParent, aName), aText);
}
void Put(const TqvXmlNode& aParent, const QString& aName, int aValue) {
  Put(aParent, aName, QString::number(aValue));
}
void Put(const TqvXmlNode& aParent, const QString& aName, bool aValue) {
  Put(aParent, aName, aValue ? QStringLiteral("True") : QStringLiteral("False"));
}
void PutLines(const TqvXmlNode& aParent, const QString& aName, const QString& aItem,
              const QStringList& aLines) {
  const TqvXmlNode list = D::addNode(aParent, aName);
  for (const QString& line : aLines) Put(list, aItem, line);
}

QString Str(const TqvXmlNode& aNode, const QString& aPath, const QString& aDefault = QString()) {
  return D::selectString(aNode, aPath, aDefault);
}

QStringList Lines(const TqvXmlNode& aNode, const QString& aPath, bool aRaw) {
  QStringList lines;
  for (const TqvXmlNode& item : D::selectNodes(aNode, aPath))
    lines.append(aRaw ? ElementTextAsWritten(item) : D::XMLNodeText(item));
  return lines;
}

}  // namespace

TqvXmlDocument ProjectToDocument(const TProject& aProject) {
  TqvXmlDocument document = D::createDocument();
  D::verifyRootNode(document, QStringLiteral("qvroot"));
  const TqvXmlNode root = document.DocumentElement();
  const TProjectDefaults& d = aProject.Default;
  const TqvXmlNode def = D::addNode(root, QStringLiteral("Default"));
  WriteConnectionParams(def, d.Connection, false);
  Put(def, QStringLiteral("ScratchPad"), d.ScratchPad);
  Put(def, QStringLiteral("ScratchPadPanelWidth"), d.ScratchPadPanelWidth);
  Put(def, QStringLiteral("ShowBasicQueryInfo"), d.ShowBasicQueryInfo);
  Put(def, QStringLiteral("ShowQueryStatsInfo"), d.ShowQueryStatsInfo);
  Put(def, QStringLiteral("ShowQueryDebugInfo"), d.ShowQueryDebugInfo);
  Put(def, QStringLiteral("PlayMediaFile"), d.PlayMediaFile);
  Put(def, QStringLiteral("MultiLineTabs"), d.MultiLineTabs);
  Put(def, QStringLiteral("SyntaxHighlight"), d.SyntaxHighlight);
  Put(def, QStringLiteral("StripComments"), d.StripComments);
  Put(def, QStringLiteral("SendAsSingleCommand"), d.SendAsSingleCommand);
  Put(def, QStringLiteral("ShowCategory"), d.ShowCategory);
  Put(def, QStringLiteral("TabFilter"), d.TabFilter);
  Put(def, QStringLiteral("ActiveTab"), d.ActiveTab);

  const TqvXmlNode pages = D::addNode(root, QStringLiteral("Pages"));
  for (const TProjectPage& p : aProject.Pages) {
    const TqvXmlNode page = D::addNode(pages, QStringLiteral("Page"));
    Put(page, QStringLiteral("Name"), p.Name);
    Put(page, QStringLiteral("BottomDataPanel"), p.BottomDataPanel);
    Put(page, QStringLiteral("InfoMemoPanel"), p.InfoMemoPanel);
    Put(page, QStringLiteral("TableListPanel"), p.TableListPanel);
    WriteConnectionParams(page, p.Connection, true);
    Put(page, QStringLiteral("Sort"), p.Sort);
    Put(page, QStringLiteral("EditMode"), p.EditMode);
    Put(page, QStringLiteral("Locked"), p.Locked);
    Put(page, QStringLiteral("SkipGrid"), p.SkipGrid);
    Put(page, QStringLiteral("PrefixEd"), p.PrefixEd);
    Put(page, QStringLiteral("PrefixSearchActive"), p.PrefixSearchActive);
    Put(page, QStringLiteral("SchemaFilter"), p.SchemaFilter);
    Put(page, QStringLiteral("TablesOnly"), p.TablesOnly);
    Put(page, QStringLiteral("SortTables"), p.SortTables);
    Put(page, QStringLiteral("SortFields"), p.SortFields);
    Put(page, QStringLiteral("FindColumn"), p.FindColumn);
    Put(page, QStringLiteral("FindText"), p.FindText);
    Put(page, QStringLiteral("SyntaxHighlight"), p.SyntaxHighlight);
    Put(page, QStringLiteral("StripComments"), p.StripComments);
    Put(page, QStringLiteral("SendAsSingleCommand"), p.SendAsSingleCommand);
    PutLines(page, QStringLiteral("QueryLines"), QStringLiteral("QueryLine"), p.QueryLines);
    PutLines(page, QStringLiteral("Parameters"), QStringLiteral("Parameter"), p.Parameters);
    PutLines(page, QStringLiteral("ExportMods"), QStringLiteral("ExportMod"), p.ExportMods);
    const TqvXmlNode columns = D::addNode(page, QStringLiteral("Columns"));
    for (const QString& line : p.ColumnWidths) {
      const int equals = line.indexOf(u'=');
      const TqvXmlNode column = D::addNode(columns, QStringLiteral("Column"));
      D::SetElementAttribute(column, QStringLiteral("Name"), line.left(equals));
      Put(column, QStringLiteral("Width"), equals < 0 ? QString() : line.mid(equals + 1));
    }
    Put(page, QStringLiteral("SelectedCategories"), p.SelectedCategories);
  }
  return document;
}

TProjectDefaults ProjectDefaultsFromDocument(const TqvXmlDocument& aDocument) {
  TProjectDefaults d;
  const TqvXmlNode def = D::selectNode(aDocument.AsNode(), QStringLiteral("//Default"));
  if (def.IsNil()) return d;
  d.Connection = ReadConnectionParams(def, false);
  // The user's notes as written, leading blanks and blank lines included.
  const TqvXmlNode pad = D::selectNode(def, QStringLiteral("ScratchPad"));
  d.ScratchPad = pad.IsNil() ? QString() : ElementTextAsWritten(pad);
  d.ScratchPadPanelWidth =
      std::max(10, D::selectInteger(def, QStringLiteral("ScratchPadPanelWidth"), 200));
  d.ShowBasicQueryInfo = D::selectBoolean(def, QStringLiteral("ShowBasicQueryInfo"), true);
  d.ShowQueryStatsInfo = D::selectBoolean(def, QStringLiteral("ShowQueryStatsInfo"), true);
  d.ShowQueryDebugInfo = D::selectBoolean(def, QStringLiteral("ShowQueryDebugInfo"), false);
  d.PlayMediaFile = D::selectBoolean(def, QStringLiteral("PlayMediaFile"), true);
  d.MultiLineTabs = D::selectBoolean(def, QStringLiteral("MultiLineTabs"), true);
  d.SyntaxHighlight = D::selectBoolean(def, QStringLiteral("SyntaxHighlight"), true);
  d.StripComments = D::selectBoolean(def, QStringLiteral("StripComments"), true);
  d.SendAsSingleCommand = D::selectBoolean(def, QStringLiteral("SendAsSingleCommand"), false);
  d.ShowCategory = Str(def, QStringLiteral("ShowCategory"), kAllCategories);
  d.TabFilter = Str(def, QStringLiteral("TabFilter"));
  d.ActiveTab = Str(def, QStringLiteral("ActiveTab"));
  return d;
}

std::vector<TqvXmlNode> ProjectPageNodes(const TqvXmlDocument& aDocument) {
  return D::selectNodes(aDocument.AsNode(), QStringLiteral("//Pages/Page"));
}

TProjectPage ProjectPageFromNode(const TqvXmlNode& aPage) {
  TProjectPage p;
  p.Name = Str(aPage, QStringLiteral("Name"), QStringLiteral("untitled"));
  p.BottomDataPanel = D::selectInteger(aPage, QStringLiteral("BottomDataPanel"), -1);
  p.InfoMemoPanel = D::selectInteger(aPage, QStringLiteral("InfoMemoPanel"), -1);
  p.TableListPanel = D::selectInteger(aPage, QStringLiteral("TableListPanel"), -1);
  p.Connection = ReadConnectionParams(aPage, true);
  p.Sort = Str(aPage, QStringLiteral("Sort"));
  p.EditMode = D::selectBoolean(aPage, QStringLiteral("EditMode"), false);
  p.Locked = D::selectBoolean(aPage, QStringLiteral("Locked"), false);
  p.SkipGrid = D::selectBoolean(aPage, QStringLiteral("SkipGrid"), false);
  p.PrefixEd = Str(aPage, QStringLiteral("PrefixEd"));
  p.PrefixSearchActive = D::selectBoolean(aPage, QStringLiteral("PrefixSearchActive"), false);
  p.SchemaFilter = Str(aPage, QStringLiteral("SchemaFilter"));
  p.TablesOnly = D::selectBoolean(aPage, QStringLiteral("TablesOnly"), true);
  p.SortTables = D::selectBoolean(aPage, QStringLiteral("SortTables"), true);
  p.SortFields = D::selectBoolean(aPage, QStringLiteral("SortFields"), false);
  p.FindColumn = Str(aPage, QStringLiteral("FindColumn"));
  p.FindText = Str(aPage, QStringLiteral("FindText"));
  p.SyntaxHighlight = D::selectBoolean(aPage, QStringLiteral("SyntaxHighlight"), true);
  p.StripComments = D::selectBoolean(aPage, QStringLiteral("StripComments"), true);
  p.SendAsSingleCommand = D::selectBoolean(aPage, QStringLiteral("SendAsSingleCommand"), false);
  p.QueryLines = Lines(aPage, QStringLiteral("QueryLines/QueryLine"), true);
  p.Parameters = Lines(aPage, QStringLiteral("Parameters/Parameter"), false);
  p.ExportMods = Lines(aPage, QStringLiteral("ExportMods/ExportMod"), false);
  for (const TqvXmlNode& column : D::selectNodes(aPage, QStringLiteral("Columns/Column")))
    p.ColumnWidths.append(D::ElementAttribute(column, QStringLiteral("Name")) + u'=' +
                          Str(column, QStringLiteral("Width"), QStringLiteral("0")));
  p.SelectedCategories = Str(aPage, QStringLiteral("SelectedCategories"));
  return p;
}
