#pragma once

// The two building blocks of the tag views' lines: a one-line text that
// reports its baseline, and a row that sets its items on one baseline.
//
// Thread: the UI thread.

#include "ui/tag_dot.h"
#include "ui/theme/text_styles.h"

#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

// The colour of a BaselineText whose style has none.
enum class TextTone { onSurface, onSurfaceVariant };

// `text` as plain text on one line in `style` over the default text style at
// the text scale (metaTextFont), drawn from the top; with a width it is cut
// with an ellipsis to that width. Drawn in the style's colour, else in `tone`
// of the theme. Its baseline is the font's ascent.
class BaselineText : public QWidget, public BaselineReporting {
  Q_OBJECT
 public:
  BaselineText(QString text, TextStyle style, std::optional<qreal> width = std::nullopt,
               TextTone tone = TextTone::onSurface, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  // The text as drawn, after cutting.
  QString shownText() const;
  QFont textFont() const;
  qreal baseline() const override;
  qreal measuredBaseline() const override { return baseline(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  qreal boxWidth() const;

  QString text_;
  TextStyle style_;
  std::optional<qreal> width_;
  TextTone tone_;
  // The cut text and the font it was cut in: a tile's tag names paint at
  // every frame, and cutting measured the text each time.
  mutable std::optional<std::pair<QFont, QString>> shown_;
};

// Items placed left to right at their size hints, each after its gap, with
// their baselines on one line (baselineOf). The content is laid out over
// the row's width, or over a layout width given to it, packed to the start
// or to the end and anchored at the left; what passes the row's width is
// clipped. Reports the common baseline.
class BaselineRow : public QWidget, public BaselineReporting {
  Q_OBJECT
 public:
  explicit BaselineRow(QWidget* parent = nullptr);

  // Takes `item` (owned from then on).
  void addItem(QWidget* item, qreal gapBefore = 0);
  const std::vector<QWidget*>& items() const { return items_; }
  void setAlignEnd(bool alignEnd);
  void setLayoutWidth(std::optional<qreal> width);
  // The items' widths and gaps.
  qreal contentWidth() const;

  qreal baseline() const override;
  qreal measuredBaseline() const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void place();

  std::vector<QWidget*> items_;
  std::vector<qreal> gaps_;
  bool alignEnd_ = false;
  std::optional<qreal> layoutWidth_;
};

}  // namespace qv
