#pragma once

// The canvas item of every render row: headings, chord/lyric pair lines,
// inline and chords-only lines, grids, tab blocks, the three comment styles,
// blank lines and folded-run markers; each drawn at exactly the size the
// render rows measure. `decorate` adds the pair gap, the highlight and the
// long-press / secondary-click interaction.
//
// Thread: the UI thread. Items are owned by the canvas they sit on; the
// callbacks they hold are the host's and are called only while the item
// lives.

#include "chordpro/chart_model.h"
#include "keyboard/one_shot_timers.h"
#include "ui/chart/chart_render_rows.h"
#include "ui/chart/chart_row_item.h"
#include "ui/chart/chord_patch.h"
#include "ui/chart/section_heading.h"
#include "ui/chart/tab_block.h"

#include <qcoro/qcorotask.h>
#include <QColor>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

// A highlighted range of chart lines, both ends inclusive.
struct ChartLineRange {
  int start = 0;
  int end = 0;
  bool operator==(const ChartLineRange&) const = default;
  // Whether the range meets lines `first` … `last`.
  bool overlaps(int first, int last) const { return start <= last && end >= first; }
};

// A long press or secondary click on a line: its line, chart line index and
// the global pointer position. The task is run detached; its failure is
// logged.
using ChartLineInteract = std::function<QCoro::Task<>(LinePtr line, int lineIndex, QPointF globalPosition)>;
// The same on a section heading, with the section index.
using ChartSectionInteract = std::function<QCoro::Task<>(int sectionIndex, QPointF globalPosition)>;
// What an interactive row calls, with the global pointer position.
using ChartInteraction = std::function<void(QPointF globalPosition)>;

// The hold time of a touch long press: the platform's press-and-hold
// interval.
std::chrono::milliseconds chartLongPressInterval();

// `child` made interactive: without `onInteract` the child itself;
// otherwise an item taking the full width offered, the child at its left and
// vertically centred, that takes presses across its whole box. A touch long
// press calls `onInteract` once when the hold time is reached (a move beyond
// 18 or a release first cancels it); a right click calls it at its release.
// Left clicks and taps never do. `timers` must outlive the item.
std::unique_ptr<ChartRowItem> chartInteractive(std::unique_ptr<ChartRowItem> child, ChartInteraction onInteract,
                                               OneShotTimers& timers = systemTimers());

// Everything the row views of one build draw with (the chart view's
// resolved values).
struct ChartRowLook {
  ChartTextStyles styles;  // with their colours
  ChartChordDisplay display;
  QColor lyricColor;
  QColor commentColor;
  QColor surface;
  QColor primary;  // the highlight
  QColor headingColor;
  bool sectionColours = false;
  SectionHeadingColours headingColours;
  std::optional<ChordPatch> abovePatch;  // none when shading is off
  ChordPatch inlinePatch;
  ChordShading shading = ChordShading::soft;
};

// The row views of one build: `buildRow` makes the item of each row. The
// host's tasks run detached with `owner` (the chart view) as their owner;
// a row that calls after the owner is gone starts nothing. Tab blocks take
// their state from `tabStates` by row when it is given, so it outlives the
// build. Plain texts take their shapings from `shapings` when it is given.
class ChartRowViews {
 public:
  ChartRowViews(const ChartRowMeasures& measures, ChartRowLook look, ChartLineInteract onLineInteract,
                ChartSectionInteract onSectionInteract, std::optional<ChartLineRange> highlighted, QObject* owner,
                OneShotTimers& timers = systemTimers(), TabBlockStates* tabStates = nullptr,
                ChartShapingCache* shapings = nullptr);

  // The item of row `index` (a heading comes wrapped in its ChartHeaderGap).
  std::unique_ptr<ChartRowItem> buildRow(size_t index);
  const ChartRowLook& look() const { return look_; }

 private:
  std::unique_ptr<ChartRowItem> headingRow(const detail::HeaderRow& row);
  std::unique_ptr<ChartRowItem> lineContent(const detail::LineRow& row);
  ChartInteraction lineInteraction(LinePtr line, int lineIndex) const;
  std::unique_ptr<ChordPatchText> plainText(const QString& text, const ChartTextStyle& style) const;

  const ChartRowMeasures& measures_;
  ChartRowLook look_;
  ChartLineInteract onLineInteract_;
  ChartSectionInteract onSectionInteract_;
  std::optional<ChartLineRange> highlighted_;
  QObject* owner_;
  OneShotTimers& timers_;
  TabBlockStates* tabStates_;
  ChartShapingCache* shapings_;
};

namespace detail {

// A chord/lyric pair line: one cell per segment, wrapped in runs that align
// at their bottoms, no spacing between cells.
class ChordLyricCells final : public ChartRowItem {
 public:
  struct Cell {
    std::unique_ptr<ChordPatchText> chord;
    std::unique_ptr<ChordPatchText> lyric;
    qreal width = 0;  // the pair cell width
  };
  explicit ChordLyricCells(std::vector<Cell> cells);
  ~ChordLyricCells() override;

