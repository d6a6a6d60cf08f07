#include <platform/rtl/LoadableModule.h>

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace rtl {

QString ModuleFilePath(const char* aFileName, const char* aOverride) {
  if (aOverride) {
    const QString chosen = qEnvironmentVariable(aOverride);
    if (!chosen.isEmpty()) return chosen;
  }
  const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return QFileInfo(program).absolutePath() + QStringLiteral("/QvDlls/") + QLatin1String(aFileName);
}

QString ModuleFaultText(TModuleFault aFault, const QString& aPath, const QString& aNoun, const QString& aReason) {
  switch (aFault) {
    case TModuleFault::None: return QString();
    case TModuleFault::Missing: return QStringLiteral("The %1 %2 is missing").arg(aNoun, aPath);
    case TModuleFault::CannotLoad: return QStringLiteral("The %1 %2 cannot be loaded: %3").arg(aNoun, aPath, aReason);
    case TModuleFault::NotThisBuild: return QStringLiteral("%1 is not the %2 of this build").arg(aPath, aNoun);
  }
  return QString();
}

namespace detail {

TOpenedFile OpenFile(const QString& aPath, int aFlags, const char* aEntryPoint) {
  TOpenedFile opened;
  // dlopen would search the library path for a bare name; a module is
  // always a file of ours, named by its path.
  if (!QFileInfo(aPath).isFile()) {
    opened.Fault = TModuleFault::Missing;
    return opened;
  }
  opened.Handle = dlopen(QFile::encodeName(aPath).constData(), aFlags);
  if (!opened.Handle) {
    opened.Fault = TModuleFault::CannotLoad;
    opened.Reason = QString::fromLocal8Bit(dlerror());
    return opened;
  }
  opened.Entry = dlsym(opened.Handle, aEntryPoint);
  return opened;
}

void Close(void* aHandle) {
  if (aHandle) dlclose(aHandle);
}

}  // namespace detail
}  // namespace rtl
