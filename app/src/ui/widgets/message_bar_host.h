#pragma once

#include "keyboard/one_shot_timers.h"

#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>

class QLabel;

namespace qv {

// How long a message stays when its sender names no duration.
inline constexpr std::chrono::milliseconds kDefaultMessageDuration{4000};

// The window's message host: one floating bar near the bottom edge, an
// entry of the window's overlay layer. A new message replaces the one shown;
// each goes after its duration. The bar takes the theme's look (rounded,
// inverse surface; the fallback theme's where none stands above) and shows
// its text as plain text.
//
// Thread: the UI thread. A child of the window it covers.
class MessageBarHost : public QWidget {
  Q_OBJECT
 public:
  // `timers` must outlive the host.
  explicit MessageBarHost(QWidget* window, OneShotTimers& timers = systemTimers());

  // The host of the window `view` is in, or null.
  static MessageBarHost* of(const QWidget* view);

  void showMessage(const QString& text, std::chrono::milliseconds duration = kDefaultMessageDuration);
  // The message shown now; empty when none.
  QString currentMessage() const;
  // Takes the bar shown now away, if any.
  void removeCurrentMessage();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();
  void applyLook();

  OneShotTimers& timers_;
  QLabel* label_;
  std::unique_ptr<OneShotTimer> hideTimer_;
};

}  // namespace qv
