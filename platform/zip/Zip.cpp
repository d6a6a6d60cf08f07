#include <platform/zip/Zip.h>

#include <platform/zip/ZipModule.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

#include <dlfcn.h>

// The loader of the module. States: not loaded -> loaded (the interface
// pointer set, for good: the module is never unloaded). A failed load
// leaves "not loaded", so the next call tries again and raises the reason.

namespace zipfile {
namespace {

std::mutex gLoadMutex;
std::atomic<const module::TInterface*> gInterface{nullptr};

const module::TInterface& Module() {
  if (const module::TInterface* loaded = gInterface.load(std::memory_order_acquire)) return *loaded;
  const std::lock_guard<std::mutex> lock(gLoadMutex);
  if (const module::TInterface* loaded = gInterface.load(std::memory_order_acquire)) return *loaded;
  const QString path = ModulePath();
  if (!QFileInfo(path).isFile()) throw EZipModule(QStringLiteral("The ZIP module %1 is missing").arg(path));
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    throw EZipModule(QStringLiteral("The ZIP module %1 cannot be loaded: %2").arg(path, QString::fromLocal8Bit(dlerror())));
  const auto entry = reinterpret_cast<module::TEntryPoint>(dlsym(handle, module::kEntryPoint));
  const module::TInterface* interface = entry ? entry() : nullptr;
  if (!interface || interface->Version != module::kInterfaceVersion) {
    dlclose(handle);
    throw EZipModule(QStringLiteral("%1 is not the ZIP module of this build").arg(path));
  }
  gInterface.store(interface, std::memory_order_release);
  return *interface;
}

}  // namespace

QString ModulePath() {
  const QString chosen = qEnvironmentVariable("QVPRISM_ZIP_MODULE");
  if (!chosen.isEmpty()) return chosen;
  const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return QFileInfo(program).absolutePath() + QStringLiteral("/QvDlls/") + QLatin1String(module::kFileName);
}

bool ModuleLoaded() { return gInterface.load(std::memory_order_acquire) != nullptr; }

QString WriteArchive(const QString& aArchive, const QList<TArchiveEntry>& aEntries, const QString& aPassword) {
  return Module().WriteArchive(aArchive, aEntries, aPassword);
}

TExtractResult ExtractEntry(const QString& aArchive, const QString& aName, const QString& aTarget) {
  return Module().ExtractEntry(aArchive, aName, aTarget);
}

}  // namespace zipfile
