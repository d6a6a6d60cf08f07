#include <platform/http/Http.h>

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <utility>


namespace http {

QByteArray FormEncode(const QString& aText) {
  static const char kHex[] = "0123456789ABCDEF";
  const QByteArray bytes = aText.toUtf8();
  QByteArray out;
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
        u == '.' || u == '_' || u == '*') {
      out.append(c);
    } else if (u == ' ') {
      out.append('+');
    } else {
      out.append('%');
      out.append(kHex[u >> 4]);
      out.append(kHex[u & 0x0F]);
    }
  }
  return out;
}

QString FormDecode(const QByteArray& aEncoded) {
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  QByteArray bytes;
  bytes.reserve(aEncoded.size());
  for (qsizetype i = 0; i < aEncoded.size(); ++i) {
    const char c = aEncoded[i];
    if (c == '+') {
      bytes.append(' ');
    } else if (c == '%' && i + 2 < aEncoded.size() && hexValue(aEncoded[i + 1]) >= 0 &&
               hexValue(aEncoded[i + 2]) >= 0) {
      bytes.append(static_cast<char>(hexValue(aEncoded[i + 1]) * 16 + hexValue(aEncoded[i + 2])));
      i += 2;
    } else {
      bytes.append(c);
    }
  }
  return QString::fromUtf8(bytes);
}

QByteArray FormEncodePairs(const QList<QPair<QString, QString>>& aPairs) {
  QByteArray out;
  for (const auto& pair : aPairs) {
    if (!out.isEmpty()) out.append('&');
    out.append(FormEncode(pair.first));
    out.append('=');
    out.append(FormEncode(pair.second));
  }
  return out;
}

QList<QPair<QString, QString>> FormDecodePairs(const QByteArray& aBody) {
  QList<QPair<QString, QString>> pairs;
  for (const QByteArray& item : aBody.split('&')) {
    if (item.isEmpty()) continue;
    const qsizetype equals = item.indexOf('=');
    if (equals < 0)
      pairs.append({FormDecode(item), QString()});
    else
      pairs.append({FormDecode(item.left(equals)), FormDecode(item.mid(equals + 1))});
  }
  return pairs;
}

QString EncodeUrl(const QString& aUrl) {
  return QString::fromLatin1(QUrl(aUrl, QUrl::TolerantMode).toEncoded());
}

QString CharsetOf(const QString& aContentType) {
  for (const QString& parameter : aContentType.split(QLatin1Char(';')).mid(1)) {
    const QString trimmed = parameter.trimmed();
    if (!trimmed.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) continue;
    QString value = trimmed.mid(8).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
      value = value.mid(1, value.size() - 2);
    return value.toLower();
  }
  return QString();
}