  // The left of each cell and its run's top, from the last layout.
  const std::vector<QPointF>& cellOrigins() const { return origins_; }
  const std::vector<Cell>& cells() const { return cells_; }

  QSizeF drySize(const ChartHeaderConstraints& constraints) const override;
  qreal maxIntrinsicWidth() const override { return naturalWidth_; }
  QSizeF layout(const ChartHeaderConstraints& constraints) override;
  void paint(QPainter& painter) const override;
  QList<ChartAccessibleElement> accessibleElements() const override;

 private:
  QSizeF arrange(qreal maxWidth, std::vector<QPointF>* origins) const;
  std::vector<Cell> cells_;
  qreal naturalWidth_ = 0;
  std::vector<QPointF> origins_;
};

// The view of one chord/lyric segment (Cell of ChordLyricCells), its texts
// measured through `metrics` and shaped through `shapings` when given.
ChordLyricCells::Cell chordLyricCell(const ChartChordDisplay& display, const std::optional<ChordPatch>& patch,
                                     const ChartTextStyle& chordCellStyle, const ChartTextStyle& pairLyricStyle,
                                     bool nextHasChord, qreal spaceWidth, const ChordSegment& segment,
                                     ChartTextMetrics& metrics, ChartShapingCache* shapings = nullptr);

// A plain or italic comment: the text indented by commentStripeInset, with
// a bar max(0.18 f, 4) wide at the left from 0.15 h below the text top to
// 0.15 h above its bottom.
class CommentStripe final : public ChartRowItem {
 public:
  CommentStripe(QColor color, qreal fontSize, qreal lineHeight, std::unique_ptr<ChartRowItem> child);
  ~CommentStripe() override;
  // The bar in item coordinates, from the last layout.
  QRectF stripeRect() const;

  QSizeF drySize(const ChartHeaderConstraints& constraints) const override;
  qreal maxIntrinsicWidth() const override;
  QSizeF layout(const ChartHeaderConstraints& constraints) override;
  void paint(QPainter& painter) const override;
  QList<ChartAccessibleElement> accessibleElements() const override;

 private:
  QColor color_;
  qreal fontSize_;
  qreal lineHeight_;
  std::unique_ptr<ChartRowItem> child_;
};

// A boxed comment: padding 8 left and right, 4 top and bottom, inside a
// 2-wide border.
class CommentBox final : public ChartRowItem {
 public:
  static constexpr qreal kPadX = 8;
  static constexpr qreal kPadY = 4;
  static constexpr qreal kBorder = 2;
  CommentBox(QColor color, std::unique_ptr<ChartRowItem> child);
  ~CommentBox() override;

  QSizeF drySize(const ChartHeaderConstraints& constraints) const override;
  qreal maxIntrinsicWidth() const override;
  QSizeF layout(const ChartHeaderConstraints& constraints) override;
  void paint(QPainter& painter) const override;
  QList<ChartAccessibleElement> accessibleElements() const override;

 private:
  QColor color_;
  std::unique_ptr<ChartRowItem> child_;
};

// An empty box of a fixed height (blank lines: 12).
class BlankRow final : public ChartRowItem {
 public:
  explicit BlankRow(qreal height) : height_(height) {}
  QSizeF drySize(const ChartHeaderConstraints& constraints) const override;
  qreal maxIntrinsicWidth() const override { return 0; }
  QSizeF layout(const ChartHeaderConstraints& constraints) override;
  void paint(QPainter&) const override {}

 private:
  qreal height_;
};

// A row's content below its pair gap, on the highlight when highlighted.
class DecoratedRow final : public ChartRowItem {
 public:
  static constexpr qreal kHighlightBorder = 3;
  static constexpr qreal kHighlightAlpha = 0.22;
  DecoratedRow(std::unique_ptr<ChartRowItem> content, qreal pairGap, std::optional<QColor> highlight);
  ~DecoratedRow() override;

  ChartRowItem& content() const { return *content_; }
  bool highlighted() const { return highlight_.has_value(); }
  qreal pairGap() const { return pairGap_; }

  QSizeF drySize(const ChartHeaderConstraints& constraints) const override;
  qreal maxIntrinsicWidth() const override;
  QSizeF layout(const ChartHeaderConstraints& constraints) override;
  void paint(QPainter& painter) const override;
  bool hitTest(const QPointF& point) const override;
  void pointerPress(const QPointF& point) override;
  void pointerMove(const QPointF& point) override;
  void pointerRelease(const QPointF& point) override;
  void pointerCancel() override { content_->pointerCancel(); }
  bool takesHorizontalDragAt(const QPointF& point) const override;
  QList<ChartAccessibleElement> accessibleElements() const override;
  void setHost(ChartItemHost* host) override;

 private:
  std::unique_ptr<ChartRowItem> content_;
  qreal pairGap_;
  std::optional<QColor> highlight_;
};

}  // namespace detail

}  // namespace qv
