#pragma once

#include "keyboard/one_shot_timers.h"
#include "main/screens/startup_presenter.h"

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

namespace qv {

inline constexpr std::chrono::milliseconds kAlreadyOpenRetryInterval{1000};
inline constexpr std::chrono::milliseconds kAlreadyOpenHintDelay{30000};

// The screen shown while another process holds the library: "Quorvella is
// already open", the path, "Try again" and "Quit". It retries every second
// by itself and, 30 s after it first appeared, adds the hint to close the
// other window; the hint then stays.
//
// States:
//   Waiting (the 1 s retry timer runs) ──timer or "Try again"──▶ Retrying
//   Retrying ──the attempt ends, screen still shown──▶ Waiting
//   Retrying ──the attempt replaced the screen──▶ Gone
// Once exit began nothing is retried and no timer is started.
//
// Thread: the UI thread.
class AlreadyOpenApp : public QWidget {
  Q_OBJECT
 public:
  // `timers` outlives the screen. `quit` ends the process at once with code
  // 0 (endProcessNow unless a test gives another).
  AlreadyOpenApp(QString databasePath, StartupAttempt attempt, OneShotTimers& timers, std::function<void()> quit,
                 QWidget* parent = nullptr);

  // One retry now, unless one runs, the screen is gone or exit began.
  void retry();

  bool isRetrying() const { return retrying_; }
  bool isHintShown() const { return hintShown_; }
  // Still placed in the window (not replaced by another screen).
  bool isShown() const { return parentWidget() != nullptr; }

 private:
  friend QCoro::Task<> retryOnce(AlreadyOpenApp* screen);

  void scheduleRetry();
  void showHint();

  QString databasePath_;
  StartupAttempt attempt_;
  OneShotTimers& timers_;
  std::function<void()> quit_;
  std::unique_ptr<OneShotTimer> retryTimer_;
  std::unique_ptr<OneShotTimer> hintTimer_;
  bool retrying_ = false;
  bool hintShown_ = false;
  QWidget* hint_ = nullptr;  // the hint and the gap above it
};

}  // namespace qv
