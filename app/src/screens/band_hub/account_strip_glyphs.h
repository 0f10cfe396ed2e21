#pragma once

// The small stroked glyphs of the account strip and its cards, drawn on a
// 24-unit grid: the backup line's clouds and devices, the guest's person,
// and the link, close and refresh marks of the buttons.
//
// Thread: the UI thread.

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;

namespace qv::detail {

enum class StripGlyph { cloud, cloudDone, cloudOff, devices, person, link, close, refresh };

// Strokes `glyph` into `box` in `color`.
void paintStripGlyph(QPainter& painter, StripGlyph glyph, const QRectF& box, const QColor& color);
QIcon stripGlyphIcon(StripGlyph glyph, int size, const QColor& color, qreal devicePixelRatio);

// One glyph in a square of `size`, in the on-surface-variant colour of the
// theme above it unless a colour is given.
class StripGlyphView : public QWidget {
 public:
  StripGlyphView(StripGlyph glyph, int size, QColor color = QColor(), QWidget* parent = nullptr);
  StripGlyph glyph() const { return glyph_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StripGlyph glyph_;
  QColor color_;
};

}  // namespace qv::detail
