#include <platform/rtl/DeviceWrite.h>

#include <QIODevice>

bool WriteFully(QIODevice& aDevice, QByteArrayView aBytes) {
  qsizetype done = 0;
  while (done < aBytes.size()) {
    const qint64 written = aDevice.write(aBytes.data() + done, aBytes.size() - done);
    // Nothing taken: a further try would take nothing either.
    if (written <= 0) return false;
    done += written;
  }
  return true;
}
