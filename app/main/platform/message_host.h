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

// The window's one message bar, along its bottom edge above the content. A
// new message replaces the one shown; each goes after its duration. Text
// is shown as plain text.
//
// Thread: the UI thread. A child of the window it covers.
class MessageHost : public QWidget {
  Q_OBJECT
 public:
  // `timers` must outlive the host.
  explicit MessageHost(QWidget* window, OneShotTimers& timers = systemTimers());

  void showMessage(const QString& text, std::chrono::milliseconds duration = kDefaultMessageDuration);
  // The message shown now; empty when none.
  QString currentMessage() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void dismiss();

  OneShotTimers& timers_;
  QLabel* label_;
  std::unique_ptr<OneShotTimer> hideTimer_;
};

}  // namespace qv
