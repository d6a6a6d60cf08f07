#include <platform/zip/Zip.h>

#include <platform/zip/ZipModule.h>

#include <platform/rtl/LoadableModule.h>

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
  const auto opening = rtl::OpenModule<module::TInterface>(path, RTLD_NOW | RTLD_LOCAL, module::kEntryPoint,
                                                           module::kInterfaceVersion);
  if (!opening.Interface)
    throw EZipModule(rtl::ModuleFaultText(opening.Fault, path, QStringLiteral("ZIP module"), opening.Reason));
  gInterface.store(opening.Interface, std::memory_order_release);
  return *opening.Interface;
}

}  // namespace

QString ModulePath() { return rtl::ModuleFilePath(module::kFileName, "QVPRISM_ZIP_MODULE"); }

bool ModuleLoaded() { return gInterface.load(std::memory_order_acquire) != nullptr; }

QString WriteArchive(const QString& aArchive, const QList<TArchiveEntry>& aEntries, const QString& aPassword) {
  return Module().WriteArchive(aArchive, aEntries, aPassword);
}

TExtractResult ExtractEntry(const QString& aArchive, const QString& aName, const QString& aTarget) {
  return Module().ExtractEntry(aArchive, aName, aTarget);
}

}  // namespace zipfile
