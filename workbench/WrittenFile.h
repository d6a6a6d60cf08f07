#pragma once

#include <QString>

// A file the workbench wrote for the user (a documentation page, a script,
// an export) and handed to the desktop.
struct TWrittenFile {
  QString File;
  bool Opened = false;  // an application of the desktop took it
};

// Hands aFile to the desktop's application for its type (the shell verb
// "open"). Never raises: a desktop with no application for the type, or
// one that cannot be started, answers Opened false.
TWrittenFile OpenWrittenFile(const QString& aFile);

// What the tab's log and status say of it: Wrote "file", followed by
// "; no application opened it" when none did.
QString WrittenFileNotice(const TWrittenFile& aFile);
