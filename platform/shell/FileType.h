#pragma once

#include <platform/shell/Shell.h>

#include <QString>

// Registering a document type with the desktop (freedesktop.org), the Linux
// form of a file-type association:
//   $XDG_DATA_HOME/mime/packages/<MimeType with "/" as "-">.xml
//       a shared-mime-info package: the type, its comment, the glob
//       "*.<Extension>", a sub-class of application/xml when asked;
//   $XDG_DATA_HOME/applications/<DesktopId>
//       a desktop entry that opens such documents with Program;
//   $XDG_CONFIG_HOME/mimeapps.list
//       "[Default Applications]" <MimeType>=<DesktopId>, every other line
//       kept as it was;
// then "update-mime-database $XDG_DATA_HOME/mime" and
// "update-desktop-database $XDG_DATA_HOME/applications", each only when it is
// on PATH. Every file is replaced atomically; running it again changes
// nothing more.

namespace shell {

struct TFileTypeRegistration {
  QString Extension;     // without the dot: "hvfpml"
  QString MimeType;      // "application/x-example"
  QString Comment;       // the type's description
  bool IsXml = false;    // the documents are XML
  QString DesktopId;     // "example-viewer.desktop"
  QString ProgramName;   // the desktop entry's Name
  QString Program;       // absolute path of the program that opens them
};

// Raises EShellError naming the file or tool that failed (a tool that exits
// with a failure counts); files written before the failure stay. Files that
// already hold what would be written are left alone, and an updater runs
// only when its input changed or its cache is missing or older.
void RegisterFileType(const TFileTypeRegistration& aType);

}  // namespace shell
