#include "qvEncrypt.h"

#include <foundation/hvLegacyEncryptUInt.h>
#include <foundation/qvCryptoSettings.h>
#include <foundation/qvDateTime.h>
#include <foundation/zoZozarazizeDInt.h>
#include <platform/rtl/Base64.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/StrUtils.h>

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>

QString gDefaultEncryptionKey;

namespace {

// The state of qvEncryptPrepareDefaultKey. The worker itself belongs to the
// binding, so that no unload of the library can come while it runs inside
// it.
struct TPreparation {
  std::mutex Lock;  // guards Hook
  std::function<void()> Hook;
  // Whether the default key as set now is derived (qvEncryptDefaultKeyReady).
  std::atomic<bool> Ready{false};
};

TPreparation& Preparation() {
  static TPreparation preparation;
  return preparation;
}

}  // namespace

void qvEncryptInitialization() {
  qvEncryptWaitForDefaultKey();
  Preparation().Ready = false;
  gDefaultEncryptionKey = qvCryptoSettings().DefaultEncryptionKey;
}

void qvEncryptFinalization() {
  qvEncryptWaitForDefaultKey();
  Preparation().Ready = false;
  gDefaultEncryptionKey.clear();
}

void qvEncryptPrepareDefaultKey() {
  qvEncryptWaitForDefaultKey();
  if (qvEncryptDefaultKeyReady()) return;
  if (gDefaultEncryptionKey.isEmpty() || !gEncryptionU) return;
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(Preparation().Lock);
    hook = Preparation().Hook;
  }
  gEncryptionU->PrepareKeyInBackground(gDefaultEncryptionKey, std::move(hook), [] { Preparation().Ready = true; });
}

bool qvEncryptDefaultKeyReady() { return Preparation().Ready; }

void qvEncryptWaitForDefaultKey() {
  if (gEncryptionU) gEncryptionU->WaitForBackgroundWork();
}

void qvEncryptSetPreparationHookForTesting(std::function<void()> aHook) {
  std::lock_guard<std::mutex> guard(Preparation().Lock);
  if (aHook) Preparation().Ready = false;
  Preparation().Hook = std::move(aHook);
}

namespace {

const QString kProbeWord = QStringLiteral("probeval");
const QString kPaddingInvalid = QStringLiteral("Padding is invalid");
const QString kKeyHint = QStringLiteral(
    "This error may occur if you switch users or user groups without updating the encryption "
    "key. Please try launching from the login screen or manually updating the encryption key.");

TzoZozarazizeD& Library() {
  if (!gEncryptionU)
    throw EqvEncrypt(QStringLiteral("The encryption library binding was not created"));
  return *gEncryptionU;
}

const QString& DefaultKey() {
  if (gDefaultEncryptionKey.isEmpty())
    throw EqvEncrypt(QStringLiteral("No default encryption key: the encryption settings were not read"));
  return gDefaultEncryptionKey;
}

QString Crypt(bool aEncrypt, const QString& aValue, const QString& aKey, bool aGivenKey) {
  QString error;
  const QString result = aEncrypt ? Library().QvRijndaelEncrypt(aValue, aKey, error)
                                  : Library().QvRijndaelDecrypt(aValue, aKey, error);
  if (error.isEmpty()) {
    if (!aGivenKey) Preparation().Ready = true;
    return result;
  }
  const QString direction = aEncrypt ? QStringLiteral("(encrypt)") : QStringLiteral("(decrypt)");
  if (error.contains(kPaddingInvalid))
    throw EqvEncrypt::createFmt(aGivenKey ? QStringLiteral("EncryptRijndael(s,k,e). %s %s %s")
                                          : QStringLiteral("EncryptRijndael(s,e). %s %s %s"),
                                {direction, error, kKeyHint});
  throw EqvEncrypt::createFmt(aGivenKey ? QStringLiteral("EncryptRijndael(s,k,e). %s %s")
                                        : QStringLiteral("EncryptRijndael(s,e). %s %s"),
                              {direction, error});
}

TDateTime ParseTimestamp(const QJsonObject& aObject) {
  try {
    return qvISOStrToDateTime(aObject.value(QStringLiteral("Timestamp")).toString());
  } catch (const std::exception& e) {
    throw EqvEncrypt(QStringLiteral("Parse DateTime string (YYYY/MM/DD HH:MM:SS)"), &e);
  }
}

QJsonObject ParseContent(const QString& aText) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(aText.toUtf8(), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    const Exception cause(parseError.errorString() + QStringLiteral(" at offset ") +
                          QString::number(parseError.offset));
    throw EqvEncrypt(QStringLiteral("ParseJSON"), &cause);
  }
  if (!document.isObject())
    throw EqvEncrypt(QStringLiteral("Content to be decrypted was not in valid JSON format"));
  return document.object();
}

}  // namespace

