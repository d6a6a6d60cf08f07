#pragma once

#include <QString>

#include <functional>

// The two sounds of the workbench (success and failure of a run). A sound
// stands for a wave file: it is silent when that file did not exist when it
// was opened. Playing is a beep of the desktop; no media library is needed.
class TQueryScopeSound {
public:
  TQueryScopeSound() = default;
  // Opens aFile: the sound plays only when the file exists now.
  void Open(const QString& aFile);
  bool IsOpen() const { return !mFile.isEmpty(); }
  const QString& FileName() const { return mFile; }
  // Nothing when not open; never raises.
  void Play() const;

private:
  QString mFile;
};

struct TQueryScopeSoundFiles {
  QString Fail;
  QString Success;
};
// The fail sound: media/chord.wav of aWindowsDir when it exists, else
// media/tada.wav when that exists (else empty); the success sound
// media/start.wav when it exists, else the tada name.
TQueryScopeSoundFiles ChooseSoundFiles(const QString& aWindowsDir);

// While set, Play hands the file to it instead of beeping.
void SetSoundRecorderForTesting(std::function<void(const QString& aFile)> aRecorder);

// The warning beep (a search without a match); recorded as "beep" while a
// recorder is set.
void WarningBeep();
