#pragma once

#include <QString>

// Modules of this build that programs load at run time, each a shared
// object in the QvDlls folder beside the program (the HTTP transport, ZIP,
// XSLT, the sound player): a library and everything it pulls in then load
// with its first use, never at a program's start. Each module exports one C
// function that answers its interface, a struct whose first member is the
// interface version of the module's build. A module once opened is never
// unloaded (the libraries behind them keep process-wide state).

namespace rtl {

// QvDlls/aFileName in the running program's folder, or the value of the
// environment variable aOverride when that is set and not empty.
QString ModuleFilePath(const char* aFileName, const char* aOverride);

enum class TModuleFault { None, Missing, CannotLoad, NotThisBuild };

template <class TInterface>
struct TModuleOpening {
  const TInterface* Interface = nullptr;  // set when Fault is None
  TModuleFault Fault = TModuleFault::None;
  QString Reason;  // the loader's own words, for CannotLoad
};

// The text for a fault opening aPath, aNoun naming the module ("ZIP
// module"): "The ZIP module <path> is missing", "... cannot be loaded:
// <reason>", "<path> is not the ZIP module of this build"; empty for None.
QString ModuleFaultText(TModuleFault aFault, const QString& aPath, const QString& aNoun, const QString& aReason);

namespace detail {
struct TOpenedFile {
  void* Handle = nullptr;
  void* Entry = nullptr;  // aEntryPoint's address, nullptr when absent
  TModuleFault Fault = TModuleFault::None;
  QString Reason;
};
TOpenedFile OpenFile(const QString& aPath, int aFlags, const char* aEntryPoint);
void Close(void* aHandle);
}  // namespace detail

// Opens aPath with dlopen's aFlags and asks its entry point aEntryPoint for
// the interface; keeps it only when its Version is aVersion (closed again
// otherwise). Never raises.
template <class TInterface>
TModuleOpening<TInterface> OpenModule(const QString& aPath, int aFlags, const char* aEntryPoint, int aVersion) {
  const detail::TOpenedFile opened = detail::OpenFile(aPath, aFlags, aEntryPoint);
  if (opened.Fault != TModuleFault::None) return {nullptr, opened.Fault, opened.Reason};
  using TEntryPoint = const TInterface* (*)();
  const TInterface* interface = opened.Entry ? reinterpret_cast<TEntryPoint>(opened.Entry)() : nullptr;
  if (!interface || interface->Version != aVersion) {
    detail::Close(opened.Handle);
    return {nullptr, TModuleFault::NotThisBuild, QString()};
  }
  return {interface, TModuleFault::None, QString()};
}

}  // namespace rtl
