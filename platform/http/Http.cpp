#include <platform/http/Http.h>

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <QUrl>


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

QString DecodeBody(const QByteArray& aBody, const QString& aContentType) {
  const QString charset = CharsetOf(aContentType);
  if (!charset.isEmpty()) {
    QStringDecoder decoder(charset.toLatin1().constData());
    if (decoder.isValid()) return decoder.decode(aBody);
  }
  return QString::fromUtf8(aBody);
}

}  // namespace http
