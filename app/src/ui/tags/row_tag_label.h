#pragma once

// The bordered label of one tag in a list row: the tag's dot (none for the
// neutral grey 9) and its name, with the point a quarter of the font size
// above the name's baseline on the label's vertical centre. A row shows
// many of them, so a label is no view of its own: the row's tag strip
// (OrderedRowTags) lays it out and paints it.
//
// Thread: the UI thread.

#include "ui/tags/meta_text_width.h"
#include "ui/theme/text_styles.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class QWidget;

namespace qv {

// 1 px border in on-surface at 18 %, radius 4, padding 5 left and right and
// 2 above and below. Inside, the dot (8 px, when the colour is not 9), 4 px
// and the name on one line, set on one baseline; that line is placed so
// that its baseline lies at half the inner height plus the scaled font size
// over 4. The name is plain text.
class RowTagLabel {
 public:
  RowTagLabel(QString name, int color, TextStyle style);

  const QString& name() const { return name_; }
  int color() const { return color_; }
  bool hasDot() const;

  // Where the parts go, from the label's top left.
  struct Geometry {
    QSize size;
    // Where the dot and the name may draw: the padded inside, less what the
    // baseline placement pushed past it.
    QRect clip;
    // Empty without a dot.
    QRect dot;
    // The name, drawn from its top and cut at its right.
    QRect nameBox;
    // The name's baseline.
    qreal baseline = 0;
  };
  // What the labels of one style share in a context: its font and text
  // scale (the context depends on it from then on) and the line's metrics.
  struct Metrics {
    Metrics(QWidget* context, const TextStyle& style);
    MetaTextContext measures;
    qreal ascent;
    int nameHeight;
  };
  // Laid out in the font and text scale of `context`; `metrics` taken for
  // this label's style.
  Geometry layout(QWidget* context) const;
  Geometry layout(const Metrics& metrics) const;
  // Paints the label laid out as `geometry` with its top left at `origin`,
  // in the theme and font of `context`.
  void paint(QPainter& painter, QPoint origin, const Geometry& geometry, QWidget* context) const;

 private:
  QString name_;
  int color_;
  TextStyle style_;
};

}  // namespace qv
