#pragma once

// Two stand-ins for a run-time module of another build of the suite, built
// beside the test programs (testmodules/): one answers every module entry
// point (HTTP transport, ZIP, XSLT, sound player, and the loader's own test
// interface below) with the interface version one newer than this build's,
// the other one older. Nothing else of them may be called: their function
// pointers are null, since a loader must refuse them before any call.

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <dlfcn.h>

namespace otherbuild {

// The loader's test interface, as any module's: the version comes first.
struct TTestInterface {
  int Version;
};
inline constexpr int kTestInterfaceVersion = 7;
inline constexpr char kTestEntryPoint[] = "qvTestModuleInterface";

enum class TBuild { Newer, Older };

// The stand-in's file beside the running test program.
inline QString ModulePath(TBuild aBuild) {
  const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  return folder + (aBuild == TBuild::Newer ? QStringLiteral("/testmodules/libqvNewerBuildModule.so")
                                           : QStringLiteral("/testmodules/libqvOlderBuildModule.so"));
}

// Whether the stand-in exports aEntryPoint, so that a refusal is for its
// version and not for a name it lacks.
inline bool Answers(TBuild aBuild, const char* aEntryPoint) {
  void* handle = ::dlopen(QFile::encodeName(ModulePath(aBuild)).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  const bool found = ::dlsym(handle, aEntryPoint) != nullptr;
  ::dlclose(handle);
  return found;
}

}  // namespace otherbuild
