#pragma once
// What the start benches share: hvEntryDesk's demo settings pointed at a
// sample server started by the bench, and the median of a run's times.

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace benchdemo {

// Writes <aFolder>/demo.hvdeml: the sample's settings with its server path
// replaced by aServerURL. Returns the file's path, or an empty text after
// saying on stderr what failed.
inline QString WriteEntryDeskSettings(const QString& aSampleFolder, const QString& aServerURL,
                                      const QString& aFolder) {
  QFile demo(aSampleFolder + QStringLiteral("/demo.hvdeml"));
  if (!demo.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(demo.fileName()));
    return {};
  }
  QString text = QString::fromUtf8(demo.readAll());
  text.replace(QRegularExpression(QStringLiteral("<HVOPath>[^<]*</HVOPath>")),
               QStringLiteral("<HVOPath>%1</HVOPath>").arg(aServerURL));
  const QString path = aFolder + QStringLiteral("/demo.hvdeml");
  QFile settings(path);
  if (!settings.open(QIODevice::WriteOnly) || settings.write(text.toUtf8()) < 0 || !settings.flush()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return {};
  }
  return path;
}

inline double Median(std::vector<double> aValues) {
  std::sort(aValues.begin(), aValues.end());
  return aValues[aValues.size() / 2];
}

}  // namespace benchdemo
