#pragma once

#include <foundation/qvDLLInt.h>
#include <platform/cryptolibs/QvCryptoExports.h>

#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <mutex>

QV_DECLARE_EXCEPTION(EzoZozarazizeD, EqvDLLInt)

// The library's file name and the version the programs require.
inline const QString qvZoZozarazizeDFileName = QStringLiteral("libZoZozarazizeD.so");
inline const QString qvZoZozarazizeDVersion = QStringLiteral("1.0.4.0");

// Binding of the encryption library: text encryption with a key and password
// hashing. Each method converts the texts, calls the entry point and copies
// its result at once; an entry point that is not bound raises
// EzoZozarazizeD "Function F_... not linked". aError receives the library's
// error text (empty when none).
class TzoZozarazizeD : public TqvDLLInt {
public:
  TzoZozarazizeD() = default;
  // Waits for the key-preparation worker before the module goes: the
  // worker runs inside the library.
  ~TzoZozarazizeD() override;

  QString QvRijndaelEncrypt(const QString& aString, const QString& aKey, QString& aError);
  QString QvRijndaelDecrypt(const QString& aString, const QString& aKey, QString& aError);
  QString QvHashPassword(const QString& aPassword, QString& aError);
  bool QvVerifyHashedPassword(const QString& aHashedPassword, const QString& aProvidedPassword,
                              QString& aError);

  // Starts deriving the cipher key of aKey on a worker thread (the library
  // derives a key once per process and key text), after any earlier worker
  // has ended, so that the first encryption with that key finds the work
  // done or under way. Does nothing when no module is loaded; never raises
  // (without a thread to spare, or on a library error, the first real use
  // derives the key and reports the error). On the worker, aBefore runs
  // first and aDerived once the key is derived without error.
  void PrepareKeyInBackground(const QString& aKey, std::function<void()> aBefore = {},
                              std::function<void()> aDerived = {});
  // Returns once the worker of PrepareKeyInBackground, if any, has ended;
  // any thread may wait.
  void WaitForBackgroundWork();

  QString ClassName() const override { return QStringLiteral("TzoZozarazizeD"); }

protected:
  void ClearProcs() override;
  void LoadProcs() override;

private:
  TQvRijndaelProc F_QvRijndaelEncrypt = nullptr;
  TQvRijndaelProc F_QvRijndaelDecrypt = nullptr;
  TQvHashPasswordProc F_QvHashPassword = nullptr;
  TQvVerifyHashedPasswordProc F_QvVerifyHashedPassword = nullptr;
  // Guards the handle, not the wait.
  std::mutex mKeyPreparationLock;
  std::shared_future<void> mKeyPreparation;
};

// The process's binding: created, not loaded, by the initialisation; the
// main windows load it; the finalisation unloads and frees it (after its
// key-preparation worker has ended, as every destruction of a binding does).
extern std::unique_ptr<TzoZozarazizeD> gEncryptionU;
void zoZozarazizeDIntInitialization();
void zoZozarazizeDIntFinalization();
