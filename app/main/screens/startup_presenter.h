#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace qv {

class StartupFailure;

// The action that runs the start-up builder once more (the already-open
// screen's retries).
using StartupAttempt = std::function<QCoro::Task<>()>;

// What start-up shows in the window in place of whatever was there.
//
// Thread: the UI thread.
class StartupPresenter {
 public:
  virtual ~StartupPresenter() = default;
  virtual void showRootView(std::unique_ptr<QWidget> root) = 0;
  // The failure screen; `failure` carries the resolved database path.
  virtual void showFailure(const StartupFailure& failure) = 0;
  // The already-open screen. When one is shown already it stays, with its
  // timers and hint, so that retries carry on where they were.
  virtual void showAlreadyOpen(const QString& databasePath, StartupAttempt attempt) = 0;
};

}  // namespace qv
