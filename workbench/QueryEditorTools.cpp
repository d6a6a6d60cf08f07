/*
 * Converts SQL text between the forms the query editor meets. CleanDebugSql undoes the literal
 * quoting and the continuations of SQL pasted from program source. SqlLinesToXml and
 * SqlLinesFromXml exchange a list of SQL lines with an XML text of Line elements. CleanDebugSql
 * first joins its lines into one text so that patterns spanning a line break can be replaced, then
 * splits again and cleans each line. Reading back goes through ElementTextAsWritten so that
 * indentation survives the round trip.
 */
#include "QueryEditorTools.h"

#include <foundation/qvStrings.h>
#include <foundation/qvXmlDom.h>
#include <foundation/qvXmlDomLists.h>
#include <platform/rtl/StrUtils.h>
#include <platform/rtl/StringList.h>

namespace {

// The joint and the continuations as program source writes them: an
// operator at a line's end and the next line indented by four blanks.
const QString kIndent = QStringLiteral("\n    ");

QStringList Lines(const QString& aText) {
  TStringList list;
  list.SetText(aText);
  return list.ToStringList();
}

// Needs at least two characters, so a lone ' is kept as it is rather than read as an empty quoted
// piece.
bool IsQuoted(const QString& aText) {
  return aText.size() >= 2 && aText.startsWith(u'\'') && aText.endsWith(u'\'');
}

}  // namespace

QStringList CleanDebugSql(const QStringList& aLines) {
  QString text;
  // Joined with line breaks so that the kIndent patterns, which contain a line break, can match
  // across source lines.
  for (const QString& line : aLines) text += line + u'\n';
  // Removes the joint, so 'abc' +, a line break, four blanks and 'def' become the single literal
  // 'abcdef'.
  text = ReplaceInString(text, QStringLiteral("' +") + kIndent + u'\'', QString());
  for (const QString& continuation : {QStringLiteral(" +") + kIndent + QStringLiteral("#13#10"),
                                      QStringLiteral("#13 +") + kIndent + QStringLiteral("#10"),
                                      QStringLiteral("#13#10 +") + kIndent})
    text = ReplaceInString(text, continuation, QStringLiteral("\n"));
  QStringList result;
  for (const QString& line : Lines(text)) {
    QString cleaned = Trim(line);
    // The operator's blank goes with it, so "'from t' +" ends quoted.
    if (cleaned.endsWith(u'+')) cleaned = TrimRight(cleaned.chopped(1));
    // Both the hex and the decimal CR LF spellings split the line.
    cleaned = ReplaceInString(cleaned, QStringLiteral("#$D#$A"), QStringLiteral("\n"));
    cleaned = ReplaceInString(cleaned, QStringLiteral("#13#10"), QStringLiteral("\n"));
    for (const QString& piece : cleaned.split(u'\n'))
      result.append(IsQuoted(piece) ? piece.mid(1, piece.size() - 2) : piece);
  }
  return result;
}

QString SqlLinesToXml(const QStringList& aLines) {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(document, QStringLiteral("qvroot"));
  const TqvXmlNode root = document.DocumentElement();
  const TqvXmlNode lines = TqvXmlDom::selectNode(root, QStringLiteral("SqlScript/Lines"), true);
  // Lines are appended in list order, so SqlLinesFromXml returns them in the same order.
  for (const QString& line : aLines) addTextNode(lines, QStringLiteral("Line"), line);
  return TqvXmlDom::NodeXML(root, true);
}

QStringList SqlLinesFromXml(const QString& aXml) {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, aXml);
  QStringList lines;
  // The // path matches Line elements under a Lines element at any depth, not only below
  // qvroot/SqlScript.
  for (const TqvXmlNode& line : TqvXmlDom::selectNodes(document.AsNode(), QStringLiteral("//Lines/Line")))
    lines.append(ElementTextAsWritten(line));
  return lines;
}

QString ElementTextAsWritten(const TqvXmlNode& aElement) {
  QString text;
  // Only text and CDATA children contribute; comments and nested elements are skipped.
  for (const TqvXmlNode& child : aElement.ChildNodes())
    if (child.Kind() == TqvXmlNode::TNodeKind::Text || child.Kind() == TqvXmlNode::TNodeKind::CData)
      text += TqvXmlDom::XMLNodeText(child, true);
  return text;
}
