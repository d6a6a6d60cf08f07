// The workbench's sounds: which files it picks, the two it ships, and how a
// sound plays through Qt Multimedia or falls back to the beep. No test needs
// a sound card: the audio output's presence is a seam.

#include <workbench/ui/QueryScopeSounds.h>

#include "WorkbenchFixture.h"

#include <QEventLoop>
#include <QSet>
#include <QThread>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

// Seconds of sound in a PCM wave file, or -1 when it is not one.
double PcmWaveSeconds(const QByteArray& aBytes) {
  if (aBytes.size() < 12 || !aBytes.startsWith("RIFF") || aBytes.mid(8, 4) != "WAVE") return -1;
  int format = 0, channels = 0, rate = 0, bits = 0;
  qsizetype data = -1;
  for (qsizetype at = 12; at + 8 <= aBytes.size();) {
    const QByteArray id = aBytes.mid(at, 4);
    const quint32 size = qFromLittleEndian<quint32>(aBytes.constData() + at + 4);
    if (id == "fmt " && size >= 16) {
      format = qFromLittleEndian<quint16>(aBytes.constData() + at + 8);
      channels = qFromLittleEndian<quint16>(aBytes.constData() + at + 10);
      rate = int(qFromLittleEndian<quint32>(aBytes.constData() + at + 12));
      bits = qFromLittleEndian<quint16>(aBytes.constData() + at + 22);
    } else if (id == "data") {
      data = size;
    }
    at += 8 + size + (size & 1);
  }
  if (format != 1 || channels <= 0 || rate <= 0 || bits <= 0 || data <= 0) return -1;
  return double(data) / (double(channels) * rate * (bits / 8));
}

// Records what it is asked to play; refuses when told to.
class TFakeOutput : public ISoundOutput {
public:
  bool PlayWave(const QString& aFile) override {
    Played.append(aFile);
    return Plays;
  }
  QStringList Played;
  bool Plays = true;
};

// The ids of this process's threads now.
QSet<QString> Threads() {
  const QStringList ids = QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  return QSet<QString>(ids.begin(), ids.end());
}

class QueryScopeSoundsTest : public WorkbenchTest {
protected:
  ~QueryScopeSoundsTest() override { SetSoundOutput(nullptr); }
  // Waits until aOutput reports the end of one file's loading, however long
  // a busy machine takes; aOk tells how it ended.
  static void WaitForLoad(TQtSoundOutput& aOutput, bool& aOk) {
    QEventLoop loop;
    bool done = false;
    aOutput.OnLoaded = [&](const QString&, bool aLoaded) {
      aOk = aLoaded;
      done = true;
      loop.quit();
    };
    while (!done) loop.exec();
    aOutput.OnLoaded = nullptr;
  }
  // Qt 6.4's sample cache (behind the sound effects) stops its loading
  // thread when its last load has ended, and starts it for a new file only
  // when it is not running: a file asked for while that thread is still
  // stopping goes to a thread that then ends, so its loading never starts
  // and it never reports. A second file is asked for once every thread
  // started since aBefore (the first file's loader) has ended.
  static void WaitForNewThreadsToEnd(const QSet<QString>& aBefore) {
    while (!(Threads() - aBefore).isEmpty()) {
      QCoreApplication::processEvents();
      QThread::yieldCurrentThread();
    }
  }
};

TEST_F(QueryScopeSoundsTest, TheProgramShipsTwoShortWaves) {
  for (const QString& folder : {testenv::SourceDir() + u"/workbench/sounds"_s, ShippedSoundsFolder()})
    for (const QString& name : {u"fail.wav"_s, u"success.wav"_s}) {
      SCOPED_TRACE((folder + u'/' + name).toStdString());
      const double seconds = PcmWaveSeconds(ReadBytes(folder + u'/' + name));
      EXPECT_GT(seconds, 0.1);
      EXPECT_LT(seconds, 1.0);
    }
}

