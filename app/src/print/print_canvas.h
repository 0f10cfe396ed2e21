#pragma once

// What a sheet page draws on: absolute placement in points from the page's
// top left corner. The PDF writer implements it; tests record what is drawn.

#include "print/print_text.h"

#include <QPointF>
#include <QRectF>

namespace qv {

class PrintCanvas {
 public:
  virtual ~PrintCanvas() = default;

  virtual void fillRect(const QRectF& rect, const PrintColor& color) = 0;
  virtual void strokeRect(const QRectF& rect, const PrintColor& color, double lineWidth) = 0;
  virtual void fillRoundedRect(const QRectF& rect, double radius, const PrintColor& color) = 0;
  virtual void strokeRoundedRect(const QRectF& rect, double radius, const PrintColor& color, double lineWidth) = 0;
  virtual void fillCircle(const QPointF& centre, double radius, const PrintColor& color) = 0;
  virtual void drawLine(const QPointF& from, const QPointF& to, const PrintColor& color, double lineWidth) = 0;
  // Drawing after pushClip() shows only inside `rect` (and inside every
  // clip pushed before it) until the matching popClip().
  virtual void pushClip(const QRectF& rect) = 0;
  virtual void popClip() = 0;
  // `line` from the box's left edge, centred in its height: the baseline at
  // the line's top + its ascent, the line's top at (box height − line
  // height) / 2.
  virtual void drawText(const PrintedLine& line, const QRectF& box) = 0;
};

// Where drawText puts the baseline of `line` in `box`.
inline double printedBaseline(const PrintedLine& line, const QRectF& box) {
  return box.top() + (box.height() - line.height) / 2 + line.ascent;
}

}  // namespace qv
