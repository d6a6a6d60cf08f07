#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace soundmodule {
class IPlayer;
}

// Where the workbench's sounds go: plays a wave file and answers false when
// it cannot (no audio output, or a file it already found unplayable), so
// the caller beeps instead.
class ISoundOutput {
public:
  virtual ~ISoundOutput() = default;
  virtual bool PlayWave(const QString& aFile) = 0;
};

// Qt Multimedia's sound effect, one per file, kept loaded. Qt Multimedia
// sits in the sound player module (QvDlls/libqvSoundPlayer.so beside the
// program), loaded by the first sound or by PreloadSoundOutput; without the
// module nothing plays (the caller beeps), as without an audio output.
// aHasAudio tells whether an audio output answers (by default: the module
// is there and the system lists one); a file that turns out unplayable
// once loaded beeps through aBeep then and answers false from then on.
// OnLoaded(file, ok) is called when a file's loading ends.
class TQtSoundOutput : public QObject, public ISoundOutput {
public:
  explicit TQtSoundOutput(std::function<bool()> aHasAudio = {}, std::function<void()> aBeep = {},
                          QObject* aParent = nullptr);
  ~TQtSoundOutput() override;
  bool PlayWave(const QString& aFile) override;
  std::function<void(const QString& aFile, bool aOk)> OnLoaded;

private:
  std::function<bool()> mHasAudio;
  std::function<void()> mBeep;
  std::unique_ptr<soundmodule::IPlayer> mPlayer;  // made by the first file played
};

// The two sounds of the workbench (success and failure of a run). A sound
// stands for a wave file chosen when it is opened; playing it goes to the
// sound output, and is the desktop's beep when there is no file or the
// output cannot play it.
class TQueryScopeSound {
public:
  TQueryScopeSound() = default;
  // Opens aFile: the sound has a file only when aFile exists now.
  void Open(const QString& aFile);
  bool IsOpen() const { return !mFile.isEmpty(); }
  const QString& FileName() const { return mFile; }
  // Never raises.
  void Play() const;

private:
  QString mFile;
};

struct TQueryScopeSoundFiles {
  QString Fail;
  QString Success;
};
// The fail sound: media/chord.wav of aWindowsDir when it exists, else
// media/tada.wav when that exists, else the program's own fail.wav in
// aShippedDir; the success sound media/start.wav when it exists, else the
// tada file when it exists, else the program's own success.wav. A file that
// is not there gives an empty name.
TQueryScopeSoundFiles ChooseSoundFiles(const QString& aWindowsDir, const QString& aShippedDir);

// The folder of the sounds the program ships: QVPRISM_SOUNDS_DIR when set,
// else QvSounds beside the program.
QString ShippedSoundsFolder();

// Starts loading the sound player module on a worker thread and returns at
// once, so the first sound does not wait for Qt Multimedia. Silent when the
// module is missing.
void PreloadSoundOutput();

// The output every sound plays through; nullptr restores Qt Multimedia's.
// The caller keeps aOutput alive while it is set.
void SetSoundOutput(ISoundOutput* aOutput);

// While set, beeps are handed to it as "beep" instead of sounding, and so
// is every file played while no output is set with SetSoundOutput.
void SetSoundRecorderForTesting(std::function<void(const QString& aFile)> aRecorder);

// The warning beep (a search without a match); recorded as "beep" while a
// recorder is set.
void WarningBeep();