void TqvEncrypt::TestEncryption() {
  QString error;
  Library().QvHashPassword(kProbeWord, error);
  if (!error.isEmpty()) throw EqvEncrypt(QStringLiteral("TestEncryption: ") + error);
}

QString TqvEncrypt::QvHashPassword(const QString& aPassword) {
  QString error;
  const QString result = Library().QvHashPassword(aPassword, error);
  if (!error.isEmpty()) throw EqvEncrypt::createFmt(QStringLiteral("QvHashPassword. %s"), {error});
  return result;
}

bool TqvEncrypt::QvVerifyHashedPassword(const QString& aHashedPassword,
                                        const QString& aProvidedPassword) {
  QString error;
  const bool result = Library().QvVerifyHashedPassword(aHashedPassword, aProvidedPassword, error);
  if (!error.isEmpty())
    throw EqvEncrypt::createFmt(QStringLiteral("QvVerifyHashedPassword. %s"), {error});
  return result;
}

QString TqvEncrypt::EnCrypt(const QString& aValue) {
  if (aValue.isEmpty()) return QString();
  return Crypt(true, aValue, DefaultKey(), false);
}

QString TqvEncrypt::DeCrypt(const QString& aValue) {
  if (aValue.isEmpty()) return QString();
  return Crypt(false, aValue, DefaultKey(), false);
}

QString TqvEncrypt::EnCrypt(const QString& aValue, const QString& aKey) {
  if (aValue.isEmpty()) return QString();
  return Crypt(true, aValue, aKey, true);
}

QString TqvEncrypt::DeCrypt(const QString& aValue, const QString& aKey) {
  if (aValue.isEmpty()) return QString();
  return Crypt(false, aValue, aKey, true);
}

QString TqvEncrypt::EncryptedHvContent(const QString& aContent, const QString& aEncryptionKey) {
  QJsonObject object;
  object.insert(QStringLiteral("Content"), aContent);
  object.insert(QStringLiteral("Timestamp"), qvDateTimeToSortableStr(qvNowGMT()));
  const QString json =
      QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
  return EnCrypt(json, aEncryptionKey);
}

QString TqvEncrypt::DecryptedHvContent(const QString& aEncryptedContent,
                                       const QString& aEncryptionKey, int aAllowMinutesDiff) {
  try {
    QString json;
    try {
      json = DeCrypt(aEncryptedContent, aEncryptionKey);
    } catch (const std::exception& e) {
      throw EqvEncrypt(QStringLiteral("Decrypt"), &e);
    }
    const QJsonObject object = ParseContent(json);
    const TDateTime stamp = ParseTimestamp(object);
    const std::int64_t ms = std::llabs(DateTimeToMSecs(stamp) - DateTimeToMSecs(qvNowGMT()));
    const double minutes = static_cast<double>(ms) / 1000.0 / 60.0;
    if (minutes < aAllowMinutesDiff) return object.value(QStringLiteral("Content")).toString();
    throw EqvEncrypt::createFmt(
        QStringLiteral("Encryption seed out of date.  Check client vs server clocks.  "
                       "Server time (GMT %d): %s"),
        {qvGMTOffsetHours(), FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Now())});
  } catch (const std::exception& e) {
    throw EqvEncrypt(QStringLiteral("DecryptedhvContent"), &e);
  }
}

QString TqvEncrypt::LegacyEncryptFromHV3(const QString& aString, bool aEncrypt) {
  try {
    if (!gLegacyEncryptU) return QString();
    return gLegacyEncryptU->LegacyEncryptFromHV3(aString, aEncrypt);
  } catch (...) {
    return QString();
  }
}

void qvBase64DecryptToStream(const QString& aString, QIODevice& aOutput) {
  if (Trim(aString).isEmpty())
    throw EqvEncrypt(QStringLiteral("qvBase64DecryptToStream with empty aString"));
  aOutput.write(DecodeBase64(aString));
}
