#pragma once

// The process's C library locale as a user's desktop and the program's start
// make it: LANG and LC_ALL in the environment, then setlocale(LC_ALL, "") as
// QCoreApplication's constructor calls it and UseFixedNumericLocale as each
// main does; together with Qt's default locale and the format settings
// (ScopedLocale). Drivers and the XML libraries read the C library's
// LC_NUMERIC and LC_CTYPE, so the locales the Qt side alone stands for are
// not enough for them. TNumeric::FromEnvironment leaves LC_NUMERIC the
// user's too, as a library that sets the locale from the environment again
// would: what must still hold then is tested with it.
//
// A bare system has only C and C.UTF-8: a missing locale is compiled with
// localedef (the locales package's sources) into the test's private folder,
// or once per run into the folder QV_TEST_LOCALES names, and LOCPATH points
// there while the scope lasts.

#include "ScopedEnv.h"
#include "ScopedLocale.h"
#include "TestEnv.h"

#include <platform/rtl/ProcessLocale.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <clocale>
#include <map>
#include <optional>
#include <string>

namespace testenv {

// The folder holding aName ("de_DE.UTF-8") compiled, or empty when
// localedef could not make it. With QV_TEST_LOCALES set (scripts/test names
// a folder of the build), the programs of a run share that folder, so each
// locale is compiled once and not once per program: a copy is compiled
// beside it and renamed into place whole, so no program reads another's
// half-written one.
inline QString CompiledLocaleFolder(const QString& aName) {
  static std::map<QString, QString> made;
  const auto found = made.find(aName);
  if (found != made.end()) return found->second;
  static const QString shared = qEnvironmentVariable("QV_TEST_LOCALES");
  static const QString root = shared.isEmpty() ? NewFolder(QStringLiteral("locales")) : shared;
  const auto complete = [&aName](const QString& aRoot) {
    return QFile::exists(aRoot + u'/' + aName + QStringLiteral("/LC_NUMERIC"));
  };
  if (complete(root)) return made[aName] = root;
  std::optional<QTemporaryDir> work;
  if (!shared.isEmpty() && QDir().mkpath(shared)) work.emplace(shared + QStringLiteral("/.compiling-XXXXXX"));
  if (work && !work->isValid()) return made[aName] = QString();
  const QString into = work ? work->path() : root;
  const QString input = aName.section(u'.', 0, 0);
  const QString charmap = aName.contains(u'.') ? aName.section(u'.', 1) : QStringLiteral("UTF-8");
  QProcess localedef;
  localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), input, QStringLiteral("-f"), charmap,
                                               into + u'/' + aName});
  bool ok = localedef.waitForFinished(60000) && localedef.exitStatus() == QProcess::NormalExit && complete(into);
  // Another program may have put its copy in place first: that one is used.
  if (ok && into != root) ok = QDir().rename(into + u'/' + aName, root + u'/' + aName) || complete(root);
  return made[aName] = ok ? root : QString();
}

class ScopedSystemLocale {
public:
  enum class TNumeric { AsProgramsStart, FromEnvironment };

  // aName in the environment's form ("de_DE.UTF-8", "C"). Active is false
  // when the locale is neither installed nor can be compiled.
  explicit ScopedSystemLocale(const QString& aName, TNumeric aNumeric = TNumeric::AsProgramsStart)
      : mSaved(std::setlocale(LC_ALL, nullptr)), mQt(aName.section(u'.', 0, 0)) {
    const QByteArray name = aName.toLatin1();
    if (std::setlocale(LC_ALL, name.constData()) == nullptr) {
      const QString folder = CompiledLocaleFolder(aName);
      if (!folder.isEmpty()) mLocPath.emplace("LOCPATH", folder);
    }
    mLang.emplace("LANG", aName);
    mAll.emplace("LC_ALL", aName);
    Active = std::setlocale(LC_ALL, "") != nullptr;
    if (aNumeric == TNumeric::AsProgramsStart) UseFixedNumericLocale();
  }
  ~ScopedSystemLocale() {
    mLocPath.reset();
    std::setlocale(LC_ALL, mSaved.c_str());
  }
  ScopedSystemLocale(const ScopedSystemLocale&) = delete;
  ScopedSystemLocale& operator=(const ScopedSystemLocale&) = delete;
  bool Active = false;

private:
  std::string mSaved;
  ScopedLocale mQt;
  std::optional<ScopedEnv> mLocPath;
  std::optional<ScopedEnv> mLang;
  std::optional<ScopedEnv> mAll;
};

}  // namespace testenv
