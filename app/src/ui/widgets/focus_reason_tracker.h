#pragma once

// Whether a view's keyboard focus came from the keyboard or the pointer,
// read from the reason of its focus-in events: a focus ring shows for the
// one and not for the other.
//
// Thread: the UI thread.

#include <QObject>
#include <optional>

class QWidget;

namespace qv {

// How the last focus of the watched view arrived. Unset until its first
// focus-in; an unset mode counts as keyboard.
enum class FocusHighlightMode { unset, keyboard, pointer };

// Tab, Backtab, Shortcut and Other count as keyboard, Mouse as pointer; the
// other reasons (window activation, popups, the menu bar) say nothing about
// the input device.
std::optional<FocusHighlightMode> highlightModeFor(Qt::FocusReason reason);

// Watches the focus-in events of one view (an event filter on it, owned by
// it) and keeps the mode of the last one whose reason tells the device. A
// pointer press on the view, or a key pressed while it has the focus, also
// tells it: a view tabbed to and then clicked shows no ring, one clicked
// and then driven by keys shows it.
class FocusReasonTracker : public QObject {
  Q_OBJECT
 public:
  explicit FocusReasonTracker(QWidget* watched);

  FocusHighlightMode mode() const { return mode_; }
  // The watched view has the focus and the mode is not pointer.
  bool showsKeyboardRing() const;

 Q_SIGNALS:
  // The mode changed (emitted before the view repaints for its focus-in).
  void modeChanged(FocusHighlightMode mode);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* watched_;
  FocusHighlightMode mode_ = FocusHighlightMode::unset;
};

}  // namespace qv
