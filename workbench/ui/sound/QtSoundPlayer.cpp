// The workbench's sound player module: Qt Multimedia's sound effects behind
// the small interface of QueryScopeSoundModule.h. Kept out of the program so
// that qvQueryScope links none of Qt Multimedia's libraries (audio servers,
// codecs, Qt Network) and loads them only for its first sound.

#include <workbench/ui/QueryScopeSoundModule.h>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QObject>
#include <QSoundEffect>
#include <QUrl>

#include <map>

namespace {

class TPlayer : public soundmodule::IPlayer {
public:
  explicit TPlayer(soundmodule::TOnLoaded aOnLoaded) : mOnLoaded(std::move(aOnLoaded)) {}

  bool Play(const QString& aFile) override {
    QSoundEffect*& effect = mEffects[aFile];
    if (!effect) {
      effect = new QSoundEffect(&mOwner);
      QSoundEffect* loading = effect;
      // Loading runs in the background: its end is reported once.
      QObject::connect(effect, &QSoundEffect::statusChanged, &mOwner, [this, loading, aFile] {
        const QSoundEffect::Status status = loading->status();
        if ((status == QSoundEffect::Ready || status == QSoundEffect::Error) && mOnLoaded)
          mOnLoaded(aFile, status == QSoundEffect::Ready);
      });
      effect->setSource(QUrl::fromLocalFile(aFile));
    }
    if (effect->status() == QSoundEffect::Error) return false;
    effect->play();
    return true;
  }

private:
  soundmodule::TOnLoaded mOnLoaded;
  QObject mOwner;  // owns the effects; gone before mOnLoaded
  std::map<QString, QSoundEffect*> mEffects;
};

bool HasAudioOutput() { return !QMediaDevices::audioOutputs().isEmpty(); }

std::unique_ptr<soundmodule::IPlayer> NewPlayer(soundmodule::TOnLoaded aOnLoaded) {
  return std::make_unique<TPlayer>(std::move(aOnLoaded));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const soundmodule::TInterface* qvSoundPlayerInterface() {
  static const soundmodule::TInterface kInterface{soundmodule::kInterfaceVersion, &HasAudioOutput, &NewPlayer};
  return &kInterface;
}
