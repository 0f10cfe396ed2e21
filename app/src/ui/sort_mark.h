#pragma once

// The sort glyph: three left-aligned bars, long, middle and short, on the
// keyline frame (keyline 0.75, aspect 1.2) in the icon colour where it sits
// (else on-surface). The painter is a pure function of the box and colour.
//
// Thread: the UI thread.

#include <QColor>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace qv {

class KeylineMark;

inline constexpr qreal kSortMarkKeyline = 0.75;
inline constexpr qreal kSortMarkAspect = 1.2;

// The bars of an 18 × 15 design box, scaled to `box`.
void paintSortBars(QPainter& painter, const QSizeF& box, const QColor& color);

class SortMark final : public QWidget {
  Q_OBJECT
 public:
  explicit SortMark(qreal size, QWidget* parent = nullptr);

  KeylineMark* frame() const { return frame_; }
  // The colour of the last paint's painter.
  QColor paintedColor() const { return color_; }
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;

 private:
  // A new painter, drawn only when the colour differs.
  void follow();

  KeylineMark* frame_;
  QColor color_;
};

}  // namespace qv
