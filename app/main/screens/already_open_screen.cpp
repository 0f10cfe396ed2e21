#include "main/screens/already_open_screen.h"

#include "core/background_task.h"
#include "core/exit_flag.h"
#include "main/platform/process_exit.h"
#include "main/screens/startup_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

AlreadyOpenApp::AlreadyOpenApp(QString databasePath, StartupAttempt attempt, OneShotTimers& timers,
                               std::function<void()> quit, QWidget* parent)
    : QWidget(parent),
      databasePath_(std::move(databasePath)),
      attempt_(std::move(attempt)),
      timers_(timers),
      quit_(quit ? std::move(quit) : std::function<void()>([] { endProcessNow(0); })),
      hint_(plainLabel(QStringLiteral("Close the other Quorvella window, or end it in Task Manager."),
                       QStringLiteral("hint"))) {
  setObjectName(QStringLiteral("AlreadyOpenApp"));
  auto* card = startupCard(this);
  card->addWidget(plainLabel(QStringLiteral("Quorvella is already open"), QStringLiteral("heading")));
  card->addSpacing(10);
  card->addWidget(
      plainLabel(QStringLiteral("Another copy of Quorvella, or another program, is using this library, "
                                "or Quorvella is still starting up or closing. This will clear on its own."),
                 QStringLiteral("explanation")));
  card->addSpacing(8);
  card->addWidget(hint_);
  hint_->hide();
  card->addSpacing(8);
  card->addWidget(plainLabel(QStringLiteral("Database: ") + databasePath_, QStringLiteral("path")));
  card->addSpacing(10);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  auto* tryAgain = new QPushButton(QStringLiteral("Try again"), this);
  tryAgain->setObjectName(QStringLiteral("tryAgain"));
  auto* quitButton = new QPushButton(QStringLiteral("Quit"), this);
  quitButton->setObjectName(QStringLiteral("quit"));
  for (auto* button : {tryAgain, quitButton}) {
    button->setFlat(true);
    buttons->addWidget(button);
  }
  buttons->addStretch();
  card->addLayout(buttons);
  connect(tryAgain, &QPushButton::clicked, this, &AlreadyOpenApp::retry);
  connect(quitButton, &QPushButton::clicked, this, [this] { quit_(); });

  scheduleRetry();
  hintTimer_ = timers_.start(kAlreadyOpenHintDelay, [this] { showHint(); });
}

void AlreadyOpenApp::scheduleRetry() {
  retryTimer_ = timers_.start(kAlreadyOpenRetryInterval, [this] { retry(); });
}

void AlreadyOpenApp::showHint() {
  if (!isShown()) return;
  hintShown_ = true;
  hint_->show();
}

void AlreadyOpenApp::retry() {
  runDetached(this, QStringLiteral("Already-open retry"), retryOnce(QPointer<AlreadyOpenApp>(this)));
}

QCoro::Task<> retryOnce(QPointer<AlreadyOpenApp> screen) {
  if (!screen || screen->retrying_ || !screen->isShown() || isExitInFlight()) co_return;
  screen->retryTimer_.reset();
  screen->retrying_ = true;
  // A copy: the attempt may replace and delete the screen.
  StartupAttempt attempt = screen->attempt_;
  std::exception_ptr failure;
  try {
    co_await attempt();
  } catch (...) {
    failure = std::current_exception();
  }
  if (screen) {
    screen->retrying_ = false;
    if (screen->isShown() && !isExitInFlight()) screen->scheduleRetry();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qv
