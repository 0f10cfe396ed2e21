#pragma once

#include "main/exit/dock_exit_observer.h"
#include "main/platform/widget_window_controller.h"

#include <QObject>
#include <QPointer>
#include <chrono>

namespace qv {

// Handles a close of the window during start-up, before the exit observer
// exists, and passes closes on to the observer once it is handed over.
//
// States:
//   NotArmed (the window closes freely) ──arm──▶ Armed (its close is held)
//   Armed ──handOver──▶ HandedOver (the observer decides every close)
//   Armed ──close before the observer──▶ Closing (early close: exit flag
//     set, database closed, window released; start-up abandons itself)
// A hand-over during an early close is refused; closes during one are
// ignored.
//
// Thread: the UI thread. One per process, registered as a window listener.
class StartupCloseCoordinator final : public QObject, public WindowListener {
  Q_OBJECT
 public:
  // `window` is not owned and outlives the coordinator.
  explicit StartupCloseCoordinator(WindowController& window,
                                   std::chrono::milliseconds databaseCloseLimit = ExitLimits{}.databaseClose);

  // Holds the window's close, then counts as armed.
  QCoro::Task<> arm();
  // The close of the database opened by the current attempt; replaces an
  // earlier one.
  void setDatabaseClose(ExitAction close);
  // From now on `observer` decides closes (not owned). Ignored during an
  // early close.
  void handOver(DockExitObserver* observer);

  void onWindowClose() override;

  bool isArmed() const { return armed_; }
  bool isClosing() const { return closing_; }

 private:
  friend QCoro::Task<> closeBeforeObserver(StartupCloseCoordinator* self);

  WindowController& window_;
  std::chrono::milliseconds databaseCloseLimit_;
  ExitAction databaseClose_;
  QPointer<DockExitObserver> observer_;
  bool armed_ = false;
  bool closing_ = false;
};

}  // namespace qv
