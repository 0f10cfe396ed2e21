/*
 * Supplies the text styles of dialogs and a label that keeps its full text apart from the cut text
 * it shows. A resize, a font change and new text each lead to refresh, which cuts from the full
 * text again, so a label that grows shows more.
 */
#include "ui/dialog_text.h"

#include <QEvent>

namespace qv {
namespace {

QColor muted(const ColorScheme& scheme) {
  return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
}

}  // namespace

TextStyle dialogBodyStyle(const ColorScheme& scheme) { return TextStyle{.size = 13, .color = muted(scheme)}; }

TextStyle dialogEmphasisStyle(const ColorScheme& scheme) {
  return TextStyle{.size = 13, .weight = 600, .color = scheme.onSurface};
}

TextStyle dialogCaptionStyle(const ColorScheme& scheme) { return TextStyle{.size = 12, .color = muted(scheme)}; }

DialogElidedLabel::DialogElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
  setTextFormat(Qt::PlainText);
  setAccessibleName(full_);
  refresh();
}

void DialogElidedLabel::setFullText(QString text) {
  full_ = std::move(text);
  setAccessibleName(full_);
  updateGeometry();
  refresh();
}

QSize DialogElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  // The extra 1 is slack against rounding. Text 100 wide with side margins of 8 asks for 117.
  return {fontMetrics().horizontalAdvance(full_) + 1 + m.left() + m.right(), QLabel::sizeHint().height()};
}

void DialogElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  refresh();
}

void DialogElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) refresh();
}

void DialogElidedLabel::refresh() {
  const QMargins m = contentsMargins();
  // Margins wider than the label would give a negative width, hence the floor at 0.
  setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width() - m.left() - m.right())));
}

}  // namespace qv
