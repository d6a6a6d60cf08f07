#include "qvExceptionsUtil.h"

#include <foundation/qvExceptions.h>
#include <foundation/qvXmlDom.h>

#include <optional>

namespace {

struct ChainEntry {
  QString className;
  QString text;
};

// The elements of a chain, innermost first; nothing when the text does not
// parse as a sequence of elements. A line break the chain keeps as "<br />"
// (CRtoBR) comes back as a line feed: the two lines of a message ("...
// Connection refused" and "Is the server running ...") never run together.
std::optional<std::vector<ChainEntry>> ParseChain(const QString& aText, const QString& aPath) {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  try {
    // A character XML cannot carry (a quoted NUL) would make the chain
    // unreadable and the message raw markup: it is shown as an escape.
    const QString breaks =
        TqvXmlDom::EscapeControlChars(aText, true).replace(QLatin1String("<br />"), QLatin1String("&#10;"));
    TqvXmlDom::LoadXML(document, QStringLiteral("<qvroot>") + breaks + QStringLiteral("</qvroot>"));
  } catch (const EqvXMLDom&) {
    return std::nullopt;
  }
  const TqvXmlNodeList elements = TqvXmlDom::selectNodes(document, aPath);
  std::vector<ChainEntry> entries;
  for (auto it = elements.rbegin(); it != elements.rend(); ++it)
    entries.push_back(
        {TqvXmlDom::ElementAttribute(*it, QStringLiteral("class")), TqvXmlDom::XMLNodeText(*it)});
  return entries;
}

}  // namespace

QString ExceptionSimpleFormat(const std::exception* aException, bool aHTML) {
  if (!aException) return QString();
  QString result;
  const auto chained = dynamic_cast<const EqvException*>(aException);
  // A chained message that does not parse (code replaced it) is shown raw.
  const std::optional<std::vector<ChainEntry>> entries =
      chained ? ParseChain(chained->Message(), QStringLiteral("qvroot/except")) : std::nullopt;
  // So does one without any element: an error never shows as nothing.
  if (entries && !entries->empty()) {
    for (const ChainEntry& entry : *entries) {
      if (aHTML)
        // The HTML form goes to rich-text views: class and text are escaped
        // so that a message can never add markup of its own.
        result += QStringLiteral("<br/><b>") + TqvXmlDom::UnEscapeXML(entry.className).toHtmlEscaped() +
                  QStringLiteral("</b>: ") +
                  TqvXmlDom::UnEscapeXML(entry.text).toHtmlEscaped().replace(u'\n', QLatin1String("<br/>"));
      else
        result += entry.className + QStringLiteral(": ") + entry.text + QStringLiteral("\r\n ");
    }
  } else {
    result = ExceptionMessage(*aException);
  }
  if (aHTML) return entries && !entries->empty() ? result : TqvXmlDom::UnEscapeXML(result).toHtmlEscaped();
  return TqvXmlDom::UnEscapeXML(result);
}

QString ExceptionXmlToText(const QString& aText) {
  const std::optional<std::vector<ChainEntry>> entries =
      ParseChain(aText, QStringLiteral("qvroot/except"));
  QString result;
  if (entries && !entries->empty()) {
    for (const ChainEntry& entry : *entries)
      result += entry.className + QStringLiteral(": ") + entry.text + QStringLiteral("\r\n");
  } else {
    result = aText;
  }
  return TqvXmlDom::UnEscapeXML(result);
}
