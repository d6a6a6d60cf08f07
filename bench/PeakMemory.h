#pragma once

#include <QByteArray>
#include <QFile>

// The process's peak resident set (VmHWM of /proc/self/status), in MiB;
// 0 when unknown.
inline double PeakMemoryMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  }
  return 0;
}
