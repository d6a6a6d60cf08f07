#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TMainForm;

// The problems with the libraries hvEntryDesk needs, found in aFolder (the
// program's QvDlls folder), one line each in the order they are checked:
// TLS support of the HTTP layer, the two encryption libraries' files, their
// loading, and the shared encryption settings file. Loading binds the
// process's encryption libraries (gEncryptionU, gLegacyEncryptU).
QStringList CheckRequiredLibraries(const QString& aFolder);

struct TEntryDeskStart {
  QStringList Arguments;         // the command line without the program
  QString LibraryFolder;         // empty: QvDlls beside the running program
  // Called with the main window once it is made and before it is shown
  // (tests drive it from here); may be empty.
  std::function<void(TMainForm&)> OnMainForm;
  // Whether to run the message loop (false: answer 0 right after showing).
  bool RunLoop = true;
};

// hvEntryDesk from start to end inside an existing QApplication: the unit
// initialisations, the library check (one message and exit code 1 when
// something is missing, before any window), the main window and the
// message loop, then the shut-down. Answers the exit code.
int RunEntryDesk(const TEntryDeskStart& aStart);
