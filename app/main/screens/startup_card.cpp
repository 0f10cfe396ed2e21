/*
 * Builds the centred card of a start-up screen and the labels for it; callers add their rows to
 * the returned column.
 */
#include "main/screens/startup_card.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace qv {

QVBoxLayout* startupCard(QWidget* screen) {
  auto* outer = new QVBoxLayout(screen);
  outer->setContentsMargins(16, 16, 16, 16);
  auto* card = new QFrame(screen);
  card->setObjectName(QStringLiteral("StartupCard"));
  card->setMaximumWidth(560);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(0);
  column->setAlignment(Qt::AlignTop);
  outer->addWidget(card, 0, Qt::AlignCenter);
  return column;
}

QLabel* plainLabel(const QString& text, const QString& name) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  // Keeps Qt from reading markup into the text, such as angle brackets in a path.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace qv
