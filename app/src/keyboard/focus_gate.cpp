/*
 * Lets a widget carry a callback that can decline the keyboard focus, and asks those callbacks
 * from the target up through its parents before moving it. Setting a gate again swaps the callback
 * in the existing object.
 */
#include "keyboard/focus_gate.h"

#include "core/attached.h"

#include <QWidget>

namespace qv {

FocusGate::FocusGate(QWidget* host, Answer answer) : QObject(host), AttachedMark(this), answer_(std::move(answer)) {}

void FocusGate::set(QWidget* host, Answer answer) {
  if (!host) return;
  if (auto* existing = attachedTo<FocusGate>(host)) {
    existing->answer_ = std::move(answer);
    return;
  }
  new FocusGate(host, std::move(answer));
}

bool canRequestFocus(const QWidget* widget) {
  if (!widget) return false;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const auto* gate = attachedTo<FocusGate>(w);
    // A gate whose callback is empty lets the focus through.
    if (gate && gate->answer_ && !gate->answer_()) return false;
  }
  return true;
}

bool requestFocus(QWidget* widget) {
  if (!canRequestFocus(widget)) return false;
  widget->setFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace qv
