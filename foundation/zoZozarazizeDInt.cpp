#include "zoZozarazizeDInt.h"

#include <exception>

std::unique_ptr<TzoZozarazizeD> gEncryptionU;

void zoZozarazizeDIntInitialization() { gEncryptionU = std::make_unique<TzoZozarazizeD>(); }

void zoZozarazizeDIntFinalization() { gEncryptionU.reset(); }

namespace {

const char16_t* U(const QString& aText) { return reinterpret_cast<const char16_t*>(aText.utf16()); }

QString Q(const char16_t* aText) { return aText ? QString::fromUtf16(aText) : QString(); }

template <typename Proc>
Proc Linked(Proc aProc, const char* aField) {
  if (!aProc)
    throw EzoZozarazizeD::createFmt(QStringLiteral("Function %s not linked"), {aField});
  return aProc;
}

}  // namespace

TzoZozarazizeD::~TzoZozarazizeD() {
  // The worker calls through the references and runs code of the module:
  // both must outlive it.
  WaitForBackgroundWork();
  ClearProcs();
}

void TzoZozarazizeD::PrepareKeyInBackground(const QString& aKey, std::function<void()> aBefore,
                                            std::function<void()> aDerived) {
  WaitForBackgroundWork();
  if (!ReadyForUse()) return;
  try {
    std::shared_future<void> worker =
        std::async(std::launch::async, [this, aKey, before = std::move(aBefore), derived = std::move(aDerived)] {
          // Sealing a word derives the key; the sealed word itself is dropped.
          try {
            if (before) before();
            QString error;
            QvRijndaelEncrypt(QStringLiteral("probe"), aKey, error);
            if (error.isEmpty() && derived) derived();
          } catch (...) {
            // The first real use derives it and reports what went wrong.
          }
        }).share();
    std::lock_guard<std::mutex> guard(mKeyPreparationLock);
    mKeyPreparation = std::move(worker);
  } catch (const std::exception&) {
    // No thread to spare: the first use derives the key itself.
  }
}

void TzoZozarazizeD::WaitForBackgroundWork() {
  std::shared_future<void> worker;
  {
    std::lock_guard<std::mutex> guard(mKeyPreparationLock);
    worker = mKeyPreparation;
  }
  // wait(), not get(): the worker keeps its errors to itself, and a
  // destructor calls this.
  if (worker.valid()) worker.wait();
}

void TzoZozarazizeD::ClearProcs() {
  F_QvRijndaelEncrypt = nullptr;
  F_QvRijndaelDecrypt = nullptr;
  F_QvHashPassword = nullptr;
  F_QvVerifyHashedPassword = nullptr;
}

void TzoZozarazizeD::LoadProcs() {
  if (!FHandle) throw EzoZozarazizeD(QStringLiteral("LoadProcs DLL not loaded"));
  const auto bind = [this](auto& aField, const char* aExport, const char* aFieldName) {
    aField = reinterpret_cast<std::remove_reference_t<decltype(aField)>>(GetProcAddress(aExport));
    if (!aField)
      throw EzoZozarazizeD::createFmt(QStringLiteral("Unable to link to function %s"), {aFieldName});
  };
  bind(F_QvRijndaelEncrypt, "QvRijndaelEncrypt", "F_QvRijndaelEncrypt");
  bind(F_QvRijndaelDecrypt, "QvRijndaelDecrypt", "F_QvRijndaelDecrypt");
  bind(F_QvHashPassword, "QvHashPassword", "F_QvHashPassword");
  bind(F_QvVerifyHashedPassword, "QvVerifyHashedPassword", "F_QvVerifyHashedPassword");
}

QString TzoZozarazizeD::QvRijndaelEncrypt(const QString& aString, const QString& aKey,
                                          QString& aError) {
  const auto proc = Linked(F_QvRijndaelEncrypt, "F_QvRijndaelEncrypt");
  const char16_t* error = nullptr;
  const QString result = Q(proc(U(aString), U(aKey), &error));
  aError = Q(error);
  return result;
}

QString TzoZozarazizeD::QvRijndaelDecrypt(const QString& aString, const QString& aKey,
                                          QString& aError) {
  const auto proc = Linked(F_QvRijndaelDecrypt, "F_QvRijndaelDecrypt");
  const char16_t* error = nullptr;
  const QString result = Q(proc(U(aString), U(aKey), &error));
  aError = Q(error);
  return result;
}

QString TzoZozarazizeD::QvHashPassword(const QString& aPassword, QString& aError) {
  const auto proc = Linked(F_QvHashPassword, "F_QvHashPassword");
  const char16_t* error = nullptr;
  const QString result = Q(proc(U(aPassword), &error));
  aError = Q(error);
  return result;
}

bool TzoZozarazizeD::QvVerifyHashedPassword(const QString& aHashedPassword,
                                            const QString& aProvidedPassword, QString& aError) {
  const auto proc = Linked(F_QvVerifyHashedPassword, "F_QvVerifyHashedPassword");
  const char16_t* error = nullptr;
  const bool result = proc(U(aHashedPassword), U(aProvidedPassword), &error);
  aError = Q(error);
  return result;
}
