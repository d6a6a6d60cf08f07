#pragma once

// What the workbench's sounds and their player module (libqvSoundPlayer.so,
// the Qt Multimedia half, loaded on the first sound) share. Both are built
// from this tree by the same compiler, so C++ types cross.
// in-step: sound-module-interface (bump kInterfaceVersion on any change here)

#include <QString>

#include <functional>
#include <memory>

namespace soundmodule {

inline constexpr int kInterfaceVersion = 1;

// The file name of the module in the program's QvDlls folder.
inline constexpr char kFileName[] = "libqvSoundPlayer.so";
// The one symbol the module exports: a C function answering its interface.
inline constexpr char kEntryPoint[] = "qvSoundPlayerInterface";

// Plays wave files, one Qt sound effect per file, kept loaded.
class IPlayer {
public:
  virtual ~IPlayer() = default;
  // Starts aFile (loading it in the background the first time); false when
  // its loading already failed.
  virtual bool Play(const QString& aFile) = 0;
};

using TOnLoaded = std::function<void(const QString& aFile, bool aOk)>;

struct TInterface {
  int Version;  // kInterfaceVersion of the module's build
  // Whether the system lists an audio output.
  bool (*HasAudioOutput)();
  // A player whose files report the end of their loading to aOnLoaded (on
  // the thread that plays).
  std::unique_ptr<IPlayer> (*NewPlayer)(TOnLoaded aOnLoaded);
};

using TEntryPoint = const TInterface* (*)();

}  // namespace soundmodule
