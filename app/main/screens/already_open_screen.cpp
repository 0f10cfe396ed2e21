/*
 * Builds the screen shown while the library is held elsewhere and keeps trying to start up from
 * it. The retry timer and the "Try again" button both enter retry(), which runs retryOnce()
 * detached; that coroutine awaits the attempt and, if the screen is still in place, starts the
 * next timer. A separate timer reveals the hint once. Having no parent marks a replaced screen,
 * and both timer paths check for that before acting.
 */
#include "main/screens/already_open_screen.h"

#include <QLabel>
#include "core/background_task.h"
#include "core/exit_flag.h"
#include "main/platform/process_exit.h"
#include "main/screens/startup_frame.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/view_assets.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

// An empty quit is replaced by endProcessNow(0), so the "Quit" button can call quit_ without a
// check.
AlreadyOpenApp::AlreadyOpenApp(QString databasePath, StartupAttempt attempt, OneShotTimers& timers,
                               std::function<void()> quit, QWidget* parent)
    : QWidget(parent),
      databasePath_(std::move(databasePath)),
      attempt_(std::move(attempt)),
      timers_(timers),
      quit_(quit ? std::move(quit) : std::function<void()>([] { endProcessNow(0); })) {
  setObjectName(QStringLiteral("AlreadyOpenApp"));
  QVBoxLayout* column = startupFrame(this);
  QWidget* card = column->parentWidget();
  const AppTheme& theme = startupTheme();
  column->addLayout(
      startupHeading(card, ViewIcon::lockOutline, theme.scheme.onSurface, QStringLiteral("Quorvella is already open")));
  column->addSpacing(10);
  column->addWidget(
      startupText(card,
                  QStringLiteral("Another copy of Quorvella, or another program, is using this library, "
                                 "or Quorvella is still starting up or closing. This will clear on its own."),
                  theme.text.bodyMedium, QStringLiteral("explanation")));
  // The hint brings its own gap, so neither shows before it is due.
  hint_ = new QWidget(card);
  auto* hintColumn = new QVBoxLayout(hint_);
  hintColumn->setContentsMargins(0, 0, 0, 0);
  hintColumn->setSpacing(0);
  hintColumn->addSpacing(8);
  hintColumn->addWidget(startupText(
      hint_, QStringLiteral("Close the other Quorvella window, or end it in the system monitor (or with kill)."),
      theme.text.bodyMedium, QStringLiteral("hint")));
  hint_->hide();
  column->addWidget(hint_);
  column->addSpacing(8);
  column->addWidget(startupText(card, QStringLiteral("Database: ") + databasePath_,
                                theme.text.bodySmall.withColor(theme.scheme.onSurface), QStringLiteral("path")));
  column->addSpacing(10);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  auto* tryAgain = new TextButton(QStringLiteral("Try again"), card);
  tryAgain->setObjectName(QStringLiteral("tryAgain"));
  auto* quitButton = new TextButton(QStringLiteral("Quit"), card);
  quitButton->setObjectName(QStringLiteral("quit"));
  buttons->addWidget(tryAgain);
  buttons->addWidget(quitButton);
  buttons->addStretch();
  column->addLayout(buttons);
  connect(tryAgain, &TextButton::clicked, this, &AlreadyOpenApp::retry);
  connect(quitButton, &TextButton::clicked, this, [this] { quit_(); });

  scheduleRetry();
  hintTimer_ = timers_.start(kAlreadyOpenHintDelay, [this] { showHint(); });
}

// The wait counts from the end of an attempt, because retryOnce() calls this only after its await:
// an attempt lasting 3 s is followed by the next one 4 s after it began.
void AlreadyOpenApp::scheduleRetry() {
  retryTimer_ = timers_.start(kAlreadyOpenRetryInterval, [this] { retry(); });
}

// A replaced screen lives on until its deferred deletion, so the timer can still fire on it.
void AlreadyOpenApp::showHint() {
  if (!isShown()) return;
  hintShown_ = true;
  hint_->show();
}

void AlreadyOpenApp::retry() { runDetached(this, QStringLiteral("Already-open retry"), retryOnce(this)); }

QCoro::Task<> retryOnce(AlreadyOpenApp* screen) {
  // retrying_ keeps a click during an attempt from starting a second one.
  if (screen->retrying_ || !screen->isShown() || isExitInFlight()) co_return;
  // A click may come in the middle of a wait; dropping the timer here leaves no automatic retry
  // pending beside this attempt.
  screen->retryTimer_.reset();
  screen->retrying_ = true;
  // A copy: the attempt may replace and delete the screen.
  StartupAttempt attempt = screen->attempt_;
  const StillThere stillThere(screen);
  std::exception_ptr failure;
  try {
    co_await attempt();
  } catch (...) {
    failure = std::current_exception();
  }
  // Past the await the screen may be gone, so its members are touched only behind the guard.
  if (stillThere) {
    screen->retrying_ = false;
    if (screen->isShown() && !isExitInFlight()) screen->scheduleRetry();
  }
  // Rethrown last, so a failed attempt still clears retrying_ and schedules the next try.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qv
