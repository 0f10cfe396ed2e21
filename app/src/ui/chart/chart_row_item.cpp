/*
 * Supplies the constraint arithmetic and the default behaviour of a chart row. A row that
 * overrides none of the virtual defaults takes no presses or drags, adds no gap and exposes no
 * accessible elements, and its repaint and relayout requests go to the host, or nowhere while it
 * has none.
 */
#include "ui/chart/chart_row_item.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace qv {

bool ChartHeaderConstraints::hasBoundedWidth() const { return std::isfinite(maxWidth); }

QSizeF ChartHeaderConstraints::constrain(const QSizeF& size) const {
  // The upper bound is raised to the minimum because std::clamp is undefined when low exceeds
  // high: minimum 50 with maximum 30 gives 50.
  return {std::clamp(size.width(), minWidth, std::max(minWidth, maxWidth)),
          std::clamp(size.height(), minHeight, std::max(minHeight, maxHeight))};
}

ChartHeaderConstraints ChartHeaderConstraints::loosened() const { return {0, maxWidth, 0, kUnbounded, false}; }

size_t qHash(const ChartHeaderConstraints& c, size_t seed) {
  return qHashMulti(seed, c.minWidth, c.maxWidth, c.minHeight, c.maxHeight, c.atColumnTop);
}

bool ChartRowItem::hitTest(const QPointF&) const { return false; }
void ChartRowItem::pointerPress(const QPointF&) {}
void ChartRowItem::pointerMove(const QPointF&) {}
void ChartRowItem::pointerRelease(const QPointF&) {}
void ChartRowItem::pointerCancel() {}
bool ChartRowItem::takesHorizontalDragAt(const QPointF&) const { return false; }
qreal ChartRowItem::columnTopGap() const { return 0; }
QList<ChartAccessibleElement> ChartRowItem::accessibleElements() const { return {}; }

void ChartRowItem::markNeedsPaint() const {
  if (host_) host_->itemNeedsPaint(*this);
}

void ChartRowItem::markNeedsLayout() const {
  if (host_) host_->itemNeedsLayout(*this);
}

}  // namespace qv
