/*
 * Turns the focus, mouse-press and key-press events of one widget into a keyboard or pointer mode;
 * the event filter stores and announces it, and showsKeyboardRing() combines it with the widget's
 * current focus.
 */
#include "ui/widgets/focus_reason_tracker.h"

#include <QFocusEvent>
#include <QWidget>

namespace qv {

std::optional<FocusHighlightMode> highlightModeFor(Qt::FocusReason reason) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason: return FocusHighlightMode::keyboard;
    case Qt::MouseFocusReason: return FocusHighlightMode::pointer;
    default: return std::nullopt;
  }
}

FocusReasonTracker::FocusReasonTracker(QWidget* watched) : QObject(watched), watched_(watched) {
  watched->installEventFilter(this);
}

bool FocusReasonTracker::showsKeyboardRing() const {
  return watched_->hasFocus() && mode_ != FocusHighlightMode::pointer;
}

bool FocusReasonTracker::eventFilter(QObject* watched, QEvent* event) {
  if (watched != watched_) return QObject::eventFilter(watched, event);
  std::optional<FocusHighlightMode> mode;
  switch (event->type()) {
    case QEvent::FocusIn: mode = highlightModeFor(static_cast<QFocusEvent*>(event)->reason()); break;
    case QEvent::MouseButtonPress: mode = FocusHighlightMode::pointer; break;
    case QEvent::KeyPress: mode = FocusHighlightMode::keyboard; break;
    default: break;
  }
  // An unset mode differs from keyboard, so a first focus by Tab emits modeChanged although
  // showsKeyboardRing() already treats unset like keyboard. A repeat of the same mode emits
  // nothing.
  if (mode && *mode != mode_) {
    mode_ = *mode;
    Q_EMIT modeChanged(mode_);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qv
