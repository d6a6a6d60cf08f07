/*
 * Routes the workbench's sounds. A TQueryScopeSound keeps a wave file only if it exists, and Play
 * hands it to the ISoundOutput that Output() picks, beeping when there is no file, no output, or
 * the output answers false. Output() tries a chosen output first, then a recorder while one is
 * set, then a TQtSoundOutput made lazily under the application. That output opens the player
 * module once through SoundModule() and makes its player on the first file played.
 * ChooseSoundFiles and ShippedSoundsFolder pick the files, and PreloadSoundOutput opens the module
 * early on a pool thread.
 */
#include "QueryScopeSounds.h"

#include "QueryScopeSoundModule.h"

#include <platform/rtl/LoadableModule.h>

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <mutex>

#include <dlfcn.h>

namespace {

// The sound player module, loaded once per process (and never unloaded:
// Qt Multimedia keeps process-wide state); nullptr when it is missing or
// not this build's. Safe from any thread.
const soundmodule::TInterface* SoundModule() {
  static std::once_flag once;
  static const soundmodule::TInterface* loaded = nullptr;
  // call_once makes a second caller, such as the first sound racing the preload worker, wait for
  // this one load; whatever Interface the open answers, nullptr included, is kept and never
  // retried.
  std::call_once(once, [] {
    loaded = rtl::OpenModule<soundmodule::TInterface>(rtl::ModuleFilePath(soundmodule::kFileName, nullptr),
                                                      RTLD_NOW | RTLD_LOCAL, soundmodule::kEntryPoint,
                                                      soundmodule::kInterfaceVersion)
                 .Interface;
  });
  return loaded;
}

// Function-local statics start empty and are returned by reference, so the setters below assign
// through them.
std::function<void(const QString&)>& Recorder() {
  static std::function<void(const QString&)> recorder;
  return recorder;
}

ISoundOutput*& ChosenOutput() {
  static ISoundOutput* output = nullptr;
  return output;
}

// Hands each file to the recorder, as if it played.
class TRecordingOutput : public ISoundOutput {
public:
  bool PlayWave(const QString& aFile) override {
    Recorder()(aFile);
    return true;
  }
};

// Precedence: an output set with SetSoundOutput wins even while a recorder is set; only without
// one does a recorder capture files.
ISoundOutput* Output() {
  if (ChosenOutput()) return ChosenOutput();
  static TRecordingOutput recording;
  if (Recorder()) return &recording;
  // Made on first use, owned by the application and gone with it.
  static QPointer<TQtSoundOutput> standard;
  // Without an application this returns nullptr, so the sound beeps instead. The QPointer turns
  // null if the application deletes the output, and the next call may make another.
  if (!standard && QCoreApplication::instance())
    standard = new TQtSoundOutput({}, {}, QCoreApplication::instance());
  return standard.data();
}

void Beep() {
  if (Recorder())
    Recorder()(QStringLiteral("beep"));
  else
    QApplication::beep();
}

// Gives an empty name for a missing path or a directory, which callers treat as "no file".
QString Existing(const QString& aFile) { return QFileInfo(aFile).isFile() ? aFile : QString(); }

}  // namespace

TQtSoundOutput::TQtSoundOutput(std::function<bool()> aHasAudio, std::function<void()> aBeep, QObject* aParent)
    : QObject(aParent), mHasAudio(std::move(aHasAudio)), mBeep(std::move(aBeep)) {
  // The default answer asks the module on each call, so the result follows the devices the system
  // lists now.
  if (!mHasAudio) mHasAudio = [] {
    const soundmodule::TInterface* module = SoundModule();
    return module && module->HasAudioOutput();
  };
  if (!mBeep) mBeep = [] { Beep(); };
}

TQtSoundOutput::~TQtSoundOutput() = default;

bool TQtSoundOutput::PlayWave(const QString& aFile) {
  // An empty name or no audio answers false before any player is made, so the caller beeps.
  if (aFile.isEmpty() || !mHasAudio()) return false;
  if (!mPlayer) {
    const soundmodule::TInterface* module = SoundModule();
    if (!module) return false;
    // Loading runs in the background: a file found unplayable beeps then.
    mPlayer = module->NewPlayer([this](const QString& aLoaded, bool aOk) {
      if (OnLoaded) OnLoaded(aLoaded, aOk);
      if (!aOk) mBeep();
    });
  }
  return mPlayer->Play(aFile);
}

void TQueryScopeSound::Open(const QString& aFile) { mFile = aFile.isEmpty() ? QString() : Existing(aFile); }

void TQueryScopeSound::Play() const {
  ISoundOutput* output = Output();
  // PlayWave runs only when there is both a file and an output; any false along the way beeps, and
  // with a recorder set that beep is recorded as "beep".
  if (!IsOpen() || !output || !output->PlayWave(mFile)) Beep();
}

// tada.wav is looked up once and serves as the second choice for both sounds. For example, with no
// chord.wav but a tada.wav, Fail becomes tada.wav, while Success is still start.wav when that
// exists.
TQueryScopeSoundFiles ChooseSoundFiles(const QString& aWindowsDir, const QString& aShippedDir) {
  const QString media = aWindowsDir + QStringLiteral("/media/");
  const QString tada = Existing(media + QStringLiteral("tada.wav"));
  TQueryScopeSoundFiles files;
  files.Fail = Existing(media + QStringLiteral("chord.wav"));
  if (files.Fail.isEmpty()) files.Fail = tada;
  if (files.Fail.isEmpty()) files.Fail = Existing(aShippedDir + QStringLiteral("/fail.wav"));
  files.Success = Existing(media + QStringLiteral("start.wav"));
  if (files.Success.isEmpty()) files.Success = tada;
  if (files.Success.isEmpty()) files.Success = Existing(aShippedDir + QStringLiteral("/success.wav"));
  return files;
}

QString ShippedSoundsFolder() {
  // A variable that is set but empty falls back to QvSounds beside the program.
  const QString folder = qEnvironmentVariable("QVPRISM_SOUNDS_DIR");
  if (!folder.isEmpty()) return folder;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/QvSounds");
}

void PreloadSoundOutput() {
  // Without an application nothing would wait for the worker at exit.
  if (!QCoreApplication::instance()) return;
  // The worker only opens the module; a sound played meanwhile waits in call_once instead of
  // loading it a second time.
  QThreadPool::globalInstance()->start([] { SoundModule(); });
}

// nullptr makes Output() fall back to the recorder, then the Qt output.
void SetSoundOutput(ISoundOutput* aOutput) { ChosenOutput() = aOutput; }

void SetSoundRecorderForTesting(std::function<void(const QString&)> aRecorder) {
  Recorder() = std::move(aRecorder);
}

void WarningBeep() { Beep(); }
