#pragma once

#include <sys/types.h>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>

namespace qv::test {

// A child process that a test starts (an emulator, a fake server, the host
// program) and stops by its process id. Output is collected for assertions.
// The destructor stops a child that still runs.
class ChildProcess {
 public:
  ChildProcess(QString program, QStringList arguments,
               QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the child; throws std::runtime_error when it cannot be started.
  void start();
  pid_t pid() const { return pid_; }
  bool isRunning();

  // SIGTERM, then SIGKILL after `grace`; returns the exit code (128 + signal
  // when it died by a signal).
  int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
  // Before start: the child reads its standard input from writeInput
  // rather than inheriting the test's.
  void takeInput() { takesInput_ = true; }
  // Writes to the child's standard input (see takeInput).
  void writeInput(const QByteArray& bytes);
  // Sends `signal` to the child alone, at once.
  void signal(int signal);
  // Waits for the child to end by itself; throws TimedOut past `limit`.
  int waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Waits until the child's standard error (or output) contains `text`.
  void waitForOutput(const QString& text, std::chrono::milliseconds limit = std::chrono::seconds(30));

  QString standardOutput();
  QString standardError();

 private:
  void drain();
  bool reap(bool block);

  QString program_;
  QStringList arguments_;
  QProcessEnvironment environment_;
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  int inFd_ = -1;
  bool takesInput_ = false;
  QByteArray out_;
  QByteArray err_;
  int exitCode_ = -1;
};

}  // namespace qv::test
