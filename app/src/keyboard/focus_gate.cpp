#include "keyboard/focus_gate.h"

#include <QWidget>

namespace qv {

void requestFocus(QWidget* widget) {
  if (widget) widget->setFocus(Qt::OtherFocusReason);
}

}  // namespace qv
