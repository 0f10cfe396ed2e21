/*
 * Finds the installed emulator through the package's file list, starts it and blocks until its log
 * says it is running. Benchmarks reach it through emulatorOn(), whose static instance stops it at
 * normal program exit.
 */
#pragma once

// The Firestore emulator of a benchmark program: started once, on a fixed
// loopback port, in a process group of its own, ended with the program.

#include "support/bench_runner.h"

#include <signal.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

namespace qv::bench {

class Emulator {
 public:
  explicit Emulator(int port) {
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("google-cloud-cli-firestore-emulator")});
    dpkg.waitForFinished();
    QString launcher;
    for (const QString& file : QString::fromLocal8Bit(dpkg.readAllStandardOutput()).split(QLatin1Char('\n'))) {
      if (file.endsWith(QStringLiteral("/cloud_firestore_emulator"))) launcher = file;
    }
    if (launcher.isEmpty()) {
      failRun(QStringLiteral("Firestore emulator not installed (package google-cloud-cli-firestore-emulator)"));
    }
    const QString log = dir_.filePath(QStringLiteral("emulator.log"));
    process_.setStandardOutputFile(log);
    process_.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child before the launcher: its process id becomes the group's id, which the
    // destructor signals.
    process_.setChildProcessModifier([] { ::setpgid(0, 0); });
    process_.start(
        launcher, {QStringLiteral("start"), QStringLiteral("--host=127.0.0.1"), QStringLiteral("--port=%1").arg(port)});
    QElapsedTimer waited;
    waited.start();
    // Reopens the log every 50 ms until the ready line is there, for at most 60 s.
    for (;;) {
      QFile file(log);
      if (file.open(QIODevice::ReadOnly) && file.readAll().contains("Dev App Server is now running.")) break;
      if (waited.elapsed() > 60'000) failRun(QStringLiteral("the emulator did not start within 60 s"));
      QThread::msleep(50);
    }
  }
  ~Emulator() {
    // A negative id signals the whole group, so processes the launcher started there end too.
    // Without the check, an id of 0 would signal the benchmark's own group.
    if (process_.processId() > 0) ::kill(-static_cast<pid_t>(process_.processId()), SIGTERM);
    process_.waitForFinished(5000);
  }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

 private:
  QTemporaryDir dir_;
  QProcess process_;
};

// The program's one emulator, started on `port` at the first call.
inline Emulator& emulatorOn(int port) {
  // Later calls return the same emulator, whatever port they pass.
  static Emulator instance(port);
  return instance;
}

}  // namespace qv::bench
