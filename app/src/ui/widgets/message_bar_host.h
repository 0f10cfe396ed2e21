#pragma once

#include "core/attached.h"
#include "keyboard/one_shot_timers.h"

#include <QPointF>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace qv {

struct AppTheme;

// How long a message stays when its sender names no duration.
inline constexpr std::chrono::milliseconds kDefaultMessageDuration{4000};

// A message with more than its text: an action, a bar that stays, and
// callbacks for its life on screen.
struct MessageBarSpec {
  QString text{};
  std::chrono::milliseconds duration = kDefaultMessageDuration;
  // Stays past its duration: until it is removed, replaced or its action is
  // used.
  bool persistent = false;
  // The action button's label (none without one) and what it runs; the bar
  // goes first, then the action runs.
  QString actionLabel{};
  std::function<void()> action{};
  // The action button's object name while this message shows (tests and
  // automation find it by it).
  QString actionKey{};
  // How much further the bar keeps from the window's right edge than from
  // its left (a control floating in the bottom right corner).
  int trailingInset = 0;
  // Runs after the first frame that shows the message, if it is still shown
  // then.
  std::function<void()> onVisible{};
  // Runs once when the message goes, for whatever reason: removed, replaced,
  // timed out, its action used or its host destroyed.
  std::function<void()> onClosed{};
};

// The window's message host: one floating bar near the bottom edge, an
// entry of the window's overlay layer. A new message replaces the one shown;
// each goes after its duration. The bar takes the theme's look (rounded,
// inverse surface; the fallback theme's where none stands above) and shows
// its text as plain text.
//
// Thread: the UI thread. A child of the window it covers.
class MessageBarHost : public QWidget, public AttachedMark {
  Q_OBJECT
 public:
  // `timers` must outlive the host.
  explicit MessageBarHost(QWidget* window, OneShotTimers& timers = systemTimers());
  // Runs the onClosed of the message shown, if any; that callback must show
  // nothing on this host.
  ~MessageBarHost() override;

  // The host of the window `view` is in, or null.
  static MessageBarHost* of(const QWidget* view);

  void showMessage(const QString& text, std::chrono::milliseconds duration = kDefaultMessageDuration);
  // Replaces the message shown (which is closed first) by `spec`'s.
  void showMessage(MessageBarSpec spec);
  // The message shown now; empty when none.
  QString currentMessage() const;
  // The action button, hidden while the message shown has none; null until
  // a message with an action was shown.
  QPushButton* actionButton() const { return action_; }
  // Takes the bar shown now away, if any.
  void removeCurrentMessage();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // A horizontal drag across the bar swipes it away.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void place();
  void applyLook(const AppTheme& theme);

  QPushButton* ensureActionButton();
  void runAction();

  OneShotTimers& timers_;
  QLabel* label_;
  QPushButton* action_ = nullptr;
  std::unique_ptr<OneShotTimer> hideTimer_;
  // Counts the messages shown, so that a late frame callback knows whether
  // its message is still the one on screen.
  quint64 shown_ = 0;
  std::function<void()> actionCallback_;
  std::function<void()> onClosed_;
  int trailingInset_ = 0;
  std::optional<QPointF> dragFrom_;
};

}  // namespace qv
