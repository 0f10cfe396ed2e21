/*
 * Spawns a program in its own process group with its output on pipes, and collects that output and
 * the exit code by polling. start() makes the pipes and the child; from then on drain() moves what
 * the pipes hold into the buffers, and reap() asks whether the child has ended. A negative
 * exitCode_ means that the end has not been collected yet. The waiting methods repeat both steps
 * every 10 ms, because a child whose pipe is full would block and never get to its end.
 */
#include "support/child_process.h"

#include "support/run_task.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <stdexcept>

namespace qv::test {

ChildProcess::ChildProcess(QString program, QStringList arguments, QProcessEnvironment environment)
    : program_(std::move(program)), arguments_(std::move(arguments)), environment_(std::move(environment)) {}

ChildProcess::~ChildProcess() {
  // The stop comes before the closes, since reaping reads the last output from these descriptors.
  if (pid_ > 0 && exitCode_ < 0) stop(std::chrono::seconds(2));
  if (outFd_ >= 0) ::close(outFd_);
  if (errFd_ >= 0) ::close(errFd_);
  if (inFd_ >= 0) ::close(inFd_);
}

void ChildProcess::start() {
  int out[2], err[2], in[2] = {-1, -1};
  if (::pipe(out) != 0 || ::pipe(err) != 0 || (takesInput_ && ::pipe(in) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (takesInput_) {
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    // The child must not keep the write end of its own input, or it would never see end of file
    // there.
    posix_spawn_file_actions_addclose(&actions, in[1]);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that stop() also ends whatever it started.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);

  // The stores own the bytes that argv and envp point into, so they are filled before any pointer
  // is taken and must outlive the spawn call.
  std::vector<QByteArray> argStore{program_.toLocal8Bit()};
  for (const auto& a : arguments_) argStore.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<QByteArray> envStore;
  for (const auto& e : environment_.toStringList()) envStore.push_back(e.toLocal8Bit());
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  const int rc = ::posix_spawnp(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  ::close(err[1]);
  if (takesInput_) {
    ::close(in[0]);
    inFd_ = in[1];
  }
  outFd_ = out[0];
  errFd_ = err[0];
  ::fcntl(outFd_, F_SETFL, O_NONBLOCK);
  ::fcntl(errFd_, F_SETFL, O_NONBLOCK);
  // The descriptors are stored by now, so the destructor closes them after a failed start too. A
  // pid_ of -1 makes the other methods treat the child as never started.
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program_.toStdString());
  }
}

void ChildProcess::writeInput(const QByteArray& bytes) {
  if (inFd_ < 0) throw std::runtime_error("takeInput() was not called for " + program_.toStdString());
  qsizetype written = 0;
  while (written < bytes.size()) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped. This end
    // stays blocking: a full pipe waits for the child to read.
    const ssize_t n = ::write(inFd_, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    if (n <= 0) throw std::runtime_error("cannot write to " + program_.toStdString());
    written += n;
  }
}

void ChildProcess::signal(int signal) {
  // Once the child is reaped the system may give its id to another process, hence the check of
  // exitCode_.
  if (pid_ > 0 && exitCode_ < 0) ::kill(pid_, signal);
}

void ChildProcess::drain() {
  char buffer[4096];
  for (auto [fd, sink] : {std::pair{outFd_, &out_}, std::pair{errFd_, &err_}}) {
    if (fd < 0) continue;
    // The descriptors do not block, so reading ends when a pipe is empty for now as well as at end
    // of file.
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) sink->append(buffer, n);
  }
}

// True means there is nothing left to wait for, which includes a child that was never started;
// exitCode_ is then still -1.
bool ChildProcess::reap(bool block) {
  if (pid_ <= 0 || exitCode_ >= 0) return true;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r != pid_) return false;
  // A child ended by SIGKILL (9) gives 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  drain();
  return true;
}

bool ChildProcess::isRunning() {
  drain();
  return pid_ > 0 && !reap(false);
}

int ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return exitCode_;
  if (!reap(false)) {
    ::kill(-pid_, SIGTERM);
    QElapsedTimer timer;
    timer.start();
    // Output is still read during the grace period, so that a child printing its last lines can
    // finish by itself.
    while (!reap(false) && timer.elapsed() < grace.count()) {
      drain();
      QThread::msleep(10);
    }
    // Still negative only when the grace period ran out. SIGKILL cannot be caught, so the wait may
    // block.
    if (exitCode_ < 0) {
      ::kill(-pid_, SIGKILL);
      reap(true);
    }
  }
  // Whatever the child left in its group goes too.
  ::kill(-pid_, SIGKILL);
  return exitCode_;
}

int ChildProcess::waitForExit(std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  while (!reap(false)) {
    if (timer.elapsed() > limit.count()) failTimedOut("the child process", limit);
    drain();
    QThread::msleep(10);
  }
  return exitCode_;
}

void ChildProcess::waitForOutput(const QString& text, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  // The search covers all output since the start, so text printed before this call is found at
  // once.
  const QByteArray needle = text.toUtf8();
  for (;;) {
    drain();
    if (out_.contains(needle) || err_.contains(needle)) return;
    // A child that ended fails the wait now, with its standard error, instead of using up the
    // limit.
    if (reap(false)) {
      throw std::runtime_error("child ended (code " + std::to_string(exitCode_) + ") before printing '" +
                               text.toStdString() + "'; stderr: " + err_.toStdString());
    }
    if (timer.elapsed() > limit.count()) failTimedOut("waiting for child output", limit);
    QThread::msleep(10);
  }
}

QString ChildProcess::standardOutput() {
  drain();
  return QString::fromUtf8(out_);
}

QString ChildProcess::standardError() {
  drain();
  return QString::fromUtf8(err_);
}

}  // namespace qv::test