// The desktop's media files first, as named; the program's own otherwise.
TEST_F(QueryScopeSoundsTest, ChoosesTheDesktopsFilesThenItsOwn) {
  const struct {
    const char* name;
    QStringList media;  // files present in the desktop's media folder
    bool shipped;
    QString fail, success;
  } cases[] = {
      {"nothing anywhere", {}, false, {}, {}},
      {"only our own", {}, true, u"own/fail.wav"_s, u"own/success.wav"_s},
      {"tada serves both", {u"tada.wav"_s}, true, u"media/tada.wav"_s, u"media/tada.wav"_s},
      {"chord and start", {u"chord.wav"_s, u"start.wav"_s, u"tada.wav"_s}, true, u"media/chord.wav"_s,
       u"media/start.wav"_s},
      {"chord alone", {u"chord.wav"_s}, true, u"media/chord.wav"_s, u"own/success.wav"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = testenv::NewFolder(u"sounds-"_s + QString::fromLatin1(c.name).replace(u' ', u'-'));
    for (const QString& file : c.media) WriteBytes(root + u"/windows/media/"_s + file, "RIFF");
    if (c.shipped)
      for (const char* file : {"fail.wav", "success.wav"}) WriteBytes(root + u"/own/"_s + QLatin1String(file), "RIFF");
    const TQueryScopeSoundFiles files = ChooseSoundFiles(root + u"/windows"_s, root + u"/own"_s);
    auto expected = [&root](const QString& aFile) {
      if (aFile.isEmpty()) return QString();
      return aFile.startsWith(u"media/"_s) ? root + u"/windows/"_s + aFile : root + u'/' + aFile;
    };
    EXPECT_EQ(files.Fail, expected(c.fail));
    EXPECT_EQ(files.Success, expected(c.success));
  }
}

// A sound goes to the output; without a file, or when the output cannot
// play it, the desktop beeps instead.
TEST_F(QueryScopeSoundsTest, PlaysThroughTheOutputAndBeepsWhenItCannot) {
  TFakeOutput output;
  SetSoundOutput(&output);
  const QString wave = testenv::NewFolder(u"fake"_s) + u"/a.wav"_s;
  WriteBytes(wave, "RIFF");
  TQueryScopeSound sound;
  sound.Open(wave);
  sound.Play();
  EXPECT_EQ(output.Played, QStringList{wave});
  EXPECT_TRUE(mSounds.isEmpty());
  output.Plays = false;
  sound.Play();
  EXPECT_EQ(mSounds, QStringList{u"beep"_s});
  TQueryScopeSound missing;
  missing.Open(wave + u".gone"_s);
  EXPECT_FALSE(missing.IsOpen());
  missing.Play();
  EXPECT_EQ(mSounds, (QStringList{u"beep"_s, u"beep"_s}));
  EXPECT_EQ(output.Played.size(), 2) << "a sound without a file asks no output";
}

// Qt Multimedia's output: nothing to play on without an audio output; a
// file it cannot read beeps once loading finds that out, and is refused
// from then on; the shipped files load.
TEST_F(QueryScopeSoundsTest, QtOutputBeepsWithoutAudioOrForAnUnreadableFile) {
  int beeps = 0;
  TQtSoundOutput silent([] { return false; }, [&beeps] { ++beeps; });
  EXPECT_FALSE(silent.PlayWave(ShippedSoundsFolder() + u"/fail.wav"_s));

  TQtSoundOutput output([] { return true; }, [&beeps] { ++beeps; });
  const QString garbage = testenv::NewFolder(u"garbage"_s) + u"/bad.wav"_s;
  WriteBytes(garbage, "RIFF but no wave at all");
  const QSet<QString> threadsBefore = Threads();
  EXPECT_TRUE(output.PlayWave(garbage)) << "not known yet";
  bool ok = true;
  WaitForLoad(output, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(beeps, 1);
  EXPECT_FALSE(output.PlayWave(garbage));

  WaitForNewThreadsToEnd(threadsBefore);
  EXPECT_TRUE(output.PlayWave(ShippedSoundsFolder() + u"/success.wav"_s));
  WaitForLoad(output, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(beeps, 1);
}

}  // namespace