namespace {

// A decoder for aCharset, or for UTF-8 when the platform has none of that
// name; aName receives the name it decodes by.
QStringDecoder DecoderFor(const QString& aCharset, QStringConverter::Flags aFlags, QString& aName) {
  if (!aCharset.isEmpty()) {
    QStringDecoder decoder(aCharset.toLatin1().constData(), aFlags);
    if (decoder.isValid()) {
      aName = aCharset;
      return decoder;
    }
  }
  aName = QStringLiteral("utf-8");
  return QStringDecoder(QStringDecoder::Utf8, aFlags);
}

// The text of aBytes in aCharset; nullopt when they are not valid in it.
std::optional<QString> DecodeClean(QByteArrayView aBytes, const QString& aCharset) {
  QString name;
  QStringDecoder decoder = DecoderFor(aCharset, QStringConverter::Flag::Stateless, name);
  // decode() is lazy: the text must be taken for the bytes to be read.
  QString text = decoder.decode(aBytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// The offset at which the first invalid sequence of aBody starts, and
// whether the body merely ends inside a character.
//
// A decoder that keeps its state between calls reports an invalid sequence
// once it has seen it and never takes the report back, so the prefixes it
// fails on are all those from some length on: a binary search finds the
// shortest. The byte that made it fail may be the good one after a cut
// sequence ("\xC3(" fails at "("), so the sequence starts at the end of
// the longest prefix before it that decodes cleanly on its own; a character
// is at most a few bytes long.
std::pair<qsizetype, bool> FirstBadByte(const QByteArray& aBody, const QString& aCharset) {
  constexpr qsizetype kLongestCharacter = 8;
  QString name;
  qsizetype good = 0, bad = aBody.size() + 1;
  while (bad - good > 1) {
    const qsizetype middle = good + (bad - good) / 2;
    QStringDecoder decoder = DecoderFor(aCharset, QStringConverter::Flag::Default, name);
    const QString text = decoder.decode(QByteArrayView(aBody).first(middle));
    (decoder.hasError() ? bad : good) = middle;
  }
  const bool cut = bad > aBody.size();
  const qsizetype end = cut ? aBody.size() : bad - 1;
  for (qsizetype start = end; start >= 0 && end - start <= kLongestCharacter; --start)
    if (start < aBody.size() && DecodeClean(QByteArrayView(aBody).first(start), aCharset)) return {start, cut};
  return {std::min(end, aBody.size() - 1), cut};
}

// Where aBody stops being valid in aCharset: "byte 0xC3 at offset 12 (line
// 1, column 13)", with the note when the body ends inside a character.
QString BadBytePlace(const QByteArray& aBody, const QString& aCharset) {
  const auto [offset, cut] = FirstBadByte(aBody, aCharset);
  const QByteArrayView before = QByteArrayView(aBody).first(offset);
  const qsizetype lineStart = before.lastIndexOf('\n') + 1;
  return QStringLiteral("byte 0x%1 at offset %2 (line %3, column %4)%5")
      .arg(QString::number(static_cast<unsigned char>(aBody.at(offset)), 16).toUpper().rightJustified(2, u'0'),
           QString::number(offset), QString::number(before.count('\n') + 1), QString::number(offset - lineStart + 1),
           cut ? QStringLiteral(", where the reply ends inside a character") : QString());
}

// True when the platform decodes aCharset and reads ASCII in it as ASCII:
// a declaration found as ASCII bytes can only be true of such a charset
// ("utf-16" declared in ASCII bytes is false).
bool IsUsableAsciiCharset(const QString& aCharset) {
  QStringDecoder decoder(aCharset.toLatin1().constData(), QStringConverter::Flag::Stateless);
  if (!decoder.isValid()) return false;
  static const QByteArray ascii = [] {
    QByteArray bytes;
    for (char c = 0x20; c < 0x7F; ++c) bytes.append(c);
    return bytes;
  }();
  const QString text = decoder.decode(ascii);
  return !decoder.hasError() && text == QLatin1String(ascii);
}

// Two names of one encoding ("UTF8" and "utf-8", "latin1" and "ISO-8859-1").
bool SameEncoding(const QString& aLeft, const QString& aRight) {
  const auto left = QStringConverter::encodingForName(aLeft.toLatin1().constData());
  const auto right = QStringConverter::encodingForName(aRight.toLatin1().constData());
  if (left && right) return *left == *right;
  return aLeft.compare(aRight, Qt::CaseInsensitive) == 0;
}

bool IsAscii(const QByteArray& aBody) {
  return std::all_of(aBody.begin(), aBody.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// True when aCharset reads every byte as one character and ASCII as ASCII
// (ISO-8859-1, windows-1252, KOI8-R): any bytes are valid in it, UTF-8 text
// included, so being valid in it tells nothing about the text. A multi-byte
// charset joins some pairs of high bytes into one character; UTF-8 is no
// single-byte charset although it replaces each stray high byte by one.
bool IsSingleByteCharset(const QString& aCharset) {
  if (aCharset.isEmpty() || !IsUsableAsciiCharset(aCharset) || SameEncoding(aCharset, QStringLiteral("utf-8")))
    return false;
  static const QByteArray high = [] {
    QByteArray bytes;
    for (int b = 0x80; b <= 0xFF; ++b) bytes.append(static_cast<char>(b));
    return bytes;
  }();
  QStringDecoder decoder(aCharset.toLatin1().constData(), QStringConverter::Flag::Stateless);
  const QString text = decoder.decode(high);
  return text.size() == high.size();
}

}  // namespace

QString DecodeBody(const QByteArray& aBody, const QString& aContentType) {
  const QString charset = CharsetOf(aContentType);
  QString name;
  QStringDecoder decoder = DecoderFor(charset, QStringConverter::Flag::Stateless, name);
  QString text = decoder.decode(aBody);
  if (!decoder.hasError()) return text;
  throw EHttpBadEncoding(QStringLiteral("The reply is not valid %1: %2.").arg(name, BadBytePlace(aBody, charset)));
}

QString XmlDeclaredEncoding(const QByteArray& aBody) {
  static const QRegularExpression declaration(
      QStringLiteral("^(?:\u00EF\u00BB\u00BF)?<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*([\"'])([A-Za-z][A-Za-z0-9._:-]*)\\1"));
  // Latin-1 maps every byte to one character: positions and ASCII survive.
  const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(aBody.left(256)));
  return match.hasMatch() ? match.captured(2).toLower() : QString();
}

QString DecodeXmlBody(const QByteArray& aBody, const QString& aContentType) {
  const QString header = CharsetOf(aContentType);
  const QString declared = XmlDeclaredEncoding(aBody);
  // A single-byte charset named by the header alone (no declaration, one
  // naming no encoding, or one after a blank line, which does not count) is
  // often only a server's default: text outside ASCII that is valid UTF-8
  // as well would read as other letters in it, so nothing says which.
  if (declared.isEmpty() && !IsAscii(aBody) && IsSingleByteCharset(header) &&
      DecodeClean(aBody, QStringLiteral("utf-8")).has_value())
    throw EHttpBadEncoding(
        QStringLiteral("The reply's header says it is %1 and nothing in the reply names another encoding, but its "
                       "text is valid utf-8 too and reads differently in each.")
            .arg(header));
  if (declared.isEmpty() || SameEncoding(header, declared)) return DecodeBody(aBody, aContentType);
  const bool usable = IsUsableAsciiCharset(declared);
  if (header.isEmpty() && usable) return DecodeBody(aBody, QStringLiteral("text/xml; charset=") + declared);
  if (header.isEmpty()) return DecodeBody(aBody, aContentType);
  // Text outside ASCII that is valid UTF-8 as the header says is evidence
  // for the header as strong as the declaration's: a single-byte charset
  // takes any byte, so reading it by the declaration would change every
  // such letter without a word.
  const bool bothRead = usable && !IsAscii(aBody) && SameEncoding(header, QStringLiteral("utf-8")) &&
                        DecodeClean(aBody, header).has_value();
  if (usable && !bothRead) {
    if (std::optional<QString> text = DecodeClean(aBody, declared)) return *text;
  } else if (!usable && IsAscii(aBody)) {
    return QString::fromLatin1(aBody);
  }
  const QString why = bothRead ? QStringLiteral("its text is valid in both and reads differently in each")
                      : usable ? QStringLiteral("it is not valid %1: %2").arg(declared, BadBytePlace(aBody, declared))
                               : QStringLiteral("this program cannot read %1").arg(declared);
  throw EHttpBadEncoding(
      QStringLiteral("The reply's header says it is %1 but its XML declaration says %2, and %3.")
          .arg(header, declared, why));
}

}  // namespace http
