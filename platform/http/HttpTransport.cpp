#include <platform/http/HttpTransport.h>

#include <platform/http/Http.h>
#include <platform/http/HttpModule.h>
#include <platform/http/HttpTls.h>
#include <platform/rtl/LoadableModule.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>

#include <atomic>
#include <mutex>

#include <dlfcn.h>

// The loader of the transport module. States: not loaded -> loading (one
// thread, under mMutex) -> loaded (the interface pointer set, for good).
// Invariants:
//   1. The interface pointer, once set, never changes: the module is never
//      unloaded (libcurl and OpenSSL keep process-wide state).
//   2. A failed load leaves the state "not loaded", so the next request
//      tries again and raises the reason itself.
//   3. A request arriving while a preload runs waits on mMutex for it.

namespace http {
namespace {

struct TLoader {
  std::mutex Mutex;
  std::atomic<const module::TInterface*> Interface{nullptr};
};

TLoader& Loader() {
  static TLoader loader;
  return loader;
}

// How the module is opened. Lazy: libcurl pulls in some twenty libraries
// (Kerberos, LDAP, RTMP, SSH, GnuTLS) whose functions a plain HTTP(S)
// request never calls; binding all of them at once made up a quarter of the
// load. The module itself is linked to bind at load, so a libcurl lacking
// what it calls still fails here with the reason. Deep binding: those
// libraries find their symbols among themselves before the program's fifty
// libraries, which took 40% off the load; nothing of ours interposes on them
// (no allocator of our own). Sanitizer run-times refuse deep binding (they
// must see every allocation), so those builds bind the usual way.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kOpenFlags = RTLD_LAZY | RTLD_LOCAL;
#else
constexpr int kOpenFlags = RTLD_LAZY | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

// Opens aPath and answers its interface; raises EHttpError naming the file.
const module::TInterface* Open(const QString& aPath) {
  const auto opening =
      rtl::OpenModule<module::TInterface>(aPath, kOpenFlags, module::kEntryPoint, module::kInterfaceVersion);
  if (!opening.Interface)
    throw EHttpError(rtl::ModuleFaultText(opening.Fault, aPath, QStringLiteral("HTTP transport module"), opening.Reason));
  return opening.Interface;
}

const module::TInterface& Transport() {
  TLoader& loader = Loader();
  if (const module::TInterface* loaded = loader.Interface.load(std::memory_order_acquire)) return *loaded;
  const std::lock_guard<std::mutex> lock(loader.Mutex);
  if (const module::TInterface* loaded = loader.Interface.load(std::memory_order_acquire)) return *loaded;
  const module::TInterface* opened = Open(TransportModulePath());
  loader.Interface.store(opened, std::memory_order_release);
  return *opened;
}

}  // namespace

void PreloadTransport() {
  // Without an application nothing would wait for the worker at exit.
  if (TransportLoaded() || !QCoreApplication::instance()) return;
  QThreadPool::globalInstance()->start([] {
    try {
      Transport();
    } catch (const std::exception&) {
      // The first request loads again and reports why it cannot.
    }
  });
}

QString TransportModulePath() { return rtl::ModuleFilePath(module::kFileName, "QVPRISM_HTTP_MODULE"); }

bool TransportLoaded() { return Loader().Interface.load(std::memory_order_acquire) != nullptr; }

void CheckTransportModule(const QString& aPath) { Open(aPath); }

TReply Perform(const TRequest& aRequest, QIODevice* aSink) {
  TReply reply;
  const module::TOutcome outcome = Transport().Perform(aRequest, aSink, reply);
  switch (outcome.Failure) {
    case module::TFailure::None:
      return reply;
    case module::TFailure::Timeout:
      throw EHttpTimeout(outcome.Message);
    case module::TFailure::ReplyTooLarge:
      throw EHttpReplyTooLarge(outcome.Message);
    case module::TFailure::Protocol:
      throw EHttpProtocolError(outcome.Message, outcome.StatusCode);
    case module::TFailure::Error:
      break;
  }
  throw EHttpError(outcome.Message);
}

bool HasTlsBackend() {
  if (const module::TInterface* loaded = Loader().Interface.load(std::memory_order_acquire))
    return loaded->HasTlsBackend();
#ifdef QV_HTTP_CURL_HAS_TLS
  // Not loaded yet (loading is what a start-up check must not wait for):
  // the module is there, and the libcurl it was built against speaks TLS.
  return QFileInfo(TransportModulePath()).isFile();
#else
  return false;
#endif
}

}  // namespace http
