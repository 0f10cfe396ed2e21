/*
 * Covers window closes from the moment the close is held until an observer takes over.
 * onWindowClose forwards to the observer if there is one, and otherwise starts a short teardown
 * that closes the database and then the window. Whichever of handOver and an early close comes
 * first wins.
 */
#include "main/exit/startup_close_coordinator.h"

#include "core/background_task.h"
#include "core/exit_flag.h"

namespace qv {

StartupCloseCoordinator::StartupCloseCoordinator(WindowController& window, std::chrono::milliseconds databaseCloseLimit)
    : window_(window), databaseCloseLimit_(databaseCloseLimit) {}

QCoro::Task<> StartupCloseCoordinator::arm() {
  co_await window_.setPreventClose(true);
  // Set only after the hold succeeded; if setPreventClose throws, the coordinator stays unarmed
  // and the window closes freely.
  armed_ = true;
}

void StartupCloseCoordinator::setDatabaseClose(ExitAction close) { databaseClose_ = std::move(close); }

void StartupCloseCoordinator::handOver(DockExitObserver* observer) {
  // The early teardown is already closing the database, so no observer may start a second one.
  if (closing_) return;
  observer_ = observer;
  if (armed_ && observer) observer->markCloseHeld();
}

void StartupCloseCoordinator::onWindowClose() {
  if (observer_) {
    observer_->onWindowClose();
  } else if (armed_ && !closing_) {
    // Set before the detached work starts, so a second close cannot launch it again.
    closing_ = true;
    runDetached(this, QStringLiteral("exit: early window close"), closeBeforeObserver(this));
  }
}

QCoro::Task<> closeBeforeObserver(StartupCloseCoordinator* self) {
  setExitInFlight();
  DockExitObserver::logExitLine(QStringLiteral("teardown started via early window close"));
  if (!self->databaseClose_) DockExitObserver::logExitLine(QStringLiteral("no database opened yet"));
  // With no close action set this returns at once, and the window is released straight away.
  co_await DockExitObserver::closeDatabaseForExit(self->databaseClose_, self->databaseCloseLimit_);
  co_await DockExitObserver::releaseHeldWindow(&self->window_);
}

}  // namespace qv
