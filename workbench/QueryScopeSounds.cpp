/*
 * Keeps a sound's file name only when it names an existing regular file at Open, and plays by
 * handing it to a process-wide test recorder or else beeping the desktop; ChooseSoundFiles picks
 * the fail and success names from a media folder.
 */
#include "QueryScopeSounds.h"

#include <QApplication>
#include <QFileInfo>

namespace {

// A function-local static shared by Play and WarningBeep, empty until a recorder is set.
std::function<void(const QString&)>& Recorder() {
  static std::function<void(const QString&)> recorder;
  return recorder;
}

}  // namespace

void TQueryScopeSound::Open(const QString& aFile) {
  mFile = !aFile.isEmpty() && QFileInfo(aFile).isFile() ? aFile : QString();
}

void TQueryScopeSound::Play() const {
  if (!IsOpen()) return;
  if (Recorder())
    Recorder()(mFile);
  else
    QApplication::beep();
}

TQueryScopeSoundFiles ChooseSoundFiles(const QString& aWindowsDir) {
  const QString media = aWindowsDir + QStringLiteral("/media/");
  const QString chord = media + QStringLiteral("chord.wav");
  const QString tada = media + QStringLiteral("tada.wav");
  const QString start = media + QStringLiteral("start.wav");
  TQueryScopeSoundFiles files;
  if (QFileInfo::exists(chord))
    files.Fail = chord;
  else if (QFileInfo::exists(tada))
    files.Fail = tada;
  // Success takes the tada path even when it does not exist; Open then leaves that sound silent.
  files.Success = QFileInfo::exists(start) ? start : tada;
  return files;
}

void SetSoundRecorderForTesting(std::function<void(const QString&)> aRecorder) {
  Recorder() = std::move(aRecorder);
}

void WarningBeep() {
  if (Recorder())
    Recorder()(QStringLiteral("beep"));
  else
    QApplication::beep();
}
