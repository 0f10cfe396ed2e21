/*
 * Creates a word-wrapping label whose format is fixed to plain before any text arrives.
 */
#include "ui/foundation/plain_text.h"

#include <QLabel>

namespace qv {

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  return label;
}

}  // namespace qv
