#pragma once

// A block of tablature: fixed-width text lines in one shaded, rounded box,
// never wrapped. When the box is narrower than the tab the text is scaled
// down (never below 55 %), and what still does not fit pans sideways by
// dragging, with the hidden edges faded out. Staff characters are dimmed.
//
// Thread: the UI thread.

#include "ui/chart/chart_row_item.h"
#include "ui/chart/chart_text_style.h"

#include <QColor>
#include <QLinearGradient>
#include <QObject>
#include <QStringList>
#include <QTextLayout>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

// One run of a tab text: staff characters ("-", "|", "=") carry a dimmed
// colour, every other run (newlines included) none of its own.
struct TabInkRun {
  QString text;
  std::optional<QColor> color;
  bool operator==(const TabInkRun&) const = default;
};

// The text cut into maximal runs of staff characters and of others, the
// staff runs in `color` at alpha 0.45.
std::vector<TabInkRun> tabInkSpan(const QString& text, const QColor& color);

// The heading of a tab section: the label trimmed and in upper case; "TAB"
// when it is absent or blank.
QString tabHeadingText(const std::optional<QString>& label);

// The horizontal pan of one block, in scaled pixels: 0 … max.
class TabPan final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  qreal offset() const { return offset_; }
  qreal max() const { return max_; }
  // Written by layout: pulls the offset down silently; when the value
  // crosses 0 either way, listeners hear of it after the frame, unless the
  // pan was disposed by then.
  void setMax(qreal max);
  // Moves the content by a drag of `dx` (positive to the right): the offset
  // becomes offset − dx, clamped; notifies when it changed.
  void panBy(qreal dx);
  // A mask over `rect`: transparent at an edge where content is hidden,
  // with a 16-pixel fade (at most half the width each side).
  QLinearGradient fadeShader(const QRectF& rect) const;
  void dispose() { disposed_ = true; }

 Q_SIGNALS:
  void changed();

 private:
  qreal offset_ = 0;
  qreal max_ = 0;
  bool disposed_ = false;
};

// What a tab block keeps while the chart is rebuilt around it: its pan and
// the ink runs of the last text and colour it was given.
class TabBlockState final {
 public:
  TabBlockState();
  ~TabBlockState();
  TabBlockState(const TabBlockState&) = delete;
  TabBlockState& operator=(const TabBlockState&) = delete;

  TabPan& pan() const { return *pan_; }
  // The kept runs when `text` and `color` are the ones they were built
  // from; otherwise new runs, kept in their place.
  const std::vector<TabInkRun>& inkFor(const QString& text, const QColor& color);
  // How many times the ink runs were built.
  int inkBuilds() const { return inkBuilds_; }

  // The block's shaped text, kept so that a rebuild of the chart (a
  // transposition, a highlight) does not shape an unchanged tab again.
  struct Shaped {
    std::shared_ptr<const QTextLayout> layout;
    QSizeF size;
  };
  // The kept shaping when it was made of `text` in `color` at `fontSize`.
  const Shaped* shapedFor(const QString& text, const QColor& color, qreal fontSize) const;
  void keepShaped(const QString& text, const QColor& color, qreal fontSize, Shaped shaped);

 private:
  std::unique_ptr<TabPan> pan_;
  QString inkText_;
  std::optional<QColor> inkColor_;
  std::vector<TabInkRun> ink_;
  int inkBuilds_ = 0;
  QString shapedText_;
  QColor shapedColor_;
  qreal shapedSize_ = 0;
  std::optional<Shaped> shaped_;
};

// The states of one chart's tab blocks, by the row each block stands in: a
// rebuild with a tab block at the same row hands it the same state, so a
// pan survives a new theme, a highlight or a transposition.
class TabBlockStates final {
 public:
  // The state of the block of `lines` at `row`. When it holds no shaping of
  // them in `color` at `fontSize` and another block of the chart does (a
  // riff played again), it takes that one: a tab is shaped once a chart.
  std::shared_ptr<TabBlockState> at(size_t row, const QStringList& lines, const QColor& color, qreal fontSize);
  // Disposes the states of rows that hold no tab block any more.
  void keepOnly(const std::vector<size_t>& rows);

 private:
  std::map<size_t, std::shared_ptr<TabBlockState>> states_;
};

class TabBlock final : public ChartRowItem {
 public:
  static constexpr qreal kMinScale = 0.55;

  TabBlock(QStringList lines, qreal fontSize, QColor color,
           std::shared_ptr<TabBlockState> state = std::make_shared<TabBlockState>());
  ~TabBlock() override;

  // The style tab text is drawn in: the monospaced family and its
  // fallbacks, one font size per line.
  static ChartTextStyle textStyle(qreal fontSize, const QColor& color);
  // The text a block shapes: its lines, one per line.
  static QString joinedText(const QStringList& lines) { return lines.join(u'\n'); }

  TabPan& pan() const { return state_->pan(); }
  const TabBlockState& state() const { return *state_; }
  // The scale of the last layout.
  qreal scale() const { return scale_; }
  // Whether the block shows its pannable form (fade and drag surface); it
  // follows the pan's overflow one frame later.
  bool pannable() const { return pannable_; }
  // How many times the text layout was built.
  int textBuilds() const { return textBuilds_; }

  QSizeF drySize(const ChartHeaderConstraints& constraints) const override;
  qreal maxIntrinsicWidth() const override;
  QSizeF layout(const ChartHeaderConstraints& constraints) override;
  void paint(QPainter& painter) const override;
  bool hitTest(const QPointF& point) const override;
  void pointerPress(const QPointF& point) override;
  void pointerMove(const QPointF& point) override;
  void pointerRelease(const QPointF& point) override;
  bool takesHorizontalDragAt(const QPointF& point) const override;
  QList<ChartAccessibleElement> accessibleElements() const override;

 private:
  enum class Drag { none, deciding, horizontal, vertical };
  struct Fit {
    qreal scale;
    QSizeF box;   // the shaded box
    QSizeF text;  // the scaled text area inside the padding
  };
  Fit fitFor(qreal maxWidth) const;
  void buildText();
  void paintText(QPainter& painter) const;

  QStringList lines_;
  qreal fontSize_;
  QColor color_;
  QString joined_;
  std::shared_ptr<const QTextLayout> text_;
  QSizeF textSize_;  // unscaled
  int textBuilds_ = 0;
  std::shared_ptr<TabBlockState> state_;
  QMetaObject::Connection panChanged_;
  qreal scale_ = 1;
  QSizeF fitText_;
  bool pannable_ = false;
  Drag drag_ = Drag::none;
  QPointF dragStart_;
  QPointF dragLast_;
};

}  // namespace qv
