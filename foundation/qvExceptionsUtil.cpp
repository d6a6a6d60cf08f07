#include "qvExceptionsUtil.h"

#include <foundation/qvExceptions.h>
#include <foundation/qvXmlDom.h>

#include <optional>

namespace {

struct ChainEntry {
  QString className;
  QString text;
};

// The text with every character that XML cannot carry (a NUL and the other
// control characters but tab, line feed and carriage return, U+FFFE, U+FFFF,
// a lone surrogate) written as a "\x00" escape: a chain whose text quotes
// such a character (a file holding a NUL, UTF-16 read as UTF-8) still
// shows as the chain's plain form, never as raw markup.
QString EscapeUncarried(const QString& aText) {
  QString text;
  bool changed = false;
  for (qsizetype i = 0; i < aText.size(); ++i) {
    const QChar c = aText[i];
    const uint u = c.unicode();
    if (c.isHighSurrogate() && i + 1 < aText.size() && aText[i + 1].isLowSurrogate()) {
      text += c;
      text += aText[++i];
    } else if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF ||
               c.isSurrogate()) {
      text += QStringLiteral("\\x%1").arg(u, u > 0xFF ? 4 : 2, 16, QLatin1Char('0'));
      changed = true;
    } else {
      text += c;
    }
  }
  return changed ? text : aText;
}

// The elements of a chain, innermost first; nothing when the text does not
// parse as a sequence of elements. A line break the chain keeps as "<br />"
// (CRtoBR) comes back as a line feed: the two lines of a message ("...
// Connection refused" and "Is the server running ...") never run together.
std::optional<std::vector<ChainEntry>> ParseChain(const QString& aText, const QString& aPath) {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  try {
    const QString breaks = EscapeUncarried(aText).replace(QLatin1String("<br />"), QLatin1String("&#10;"));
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
