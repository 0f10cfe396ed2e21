/*
 * Finds the text baseline of a widget and implements the dot and the wrapper that gives a child a
 * chosen baseline. Containers ask through the two free functions, so widgets that report a
 * baseline and ordinary ones can share a line.
 */
#include "ui/tag_dot.h"

#include "ui/theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

// The cast goes sideways from QWidget to an unrelated base, which only dynamic_cast can do. `view`
// must not be null.
qreal baselineOf(const QWidget* view) {
  if (const auto* reporting = dynamic_cast<const BaselineReporting*>(view)) return reporting->baseline();
  return QFontMetricsF(view->font()).ascent();
}

qreal measuredBaselineOf(const QWidget* view) {
  if (const auto* reporting = dynamic_cast<const BaselineReporting*>(view)) return reporting->measuredBaseline();
  return QFontMetricsF(view->font()).ascent();
}

TagDot::TagDot(int index, qreal diameter, QWidget* parent) : QWidget(parent), index_(index), diameter_(diameter) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Rounds up so that the circle fits: a diameter of 8.5 gives a side of 9, and paintEvent centres
// it with 0.25 to spare on each side.
QSize TagDot::sizeHint() const {
  const int side = static_cast<int>(std::ceil(diameter_));
  return {side, side};
}

void TagDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(TagPalette::of(themeForPainting(this)).color(index_));
  painter.drawEllipse(QRectF((width() - diameter_) / 2, (height() - diameter_) / 2, diameter_, diameter_));
}

TagDotBaseline::TagDotBaseline(qreal baseline, QWidget* child, QWidget* parent)
    : QWidget(parent), baseline_(baseline), child_(child) {
  child_->setParent(this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(sizeHint());
}

// The size hint stays the same; updateGeometry is what prompts the parent to place this box again.
void TagDotBaseline::setBaseline(qreal baseline) {
  if (baseline == baseline_) return;
  baseline_ = baseline;
  updateGeometry();
}

QSize TagDotBaseline::sizeHint() const { return child_->sizeHint(); }

void TagDotBaseline::resizeEvent(QResizeEvent*) { child_->setGeometry(rect()); }

}  // namespace qv
