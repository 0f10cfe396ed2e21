#pragma once

// A row of fixed natural width that wraps: offered less width, it grows
// taller by the number of lines it then needs. Counts its layouts.

#include "ui/chart/chart_row_item.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qv::test {

class FixedRow final : public ChartRowItem {
 public:
  FixedRow(qreal width, qreal height) : width_(width), height_(height) {}

  QSizeF drySize(const ChartHeaderConstraints& c) const override { return c.constrain(natural(c.maxWidth)); }
  qreal maxIntrinsicWidth() const override { return width_; }
  QSizeF layout(const ChartHeaderConstraints& c) override {
    ++layouts;
    lastConstraints = c;
    setSize(c.constrain(natural(c.maxWidth)));
    return size();
  }
  void paint(QPainter& painter) const override {
    painter.fillRect(QRectF(QPointF(), size()), QColor(0x30, 0x60, 0x90, 0x60));
  }

  int layouts = 0;
  ChartHeaderConstraints lastConstraints;

 private:
  QSizeF natural(qreal maxWidth) const {
    if (!(maxWidth < width_) || maxWidth <= 0) return {width_, height_};
    return {maxWidth, height_ * std::ceil(width_ / maxWidth)};
  }
  qreal width_;
  qreal height_;
};

}  // namespace qv::test
