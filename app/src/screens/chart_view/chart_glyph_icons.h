#pragma once

// The capo and transpose glyphs of the chart view's menu rows: four strings
// with a capo clamped across them, and a note beside a sharp. Drawn on a
// 24-unit grid scaled to the size asked for, in the colour asked for.
//
// Thread: the UI thread.

#include <QColor>
#include <QWidget>

class QPainter;

namespace qv {

class CapoIconPainter {
 public:
  explicit CapoIconPainter(QColor color) : color_(color) {}
  void paint(QPainter& painter, qreal size) const;
  // Only a new colour draws anything new.
  bool shouldRepaint(const CapoIconPainter& previous) const { return previous.color_ != color_; }
  const QColor& color() const { return color_; }

 private:
  QColor color_;
};

class TransposeIconPainter {
 public:
  explicit TransposeIconPainter(QColor color) : color_(color) {}
  void paint(QPainter& painter, qreal size) const;
  bool shouldRepaint(const TransposeIconPainter& previous) const { return previous.color_ != color_; }
  const QColor& color() const { return color_; }

 private:
  QColor color_;
};

// A square glyph of `size` logical pixels; a new colour repaints it only
// when it differs.
template <class Painter>
class ChartGlyphIcon final : public QWidget {
 public:
  ChartGlyphIcon(qreal size, QColor color, QWidget* parent = nullptr);
  void setColor(QColor color);
  const Painter& painter() const { return painter_; }
  int repaints() const { return repaints_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal size_;
  Painter painter_;
  int repaints_ = 0;
};

using CapoIcon = ChartGlyphIcon<CapoIconPainter>;
using TransposeIcon = ChartGlyphIcon<TransposeIconPainter>;

extern template class ChartGlyphIcon<CapoIconPainter>;
extern template class ChartGlyphIcon<TransposeIconPainter>;

}  // namespace qv
