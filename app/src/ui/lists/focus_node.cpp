/*
 * Watches the application-wide focus change and signals only when the focus enters or leaves the
 * bound wrapper's subtree; follow() compares with the last known state, so moves between
 * descendants emit nothing.
 */
#include "ui/lists/focus_node.h"

#include "keyboard/focus_gate.h"

#include <QApplication>

namespace qv {

FocusNode::FocusNode(QObject* parent) : QObject(parent) {
  connect(qApp, &QApplication::focusChanged, this, &FocusNode::follow);
}

void FocusNode::bind(QWidget* wrapper) {
  wrapper_ = wrapper;
  follow();
}

void FocusNode::requestFocus() {
  if (wrapper_) qv::requestFocus(wrapper_);
}

bool FocusNode::hasFocus() const {
  const QWidget* focus = QApplication::focusWidget();
  return wrapper_ && focus && (focus == wrapper_ || wrapper_->isAncestorOf(focus));
}

void FocusNode::follow() {
  const bool now = hasFocus();
  if (now == focused_) return;
  focused_ = now;
  Q_EMIT focusChanged(now);
}

}  // namespace qv
