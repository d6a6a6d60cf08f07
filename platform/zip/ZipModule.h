#pragma once

// What the ZIP layer and its module (libqvZip.so, the libzip-backed half,
// loaded at run time) share. Both are built from this tree by the same
// compiler, so C++ types cross; exceptions do not: the module answers every
// failure as a value.
// in-step: zip-module-interface (bump kInterfaceVersion on any change here)

#include <platform/zip/Zip.h>

namespace zipfile::module {

inline constexpr int kInterfaceVersion = 1;

// The file name of the module in the program's QvDlls folder.
inline constexpr char kFileName[] = "libqvZip.so";
// The one symbol the module exports: a C function answering its interface.
inline constexpr char kEntryPoint[] = "qvZipInterface";

struct TInterface {
  int Version;  // kInterfaceVersion of the module's build
  // As zipfile::WriteArchive and zipfile::ExtractEntry describe; never raise.
  QString (*WriteArchive)(const QString& aArchive, const QList<TArchiveEntry>& aEntries, const QString& aPassword);
  TExtractResult (*ExtractEntry)(const QString& aArchive, const QString& aName, const QString& aTarget);
};

using TEntryPoint = const TInterface* (*)();

}  // namespace zipfile::module
