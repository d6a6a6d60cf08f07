#pragma once

#include "TestEnv.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>

#include <csignal>
#include <cstdlib>
#include <ctime>

// Writers killed at random moments, as a power cut or the out-of-memory
// killer would stop them: a DISABLED_ test of the same program runs in a
// child process that a timer kills with SIGKILL part-way through whatever it
// is doing, and the parent then looks at what the child left.
namespace testenv {

// In the child: arms a timer that kills this process with SIGKILL after the
// microseconds in QV_KILL_AFTER_US (nothing happens when it is unset). The
// kernel delivers the signal, so the moment does not depend on what the
// child does meanwhile.
inline void ArmKillTimer() {
  const char* text = std::getenv("QV_KILL_AFTER_US");
  if (!text) return;
  const long micros = std::atol(text);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGKILL;
  timer_t timer{};
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) std::abort();
  itimerspec when{};
  when.it_value.tv_sec = micros / 1000000;
  when.it_value.tv_nsec = (micros % 1000000) * 1000 + 1;  // 0 would disarm it
  if (::timer_settime(timer, 0, &when, nullptr) != 0) std::abort();
}

// A delay for ArmKillTimer, uniform in [0, aMaxMicros].
inline int RandomKillDelay(int aMaxMicros) { return QRandomGenerator::global()->bounded(aMaxMicros + 1); }

// In the parent: runs aTest ("Suite.DISABLED_Name") of this program in a
// child process with aEnvironment added. With aKillAfterUs >= 0 the child
// must die by SIGKILL from ArmKillTimer; with -1 it must pass. Returns ""
// when it did, else what happened with the child's output. The child's
// temporary folder lies inside this program's, so a killed child leaves
// nothing behind after the test program ends.
inline QString RunChildTest(const QString& aTest, const QProcessEnvironment& aEnvironment, int aKillAfterUs) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(aEnvironment);
  environment.insert(QStringLiteral("TMPDIR"), NewFolder(QStringLiteral("child-tmp")));
  if (aKillAfterUs >= 0) environment.insert(QStringLiteral("QV_KILL_AFTER_US"), QString::number(aKillAfterUs));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=") + aTest, QStringLiteral("--gtest_also_run_disabled_tests")});
  if (!child.waitForFinished(120000)) {
    child.kill();
    child.waitForFinished();
    return QStringLiteral("the child did not end within two minutes");
  }
  const QString output = QString::fromLocal8Bit(child.readAll());
  if (aKillAfterUs >= 0) {
    if (child.exitStatus() == QProcess::CrashExit && child.exitCode() == SIGKILL) return {};
    return QStringLiteral("the child was not killed (status %1, code %2):\n%3")
        .arg(child.exitStatus())
        .arg(child.exitCode())
        .arg(output);
  }
  if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) return {};
  return QStringLiteral("the child failed:\n") + output;
}

}  // namespace testenv
