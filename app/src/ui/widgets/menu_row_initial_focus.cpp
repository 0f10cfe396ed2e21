/*
 * Waits for the first frame of a wrapped menu row and then hands the focus to an ancestor that
 * accepts it.
 */
#include "ui/widgets/menu_row_initial_focus.h"

#include "ui/foundation/after_first_frame.h"

#include <QVBoxLayout>

namespace qv {

MenuRowInitialFocus::MenuRowInitialFocus(QWidget* content, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  afterFirstFrame(this, [this] { focusItem(); });
}

// The walk starts at the parent, so neither this wrapper nor its content is a candidate; with no
// focusable ancestor the focus stays where it is.
void MenuRowInitialFocus::focusItem() {
  if (!isVisible()) return;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (w->focusPolicy() != Qt::NoFocus) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

}  // namespace qv
