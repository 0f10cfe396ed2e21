#pragma once

// The small marks of the band detail pane's status line and switch button,
// drawn from path data on a 24 grid: stroked outlines, the filled cloud of
// a failed sync excepted.
//
// Thread: the UI thread.

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace qv {

enum class DetailGlyph { cloud, cloudOff, cloudOffFilled, phone, personOff, deleteOutlined, deleteForever, login };

// The glyph at `size` in `color`, for `devicePixelRatio`.
QPixmap detailGlyphPixmap(DetailGlyph glyph, qreal size, const QColor& color, qreal devicePixelRatio);
QIcon detailGlyphIcon(DetailGlyph glyph, qreal size, const QColor& color, qreal devicePixelRatio);

// One glyph in a fixed square; it takes no pointer events.
class DetailGlyphView : public QWidget {
  Q_OBJECT
 public:
  DetailGlyphView(DetailGlyph glyph, qreal size, QColor color, QWidget* parent = nullptr);

  DetailGlyph glyph() const { return glyph_; }
  const QColor& color() const { return color_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DetailGlyph glyph_;
  qreal size_;
  QColor color_;
};

}  // namespace qv
