/*
 * Turns SIGTERM and SIGINT into a normal quit: the handler writes one byte to a socket pair, and a
 * notifier on its other end calls quit() from the event loop.
 */
#include "quit_on_signal.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace qv::host {
namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  // Only async-signal-safe work here; the loop picks the byte up.
  [[maybe_unused]] auto n = ::write(signalPipe[0], &byte, 1);
}
}  // namespace

void quitOnTerminationSignals() {
  // The pair must exist before the handlers are installed, since onSignal writes to it; without it
  // the signals keep their previous effect.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char byte;
    [[maybe_unused]] auto n = ::read(signalPipe[1], &byte, 1);
    QCoreApplication::quit();
  });
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace qv::host
