// A run-time module of another build: every entry point answers its
// interface with the version QV_OTHER_BUILD_SHIFT away from this build's
// (see OtherBuildModule.h).

#include "OtherBuildModule.h"

#include <foundation/qvXsltModule.h>
#include <platform/http/HttpModule.h>
#include <platform/zip/ZipModule.h>
#include <workbench/ui/QueryScopeSoundModule.h>

#define QV_OTHER_BUILD_EXPORT extern "C" __attribute__((visibility("default")))

QV_OTHER_BUILD_EXPORT const otherbuild::TTestInterface* qvTestModuleInterface() {
  static const otherbuild::TTestInterface kInterface{otherbuild::kTestInterfaceVersion + QV_OTHER_BUILD_SHIFT};
  return &kInterface;
}

QV_OTHER_BUILD_EXPORT const http::module::TInterface* qvHttpTransportInterface() {
  static const http::module::TInterface kInterface{http::module::kInterfaceVersion + QV_OTHER_BUILD_SHIFT, nullptr,
                                                   nullptr};
  return &kInterface;
}

QV_OTHER_BUILD_EXPORT const zipfile::module::TInterface* qvZipInterface() {
  static const zipfile::module::TInterface kInterface{zipfile::module::kInterfaceVersion + QV_OTHER_BUILD_SHIFT,
                                                      nullptr, nullptr};
  return &kInterface;
}

QV_OTHER_BUILD_EXPORT const xsltmodule::TInterface* qvXsltInterface() {
  static const xsltmodule::TInterface kInterface{xsltmodule::kInterfaceVersion + QV_OTHER_BUILD_SHIFT, nullptr};
  return &kInterface;
}

QV_OTHER_BUILD_EXPORT const soundmodule::TInterface* qvSoundPlayerInterface() {
  static const soundmodule::TInterface kInterface{soundmodule::kInterfaceVersion + QV_OTHER_BUILD_SHIFT, nullptr,
                                                  nullptr};
  return &kInterface;
}
