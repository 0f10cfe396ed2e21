/*
 * Races a task against a timer. Both settle the same shared Race, the first one wins, and its
 * future wakes the waiting coroutine.
 */
#include "main/exit/time_limit.h"

#include <qcoro/qcorofuture.h>
#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <memory>

namespace qv {
namespace {

struct Race {
  bool settled = false;
  LimitedOutcome::Kind kind = LimitedOutcome::Kind::Done;
  std::exception_ptr error;
  QPromise<void> done;

  void settle(LimitedOutcome::Kind k, std::exception_ptr e) {
    // The loser of the race returns here, so the outcome is not overwritten and the promise is
    // finished once.
    if (settled) return;
    settled = true;
    kind = k;
    error = std::move(e);
    done.finish();
  }
};

QCoro::Task<> runOut(QCoro::Task<> work, std::shared_ptr<Race> race) {
  try {
    co_await std::move(work);
  } catch (...) {
    race->settle(LimitedOutcome::Kind::Failed, std::current_exception());
    co_return;
  }
  race->settle(LimitedOutcome::Kind::Done, nullptr);
}

}  // namespace

QCoro::Task<LimitedOutcome> waitWithLimit(QCoro::Task<> work, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  auto race = std::make_shared<Race>();
  race->done.start();
  QFuture<void> settled = race->done.future();
  // The timer is not cancelled. Work that ends after 300 ms under a 2000 ms limit yields Done at
  // about 300 ms; the timer later finds the race settled, and its shared pointer has kept it alive
  // until then.
  QTimer::singleShot(limit, [race] { race->settle(LimitedOutcome::Kind::TimedOut, nullptr); });
  (void)runOut(std::move(work), race);  // the frame frees itself when the work ends
  co_await settled;
  co_return LimitedOutcome{race->kind, race->error, clock.elapsed()};
}

}  // namespace qv
