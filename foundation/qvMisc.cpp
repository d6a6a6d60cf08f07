#include "qvMisc.h"

#include <platform/folders/Folders.h>
#include <platform/rtl/Exception.h>

#include <QLoggingCategory>

#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcDebugOutput, "qvprism.debugoutput", QtInfoMsg)

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(const QString&)>& Sink() {
  static std::function<void(const QString&)> sink;
  return sink;
}

void AppendPercent(QString& aOut, unsigned aByte) {
  static const char kHex[] = "0123456789ABCDEF";
  aOut += u'%';
  aOut += QLatin1Char(kHex[(aByte >> 4) & 0xF]);
  aOut += QLatin1Char(kHex[aByte & 0xF]);
}

// Raises ERangeError naming the character at aIndex (a surrogate pair
// counts as one): itself in quotes and its code; an unpaired surrogate by
// its code alone, as it cannot be shown.
[[noreturn]] void RaiseBeyondLatin1(const QString& aText, qsizetype aIndex) {
  const char16_t unit = aText.at(aIndex).unicode();
  QString shown;
  char32_t code = unit;
  if (QChar::isHighSurrogate(unit) && aIndex + 1 < aText.size() && QChar::isLowSurrogate(aText.at(aIndex + 1).unicode()))
    code = QChar::surrogateToUcs4(unit, aText.at(aIndex + 1).unicode());
  if (!QChar::isSurrogate(code)) shown = u'"' + QString::fromUcs4(&code, 1) + QStringLiteral("\" ");
  const QString hex = QString::number(static_cast<uint>(code), 16).toUpper().rightJustified(4, u'0');
  throw ERangeError(QStringLiteral("UrlEncode cannot encode the character %1(U+%2) at position %3: only "
                                   "characters up to U+00FF have a URL form here")
                        .arg(shown, hex)
                        .arg(aIndex + 1));
}

}  // namespace

QString iif(const QString& aTest, const QString& aTrue, const QString& aFalse) {
  return aTest.isEmpty() ? aFalse : aTrue;
}

QString iif(bool aCondition, const QString& aTrue, const QString& aFalse) { return aCondition ? aTrue : aFalse; }

int iif(bool aCondition, int aTrue, int aFalse) { return aCondition ? aTrue : aFalse; }

std::uint8_t iif(bool aCondition, std::uint8_t aTrue, std::uint8_t aFalse) { return aCondition ? aTrue : aFalse; }

QString GetMachineGUID() {
  const QString id = folders::MachineId();
  if (id.isEmpty()) return QStringLiteral("Failed-GetMachineGUID");
  return id.left(8) + u'-' + id.mid(8, 4) + u'-' + id.mid(12, 4) + u'-' + id.mid(16, 4) + u'-' + id.mid(20);
}

void OutputDebugString(const QString& aText) {
  {
    std::lock_guard<std::mutex> guard(SinkMutex());
    if (Sink()) {
      Sink()(aText);
      return;
    }
  }
  qCDebug(lcDebugOutput).noquote() << aText;
}

void SetDebugOutputForTesting(std::function<void(const QString&)> aSink) {
  std::lock_guard<std::mutex> guard(SinkMutex());
  Sink() = std::move(aSink);
}

QString UrlEncode(const QString& aText, bool aSpaceAsPlus) {
  QString out;
  out.reserve(aText.size() * 3);
  for (qsizetype i = 0; i < aText.size(); ++i) {
    const char16_t c = aText.at(i).unicode();
    const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                       (c < 0x80 && QByteArrayView("!'()*-._~").contains(static_cast<char>(c)));
    if (plain) {
      out += QChar(c);
    } else if (c == u' ' && aSpaceAsPlus) {
      out += u'+';
    } else if (c <= 0xFF) {
      AppendPercent(out, c);
    } else {
      // One byte per character: a wider one would need bytes of another
      // encoding, which no reader of these one-byte escapes expects.
      RaiseBeyondLatin1(aText, i);
    }
  }
  return out;
}
