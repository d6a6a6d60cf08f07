#pragma once

#include <foundation/qvExceptions.h>

#include <QString>

#include <functional>

class QIODevice;

QV_DECLARE_EXCEPTION(EqvEncrypt, EqvException)

// The key of EnCrypt and DeCrypt without a key of their own: the
// DefaultEncryptionKey of the encryption settings file (qvCryptoSettings.h),
// set by the initialisation and cleared by the finalisation.
extern QString gDefaultEncryptionKey;
// Reads the encryption settings; raises EqvCryptoSettings naming the file
// when it is missing, unreadable or incomplete (a start-up error: nothing is
// encrypted with an empty key).
void qvEncryptInitialization();
// Waits for qvEncryptPrepareDefaultKey's worker, then clears the key.
void qvEncryptFinalization();
// Starts deriving the cipher key of the default key on a worker thread, so
// that the first EnCrypt or DeCrypt with it finds that work done or under
// way instead of doing it then (the library derives a key once per process
// and key text, and a derivation is 100,000 rounds of PBKDF2). Does nothing
// when it is derived already, without the settings read or without the
// library bound; never raises.
void qvEncryptPrepareDefaultKey();
// True once the default key is derived in this process, by the worker or by
// an EnCrypt or DeCrypt with it that succeeded: using it costs no
// derivation then. The initialisation and the finalisation clear it.
bool qvEncryptDefaultKeyReady();
// Waits for qvEncryptPrepareDefaultKey's worker; at once when none runs.
// Any thread may wait.
void qvEncryptWaitForDefaultKey();
// Test seam: setting it makes the default key count as not derived (until
// it is again, as above), and while set the worker runs aHook before
// deriving it (a test holds the derivation under way there).
void qvEncryptSetPreparationHookForTesting(std::function<void()> aHook);

// The suite's encryption facade over the loaded libraries (gEncryptionU,
// gLegacyEncryptU). Every library error text becomes an EqvEncrypt; no
// error text carries the value, the key or the password.
class TqvEncrypt {
public:
  static QString Method() { return QStringLiteral("Rijndael"); }

  // Hashes a fixed test word; raises EqvEncrypt "TestEncryption: " + the
  // library's error.
  static void TestEncryption();
  static QString QvHashPassword(const QString& aPassword);
  static bool QvVerifyHashedPassword(const QString& aHashedPassword,
                                     const QString& aProvidedPassword);

  // An empty value gives an empty result without calling the library. A
  // failure raises EqvEncrypt "EncryptRijndael(s,e). (encrypt|decrypt) error"
  // ("(s,k,e)" with a given key); a padding error adds a hint about
  // switching users without updating the key.
  static QString EnCrypt(const QString& aValue);
  static QString DeCrypt(const QString& aValue);
  static QString EnCrypt(const QString& aValue, const QString& aKey);
  static QString DeCrypt(const QString& aValue, const QString& aKey);

  // The encrypted JSON object {"Content": aContent, "Timestamp": GMT now as
  // "yyyy-mm-dd hh:nn:ss"}.
  static QString EncryptedHvContent(const QString& aContent, const QString& aEncryptionKey);
  // The "Content" of such a text when its timestamp lies strictly less than
  // aAllowMinutesDiff minutes from GMT now (either side); else, and on any
  // failure, raises EqvEncrypt "DecryptedhvContent" over the cause.
  static QString DecryptedHvContent(const QString& aEncryptedContent,
                                    const QString& aEncryptionKey, int aAllowMinutesDiff);

  // The legacy library's result; empty on any failure.
  static QString LegacyEncryptFromHV3(const QString& aString, bool aEncrypt);
};

// Decodes standard Base64 text into aOutput. Raises EqvEncrypt
// "qvBase64DecryptToStream with empty aString" for a text that is empty
// after trimming, and the decoder's error for bad text.
void qvBase64DecryptToStream(const QString& aString, QIODevice& aOutput);
