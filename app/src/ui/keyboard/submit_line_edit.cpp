/*
 * Sorts Enter from other typing in a line edit: plain Enter is accepted before the callback runs,
 * so it does not also reach the dialog, while Ctrl with Enter is ignored so that it bubbles up.
 */
#include "ui/keyboard/submit_line_edit.h"

#include "keyboard/action.h"

#include <QKeyEvent>

namespace qv {

SubmitLineEdit::SubmitLineEdit(QString what, std::function<void()> onSubmit, QWidget* parent)
    : QLineEdit(parent), what_(std::move(what)), onSubmit_(std::move(onSubmit)) {}

void SubmitLineEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (event->modifiers() & Qt::ControlModifier) {
    event->ignore();
    return;
  }
  event->accept();
  runGuarded(what_, onSubmit_);
}

}  // namespace qv
