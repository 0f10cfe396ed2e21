#pragma once

#include <QWidget>

namespace qv {

// Takes a child out of view and deletes it on a later turn: a button may
// be inside its own click when the view that holds it is rebuilt.
inline void retireWidget(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

}  // namespace qv
