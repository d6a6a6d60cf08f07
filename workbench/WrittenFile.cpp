/*
 * Opens a written file with the desktop's "open" verb through qvShellExec, and words a notice that
 * adds "no application opened it" when that call answers false.
 */
#include "WrittenFile.h"

#include <foundation/qvWinProcess.h>

TWrittenFile OpenWrittenFile(const QString& aFile) {
  return {aFile, qvShellExec(aFile, QStringLiteral("open"))};
}

QString WrittenFileNotice(const TWrittenFile& aFile) {
  QString notice = QStringLiteral("Wrote \"") + aFile.File + u'"';
  if (!aFile.Opened) notice += QStringLiteral("; no application opened it");
  return notice;
}
