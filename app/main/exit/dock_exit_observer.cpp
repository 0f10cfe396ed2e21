/*
 * Takes the application from a wish to leave to a closed database. A window close and an app-exit
 * request both pass through askMayExit and then share one teardown held in `teardown_`; the window
 * path afterwards releases and closes the window, while the request path answers Exit. The
 * teardown stops cloud work, then the players, waits for seeding and the last writes, and closes
 * the database last. Failures and timeouts of the stages become log lines, so that the next stage
 * still runs. The asking_, confirmed_ and closing_ flags carry the state across suspended
 * coroutines.
 */
#include "main/exit/dock_exit_observer.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "core/log.h"
#include "main/exit/first_run_seeding.h"
#include "main/exit/time_limit.h"

#include <qcoro/qcorofuture.h>
#include <QTimer>

namespace qv {
namespace {

QString describe(const std::exception_ptr& error) { return describeException(error); }

QString ms(qint64 value) { return QString::number(value); }

// Runs `action`, turning an empty one into a finished task and a synchronous
// throw into a failed one. By value: the work may outlive its caller's wait.
QCoro::Task<> start(ExitAction action) {
  if (action) co_await action();
}

// Waits for every task, in order; they all run already. Fails with the first
// failure once all have ended.
QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks) {
  std::exception_ptr first;
  for (auto& task : tasks) {
    try {
      co_await std::move(task);
    } catch (...) {
      // Only the first failure is kept and the loop goes on, so that the remaining tasks are still
      // awaited. If the second and third of three stops throw, the second one's error is rethrown.
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

// The shared pointer is a by-value parameter, so the coroutine frame keeps the player alive until
// stop() ends, even when the wait for it has timed out.
QCoro::Task<> stopPlayer(std::shared_ptr<DockedPlayer> player) { co_await player->stop(); }

QCoro::Task<> quiesceCloud(const ExitCollaborators& c) {
  if (!c.quiesce) {
    DockExitObserver::logExitLine(QStringLiteral("firestore not initialised, skipped"));
    co_return;
  }
  const QString name = QStringLiteral("firestore engine stop");
  // waitWithLimit reports a failure as an outcome instead of throwing, so a cloud engine that
  // fails or hangs costs at most a log line and the limit.
  const LimitedOutcome out = co_await waitWithLimit(start(c.quiesce), c.limits.quiesce);
  switch (out.kind) {
    case LimitedOutcome::Kind::Done:
      DockExitObserver::logExitLine(QStringLiteral("firestore quiesced in %1 ms").arg(out.elapsedMs));
      break;
    case LimitedOutcome::Kind::TimedOut:
      DockExitObserver::logExitLine(name + QStringLiteral(" timed out after ") + ms(out.elapsedMs) +
                                    QStringLiteral(" ms"));
      break;
    case LimitedOutcome::Kind::Failed:
      DockExitObserver::logExitLine(name + QStringLiteral(" failed, exiting anyway: ") + describe(out.error));
      break;
  }
}

QCoro::Task<> stopDocks(const ExitCollaborators& c) {
  // Counts for the log lines only; a player without a loaded track is stopped as well.
  int loaded = 0;
  std::vector<QCoro::Task<>> stops;
  for (const auto& player : c.players) {
    if (player->hasTrackLoaded()) ++loaded;
    // A QCoro task starts running when it is created, so all stops are under way before the first
    // is awaited. They share one limit: with the default of 2000 ms, two players get 2000 ms
    // together, not 4000.
    stops.push_back(stopPlayer(player));
  }
  const LimitedOutcome out = co_await waitWithLimit(awaitAll(std::move(stops)), c.limits.docks);
  switch (out.kind) {
    case LimitedOutcome::Kind::Done:
      DockExitObserver::logExitLine(QStringLiteral("%1 dock(s) torn down in %2 ms").arg(loaded).arg(out.elapsedMs));
      break;
    case LimitedOutcome::Kind::TimedOut:
      DockExitObserver::logExitLine(QStringLiteral("%1 dock(s) timed out after %2 ms").arg(loaded).arg(out.elapsedMs));
      break;
    case LimitedOutcome::Kind::Failed:
      DockExitObserver::logExitLine(QStringLiteral("dock teardown failed, exiting anyway: ") + describe(out.error));
      break;
  }
}

QCoro::Task<> awaitSeeding() {
  // A copy of the current future, so replacing the stored one during the wait does not change what
  // is awaited here.
  auto seeding = firstRunSeeding();
  if (!seeding) co_return;
  try {
    co_await *seeding;
  } catch (...) {
    // The error ends here, because the last writes and the database close still have to follow.
    DockExitObserver::logExitLine(QStringLiteral("initial seeding failed: ") + describe(std::current_exception()));
  }
}

}  // namespace

DockExitObserver::DockExitObserver(ExitCollaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators)) {}

void DockExitObserver::logExitLine(const QString& line) { exitLog(line); }

void DockExitObserver::onWindowClose() {
  // Without a held close the window closes by itself and there is nothing to decide. The other two
  // flags keep a repeated close from opening a second question or starting a second close
  // sequence.
  if (closing_ || asking_ || !closeHeld_) return;
  if (c_.fileDialogOpen && c_.fileDialogOpen()) {
    logExitLine(QStringLiteral("refused, a file dialog is still open"));
    return;
  }
  runDetached(this, QStringLiteral("exit: window close"), confirmThenCloseWindow(this));
}

QCoro::Task<AppExitResponse> DockExitObserver::didRequestAppExit() {
  // Once the teardown runs, the decision to leave has been made, so the request skips the question
  // and just waits for it to end.
  if (!teardown_.hasStarted()) {
    // A question opened by a window close is still unanswered; cancelling leaves the decision to
    // that question.
    if (asking_) co_return AppExitResponse::Cancel;
    QCoro::Task<bool> asking = askMayExit(this);
    const bool leave = co_await std::move(asking);
    if (!leave) co_return AppExitResponse::Cancel;
  }
  QCoro::Task<> teardown = tearDownOnce(QStringLiteral("app exit request"));
  co_await std::move(teardown);
  co_return AppExitResponse::Exit;
}

QCoro::Task<> DockExitObserver::tearDownOnce(QString reason) {
  // The callback runs for the first caller only, so the log names the reason of whoever started
  // the teardown.
  return teardown_.get([this, reason] { return runTearDown(this, reason); });
}

// Settles whether the application may leave. An earlier "leave" is remembered in confirmed_, so a
// window close that follows a confirmed exit request goes straight on to the shared teardown.
QCoro::Task<bool> askMayExit(DockExitObserver* self) {
  if (self->confirmed_) co_return true;
  self->asking_ = true;
  // Shared with the timer callback, which may run after this coroutine's frame is gone. With no
  // confirmLeave the flag is already true when the timer fires, so the window is not raised for a
  // question nobody sees.
  auto answered = std::make_shared<bool>(false);
  QPointer<DockExitObserver> guard(self);
  // Brought forward on the next turn, unless the answer is already there.
  QTimer::singleShot(0, self, [guard, answered] {
    if (guard && !*answered) runDetached(guard, QStringLiteral("exit: window reveal"), guard->revealWindow());
  });
  bool leave = true;
  try {
    if (self->c_.confirmLeave) {
      QCoro::Task<bool> question = self->c_.confirmLeave();
      leave = co_await std::move(question);
    }
    if (leave) {
      self->confirmed_ = true;
    } else {
      DockExitObserver::logExitLine(QStringLiteral("refused, unsaved changes kept"));
    }
  } catch (...) {
    DockExitObserver::logExitLine(QStringLiteral("unsaved-changes check failed, closing anyway: ") +
                                  describe(std::current_exception()));
    // A check that throws cannot be allowed to keep the application open, so it counts as "leave".
    leave = true;
  }
  // Reached after an answer and after a failure alike; if asking_ stayed set, onWindowClose would
  // ignore every later close.
  self->asking_ = false;
  *answered = true;
  co_return leave;
}

// Restores a minimised window before showing and focusing it, so that the user can see the
// question. An error is only logged, since the question goes on regardless.
QCoro::Task<> DockExitObserver::revealWindow() {
  WindowController* window = c_.window;
  try {
    QCoro::Task<bool> minimized = window->isMinimized();
    const bool wasMinimized = co_await std::move(minimized);
    if (wasMinimized) co_await window->restore();
    co_await window->show();
    co_await window->focus();
  } catch (...) {
    logExitLine(QStringLiteral("could not bring the window forward: ") + describe(std::current_exception()));
  }
}

QCoro::Task<> confirmThenCloseWindow(DockExitObserver* self) {
  QCoro::Task<bool> asking = askMayExit(self);
  const bool leave = co_await std::move(asking);
  // closing_ is read again because other code could run on the event loop while the question was
  // open.
  if (!leave || self->closing_) co_return;
  // Set before the teardown is awaited, so that closes arriving during it are dropped by
  // onWindowClose.
  self->closing_ = true;
  QCoro::Task<> teardown = self->tearDownOnce(QStringLiteral("window close"));
  co_await std::move(teardown);
  co_await DockExitObserver::releaseHeldWindow(self->c_.window);
}

QCoro::Task<> runTearDown(DockExitObserver* self, QString reason) {
  const ExitCollaborators& c = self->c_;
  // The flag goes up before any stage starts: isAbandonedByExit relies on it to tell work cut off
  // by this teardown from a real database error.
  setExitInFlight();
  DockExitObserver::logExitLine(QStringLiteral("teardown started via ") + reason);
  // Started now, awaited last: the writes run while the other stages do.
  QCoro::Task<> lastWrites = start(c.lastWrites);
  co_await quiesceCloud(c);
  co_await stopDocks(c);
  co_await awaitSeeding();
  // The limit starts counting here, not when the writes began. If the earlier stages took 500 ms,
  // the default 2000 ms gives the writes about 2500 ms in all.
  const LimitedOutcome writes = co_await waitWithLimit(std::move(lastWrites), c.limits.lastWrites);
  if (writes.kind == LimitedOutcome::Kind::TimedOut) {
    DockExitObserver::logExitLine(QStringLiteral("pre-close writes timed out, closing anyway"));
  } else if (writes.kind == LimitedOutcome::Kind::Failed) {
    DockExitObserver::logExitLine(QStringLiteral("pre-close writes failed, closing anyway: ") + describe(writes.error));
  }
  // Closing comes last because the seeding and the last writes are given their chance to finish
  // first.
  co_await DockExitObserver::closeDatabaseForExit(c.closeDatabase, c.limits.databaseClose);
}

// Static, so that the start-up coordinator can close the database the same way before an observer
// exists.
QCoro::Task<> DockExitObserver::closeDatabaseForExit(ExitAction close, std::chrono::milliseconds limit) {
  if (!close) co_return;
  const LimitedOutcome out = co_await waitWithLimit(start(close), limit);
  switch (out.kind) {
    case LimitedOutcome::Kind::Done: logExitLine(QStringLiteral("database closed in %1 ms").arg(out.elapsedMs)); break;
    case LimitedOutcome::Kind::TimedOut:
      logExitLine(
          QStringLiteral("DATABASE CLOSE ABANDONED after %1 ms (10 s timeout); exiting anyway").arg(out.elapsedMs));
      break;
    case LimitedOutcome::Kind::Failed:
      logExitLine(QStringLiteral("database close failed, exiting anyway: ") + describe(out.error));
      break;
  }
}

// The hold has to be lifted first, or the close() that follows would be held again. Each call has
// its own try block, so close() is attempted even when lifting the hold failed.
QCoro::Task<> DockExitObserver::releaseHeldWindow(WindowController* window) {
  try {
    co_await window->setPreventClose(false);
  } catch (...) {
    logExitLine(QStringLiteral("setPreventClose(false) failed: ") + describe(std::current_exception()));
  }
  try {
    co_await window->close();
  } catch (...) {
    logExitLine(QStringLiteral("close() failed: ") + describe(std::current_exception()));
  }
}

}  // namespace qv
