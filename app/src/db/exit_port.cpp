/*
 * Signals the worker's end through a state shared by port and senders, which lives until the last
 * holder is gone.
 */
#include "db/exit_port.h"

#include <QMutex>
#include <QPromise>

namespace qv {
namespace detail {

struct ExitChannel {
  QMutex mutex;
  bool finished = false;
  QPromise<void> promise;

  void finish() {
    QMutexLocker lock(&mutex);
    // send() and close() can race; only the first finishes the promise.
    if (std::exchange(finished, true)) return;
    promise.finish();
  }
};

}  // namespace detail

void ExitSender::send() const { channel_->finish(); }

ExitPort::ExitPort() : channel_(std::make_shared<detail::ExitChannel>()) { channel_->promise.start(); }

QFuture<void> ExitPort::firstMessage() const { return channel_->promise.future(); }

void ExitPort::close() { channel_->finish(); }

}  // namespace qv
