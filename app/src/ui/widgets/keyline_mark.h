#pragma once

// The frame of the small painted marks: a square of a given side in which
// the drawing fills a centred box of a set height fraction ("keyline") and
// aspect, so that marks of different shapes look equally large side by side.
//
// Thread: the UI thread.

#include <QSizeF>
#include <QWidget>
#include <functional>

namespace qv {

// Draws a mark into its drawing box; the painter's origin is the box's
// top-left corner.
using KeylinePainter = std::function<void(QPainter& painter, const QSizeF& box)>;

class KeylineMark final : public QWidget {
 public:
  KeylineMark(qreal size, qreal keyline, qreal aspect, KeylinePainter painter, QWidget* parent = nullptr);

  // The drawing box inside the square, centred.
  QRectF drawingBox() const;
  // A new painter; the mark repaints only when `repaint` says the drawing
  // differs from the last one.
  void setPainter(KeylinePainter painter, bool repaint = true);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal size_;
  qreal keyline_;
  qreal aspect_;
  KeylinePainter painter_;
};

}  // namespace qv

namespace qv {

// A "V" stroke (round caps and joins, 10/3 wide) pointing down, or up when
// flipped, in the icon colour where it sits (else on-surface), on a keyline
// of 0.5 with an aspect of 5/3.
class ChevronMark final : public QWidget {
 public:
  explicit ChevronMark(qreal size, bool flipped = false, QWidget* parent = nullptr);

  bool flipped() const { return flipped_; }
  void setFlipped(bool flipped);
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;

 private:
  KeylineMark* frame_ = nullptr;
  bool flipped_;
};

}  // namespace qv
