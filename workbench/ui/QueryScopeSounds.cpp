#include "QueryScopeSounds.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace {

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

ISoundOutput* Output() {
  if (ChosenOutput()) return ChosenOutput();
  static TRecordingOutput recording;
  if (Recorder()) return &recording;
  // Made on first use, owned by the application and gone with it.
  static QPointer<TQtSoundOutput> standard;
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

QString Existing(const QString& aFile) { return QFileInfo(aFile).isFile() ? aFile : QString(); }

}  // namespace

TQtSoundOutput::TQtSoundOutput(std::function<bool()> aHasAudio, std::function<void()> aBeep, QObject* aParent)
    : QObject(aParent), mHasAudio(std::move(aHasAudio)), mBeep(std::move(aBeep)) {
  if (!mHasAudio) mHasAudio = [] { return !QMediaDevices::audioOutputs().isEmpty(); };
  if (!mBeep) mBeep = [] { Beep(); };
}

TQtSoundOutput::~TQtSoundOutput() = default;

bool TQtSoundOutput::PlayWave(const QString& aFile) {
  if (aFile.isEmpty() || !mHasAudio()) return false;
  QSoundEffect*& effect = mEffects[aFile];
  if (!effect) {
    effect = new QSoundEffect(this);
    QSoundEffect* loading = effect;
    // Loading runs in the background: a file found unplayable beeps then.
    connect(effect, &QSoundEffect::statusChanged, this, [this, loading, aFile] {
      const QSoundEffect::Status status = loading->status();
      if (status == QSoundEffect::Ready) {
        if (OnLoaded) OnLoaded(aFile, true);
      } else if (status == QSoundEffect::Error) {
        if (OnLoaded) OnLoaded(aFile, false);
        mBeep();
      }
    });
    effect->setSource(QUrl::fromLocalFile(aFile));
  }
  if (effect->status() == QSoundEffect::Error) return false;
  effect->play();
  return true;
}

void TQueryScopeSound::Open(const QString& aFile) { mFile = aFile.isEmpty() ? QString() : Existing(aFile); }

void TQueryScopeSound::Play() const {
  ISoundOutput* output = Output();
  if (!IsOpen() || !output || !output->PlayWave(mFile)) Beep();
}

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
  const QString folder = qEnvironmentVariable("QVPRISM_SOUNDS_DIR");
  if (!folder.isEmpty()) return folder;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/QvSounds");
}

void SetSoundOutput(ISoundOutput* aOutput) { ChosenOutput() = aOutput; }

void SetSoundRecorderForTesting(std::function<void(const QString&)> aRecorder) {
  Recorder() = std::move(aRecorder);
}

void WarningBeep() { Beep(); }
