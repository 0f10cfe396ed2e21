#pragma once

#include "core/attached.h"

#include <QObject>
#include <functional>

class QWidget;

namespace qv {

// A widget's say over the keyboard focus moving to it or into it: a screen
// covered by another route declines, so nothing inside it takes the focus
// until it is the current route again. Attached to the widget (owned by
// it); Qt cannot veto setFocus, so only moves made through requestFocus ask.
//
// Thread: the UI thread.
class FocusGate : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  // Asked whenever the focus is about to move to `host` or a descendant;
  // false declines. It may remember where the focus was (a covered screen
  // does).
  using Answer = std::function<bool()>;

  // Attaches `answer` to `host`, replacing the gate it had.
  static void set(QWidget* host, Answer answer);

 private:
  FocusGate(QWidget* host, Answer answer);
  friend bool canRequestFocus(const QWidget* widget);

  Answer answer_;
};

// Whether every gate on `widget` and its ancestors lets the focus in (the
// walk stops at the first that declines); true without gates, false for
// null.
bool canRequestFocus(const QWidget* widget);

// Moves the keyboard focus to `widget`, as every view that moves the focus
// does, unless a gate on it or an ancestor declines. Answers whether the
// focus was asked for. Null does nothing.
bool requestFocus(QWidget* widget);

}  // namespace qv
