#include <platform/rtl/AtomicFile.h>

#include <platform/rtl/Exception.h>

#include <QSaveFile>

#include <mutex>

namespace {

std::mutex gFaultMutex;
std::function<bool(const QString&)> gFault;

bool FaultInjected(const QString& aFileName) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  return gFault && gFault(aFileName);
}

[[noreturn]] void RaiseCreateError(const QString& aFileName, const QString& aReason) {
  throw EFileStreamError(QStringLiteral("Cannot create file \"%1\". %2").arg(aFileName, aReason));
}

}  // namespace

void WriteFileAtomically(const QString& aFileName, const QByteArray& aData) {
  QSaveFile file(aFileName);
  if (!file.open(QIODevice::WriteOnly)) {
    RaiseCreateError(aFileName, file.errorString());
  }
  if (file.write(aData) != aData.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    RaiseCreateError(aFileName, reason);
  }
  if (FaultInjected(aFileName)) {
    file.cancelWriting();
    RaiseCreateError(aFileName, QStringLiteral("Injected write failure"));
  }
  if (!file.commit()) {
    RaiseCreateError(aFileName, file.errorString());
  }
}

void WriteFileAtomically(const QString& aFileName, const std::function<void(QIODevice& aFile)>& aWrite) {
  QSaveFile file(aFileName);
  if (!file.open(QIODevice::WriteOnly)) RaiseCreateError(aFileName, file.errorString());
  try {
    aWrite(file);
  } catch (...) {
    file.cancelWriting();
    throw;
  }
  if (file.error() != QFileDevice::NoError) {
    const QString reason = file.errorString();
    file.cancelWriting();
    RaiseCreateError(aFileName, reason);
  }
  if (FaultInjected(aFileName)) {
    file.cancelWriting();
    RaiseCreateError(aFileName, QStringLiteral("Injected write failure"));
  }
  if (!file.commit()) RaiseCreateError(aFileName, file.errorString());
}

void SetAtomicWriteFaultForTesting(std::function<bool(const QString& aFileName)> aFault) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  gFault = std::move(aFault);
}
