#include <platform/rtl/DeviceWrite.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <algorithm>

namespace {

// A device that takes at most aChunk bytes a call, as a pipe or a disk may,
// and after aRoom bytes in all refuses: with 0 bytes taken and the reason
// (a disk that filled up), or with -1.
class TNarrowDevice : public QIODevice {
public:
  TNarrowDevice(qint64 aChunk, qint64 aRoom, qint64 aRefusal) : mChunk(aChunk), mRoom(aRoom), mRefusal(aRefusal) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }

  const QByteArray& Taken() const { return mTaken; }
  int Calls() const { return mCalls; }

protected:
  qint64 readData(char*, qint64) override { return -1; }

  qint64 writeData(const char* aData, qint64 aSize) override {
    ++mCalls;
    const qint64 take = std::min({aSize, mChunk, mRoom - qint64(mTaken.size())});
    if (take <= 0) {
      setErrorString(QStringLiteral("No space left on device"));
      return mRefusal;
    }
    mTaken.append(aData, take);
    return take;
  }

private:
  qint64 mChunk;
  qint64 mRoom;
  qint64 mRefusal;
  QByteArray mTaken;
  int mCalls = 0;
};

TEST(DeviceWrite, ShortWritesAreFollowedUntilAllIsTakenOrTheDeviceRefuses) {
  const QByteArray bytes = "0123456789abcdefghij";  // 20 bytes
  constexpr qint64 kAll = 1 << 20;
  struct {
    const char* Name;
    qint64 Chunk;    // most bytes the device takes a call
    qint64 Room;     // bytes it takes in all before refusing
    qint64 Refusal;  // what a refused call returns: 0 (with the reason) or -1
    bool Written;
    qsizetype Taken;  // bytes the device holds afterwards (the first ones, in order)
  } const cases[] = {
      {"all at once", kAll, kAll, 0, true, 20},
      {"three a call", 3, kAll, 0, true, 20},
      {"one a call", 1, kAll, 0, true, 20},
      {"full after 7, three a call", 3, 7, 0, false, 7},
      {"full after 7, all at once", kAll, 7, 0, false, 7},
      {"full from the start", kAll, 0, 0, false, 0},
      {"-1 after 7", 3, 7, -1, false, 7},
      {"-1 at once", kAll, 0, -1, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TNarrowDevice device(c.Chunk, c.Room, c.Refusal);
    EXPECT_EQ(WriteFully(device, bytes), c.Written);
    EXPECT_EQ(device.Taken(), bytes.first(c.Taken));
    // The device's reason is what the caller reports: nothing overwrites it.
    if (!c.Written) {
      EXPECT_EQ(device.errorString(), QStringLiteral("No space left on device"));
    }
  }
  // Nothing to write: true, and the device is not asked.
  TNarrowDevice device(3, 0, -1);
  EXPECT_TRUE(WriteFully(device, QByteArray()));
  EXPECT_EQ(device.Calls(), 0);
}

}  // namespace
