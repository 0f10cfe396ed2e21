/*
 * Turns SIGTERM and SIGINT into ordinary event-loop work. The handler writes a byte to a socket
 * pair, the notifier wakes onSignalByte, and that starts requestAppExit, which asks the observer
 * and may quit. The pair and the saved handlers are process-wide, so one instance at a time can
 * own them.
 */
#include "main/platform/app_exit_requests.h"

#include "core/background_task.h"
#include "core/errors.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace qv {
namespace {

// [0] is written by the handler, [1] is read on the event loop.
int signalPipe[2] = {-1, -1};
struct sigaction previousTerm = {};
struct sigaction previousInt = {};

void onSignal(int) {
  // write() may change errno, and the interrupted code could be about to read it.
  const int saved = errno;
  const char byte = 1;
  // Only async-signal-safe work here.
  [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
  errno = saved;
}

QCoro::Task<> answerRequest(AppExitRequests* requests) { co_await requests->requestAppExit(); }

}  // namespace

AppExitRequests::AppExitRequests(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(quit ? std::move(quit) : std::function<void()>([] { QCoreApplication::exit(0); })) {}

AppExitRequests::~AppExitRequests() {
  if (!installed_) return;
  // The old handlers return first, so that no new signal reaches onSignal while the pair is being
  // closed; the notifier then goes before the descriptor it watches.
  sigaction(SIGTERM, &previousTerm, nullptr);
  sigaction(SIGINT, &previousInt, nullptr);
  delete notifier_;
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

void AppExitRequests::installSignalHandlers() {
  // A descriptor other than -1 means that some instance owns the pair; the destructor sets it back
  // to -1.
  if (installed_ || signalPipe[0] != -1) throw StateError(QStringLiteral("The exit signals are already handled"));
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
    throw StateError(QStringLiteral("Cannot make the exit signal pipe"));
  }
  // A full pipe must never block the handler; a dropped byte still leaves one to read.
  ::fcntl(signalPipe[0], F_SETFL, ::fcntl(signalPipe[0], F_GETFL) | O_NONBLOCK);
  notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &AppExitRequests::onSignalByte);
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Installed only once the pair and the notifier exist, so the first signal already has a way to
  // the event loop.
  sigaction(SIGTERM, &action, &previousTerm);
  sigaction(SIGINT, &action, &previousInt);
  installed_ = true;
}

void AppExitRequests::setObserver(AppExitObserver* observer) { observer_ = observer; }

void AppExitRequests::onSignalByte() {
  char byte = 0;
  // Takes one byte per wake-up. The notifier fires again while data remains, so two signals
  // written as two bytes make two requests.
  if (::read(signalPipe[1], &byte, 1) != 1) return;
  runDetached(this, QStringLiteral("App exit request"), answerRequest(this));
}

QCoro::Task<AppExitResponse> AppExitRequests::requestAppExit() {
  // The observer may keep this coroutine suspended for long, and quit_ is a member, so it is
  // called only if the object still exists afterwards.
  const StillThere stillThere(this);
  AppExitResponse response = AppExitResponse::Exit;
  if (observer_) {
    QCoro::Task<AppExitResponse> asking = observer_->didRequestAppExit();
    response = co_await std::move(asking);
  }
  if (stillThere && response == AppExitResponse::Exit) quit_();
  co_return response;
}

}  // namespace qv
