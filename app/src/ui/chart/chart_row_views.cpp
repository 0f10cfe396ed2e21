/*
 * Turns one render row into nested row items that measure, lay out, paint and answer the pointer.
 * buildRow picks the content by row type, puts lines and tab blocks in a DecoratedRow for the pair
 * gap and highlight, and adds an InteractiveRow when there is a callback; a heading gets a gap
 * wrapper instead of the decoration. Wrappers loosen or narrow the constraints for their child and
 * work out their own size from the child's. Layout must come before paint, since painting uses the
 * sizes and origins that layout stored.
 */
#include "ui/chart/chart_row_views.h"

#include "chordpro/chart_rows.h"
#include "core/background_task.h"
#include "keyboard/action.h"
#include "ui/chart/chart_canvas.h"
#include "ui/chart/grid_row.h"
#include "ui/chart/tab_block.h"

#include <QGuiApplication>
#include <QLineF>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kBlankHeight = 12;
// How far a touch may drift from its press point before the hold is dropped.
constexpr qreal kHoldSlop = 18;

// Takes `dx` off a bounded width and stops at 0, so padding wider than the column can't give a
// negative width: 300 less 12 is 288, 8 less 12 is 0. The minimums go too, so the child may be
// smaller than its wrapper.
ChartHeaderConstraints innerOf(const ChartHeaderConstraints& c, qreal dx) {
  ChartHeaderConstraints inner = c.loosened();
  if (std::isfinite(inner.maxWidth)) inner.maxWidth = std::max(inner.maxWidth - dx, qreal(0));
  return inner;
}

std::unique_ptr<ChordPatchText> plainTextRow(const QString& text, const ChartTextStyle& style,
                                             ChartShapingCache* shapings) {
  return std::make_unique<ChordPatchText>(text, style, QList<QTextLayout::FormatRange>(), std::vector<TextRange>(),
                                          std::nullopt, shapings);
}

// The interactive box of chartInteractive.
class InteractiveRow final : public ChartRowItem {
 public:
  // `timers` is kept by reference, so it must outlive the row.
  InteractiveRow(std::unique_ptr<ChartRowItem> child, ChartInteraction onInteract, OneShotTimers& timers)
      : child_(std::move(child)), onInteract_(std::move(onInteract)), timers_(timers) {}

  QSizeF drySize(const ChartHeaderConstraints& c) const override {
    const QSizeF inner = child_->drySize(c.loosened());
    // In a bounded width the row takes all of it, so a press to the right of a short text still
    // lands on the row. Unbounded, it is as wide as its child.
    return c.constrain({c.hasBoundedWidth() ? c.maxWidth : inner.width(), inner.height()});
  }
  qreal maxIntrinsicWidth() const override { return child_->maxIntrinsicWidth(); }
  QSizeF layout(const ChartHeaderConstraints& c) override {
    const QSizeF inner = child_->layout(c.loosened());
    setSize(c.constrain({c.hasBoundedWidth() ? c.maxWidth : inner.width(), inner.height()}));
    // Centres the child when a minimum height makes the row taller than it: a child 24 high in a
    // row of 40 starts at 8. Painting, the drag test and the accessible rects shift by the same
    // offset.
    childTop_ = (size().height() - inner.height()) / 2;
    return size();
  }
  void paint(QPainter& painter) const override {
    painter.save();
    painter.translate(0, childTop_);
    child_->paint(painter);
    painter.restore();
  }
  // Takes the press at any point it is asked about. Rows without a callback aren't wrapped in this
  // class, so there the content's own answer counts.
  bool hitTest(const QPointF&) const override { return true; }
  void pointerPress(const QPointF& point) override {
    pressAt_ = point;
    hold_.reset();
    const ChartPointerInfo pointer = host() ? host()->currentPointer() : ChartPointerInfo();
    // Only a direct touch arms a hold; a mouse acts through its right button in pointerRelease.
    if (!pointer.directTouch) return;
    // Read now and captured by value, because no pointer event is being delivered when the timer
    // fires.
    const QPointF global = pointer.globalPosition;
    // The callback uses `this`, which relies on the row owning the timer. After it fires `hold_`
    // is empty, so a later move finds nothing to drop, and the touch release makes no second call.
    hold_ = timers_.start(chartLongPressInterval(), [this, global] {
      // Kept, not destroyed, from inside its own callback.
      spent_ = std::move(hold_);
      call(global);
    });
  }
  void pointerMove(const QPointF& point) override {
    // The distance is from the press point, not from the previous move, so slow drift adds up: 12
    // across and 16 down is 20, which ends the hold. Exactly 18 keeps it.
    if (hold_ && QLineF(point, pressAt_).length() > kHoldSlop) hold_.reset();
  }
  void pointerRelease(const QPointF&) override {
    // A release before the interval has passed gives up the hold, so a short tap doesn't start the
    // interaction.
    hold_.reset();
    const ChartPointerInfo pointer = host() ? host()->currentPointer() : ChartPointerInfo();
    if (pointer.button == Qt::RightButton && !pointer.directTouch) call(pointer.globalPosition);
  }
  void pointerCancel() override {
    // A hold left pending here would open the interaction in the middle of the gesture that
    // claimed the pointer.
    hold_.reset();
    child_->pointerCancel();
  }
  bool takesHorizontalDragAt(const QPointF& point) const override {
    return child_->takesHorizontalDragAt(point - QPointF(0, childTop_));
  }
  QList<ChartAccessibleElement> accessibleElements() const override {
    QList<ChartAccessibleElement> all = child_->accessibleElements();
    for (ChartAccessibleElement& e : all) e.rect.translate(0, childTop_);
    return all;
  }
  void setHost(ChartItemHost* host) override {
    ChartRowItem::setHost(host);
    child_->setHost(host);
  }

 private:
  void call(QPointF global) {
    runGuarded(QStringLiteral("chart row interaction"), [&] { onInteract_(global); });
  }

  std::unique_ptr<ChartRowItem> child_;
  ChartInteraction onInteract_;
  OneShotTimers& timers_;
  std::unique_ptr<OneShotTimer> hold_;
  // The last timer that fired. It is replaced when the next hold fires, by which time its own
  // callback has returned.
  std::unique_ptr<OneShotTimer> spent_;
  QPointF pressAt_;
  qreal childTop_ = 0;
};

// The host's task runs owned by the view; once the view is gone there is
// nothing to start.
void runHostTask(const QPointer<QObject>& owner, const QString& what, const std::function<QCoro::Task<>()>& start) {
  if (!owner) return;
  runGuarded(what, [&] {
    QCoro::Task<> task = start();
    runDetached(owner.data(), what, std::move(task));
  });
}

}  // namespace

// Asked for at each touch press, so a changed platform setting applies from the next hold.
std::chrono::milliseconds chartLongPressInterval() {
  return std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval());
}

std::unique_ptr<ChartRowItem> chartInteractive(std::unique_ptr<ChartRowItem> child, ChartInteraction onInteract,
                                               OneShotTimers& timers) {
  // Without a callback the child comes back unwrapped and keeps its own hit test and width instead
  // of filling the column.
  if (!onInteract) return child;
  return std::make_unique<InteractiveRow>(std::move(child), std::move(onInteract), timers);
}

namespace detail {

// ---------------------------------------------------------------- cells

ChordLyricCells::ChordLyricCells(std::vector<Cell> cells) : cells_(std::move(cells)) {
  // The width on one line is the plain sum because cells stand edge to edge; any space after a
  // chord is already part of its cell's width.
  for (const Cell& cell : cells_) naturalWidth_ += cell.width;
}

ChordLyricCells::~ChordLyricCells() = default;

// Places cells left to right and opens a new run when the next would pass `maxWidth`. Widths 40,
// 50 and 30 in 100 give a first run of 90; the third cell would reach 120, so it starts the second
// run at x 0, and the result is 90 wide. With null `origins` it only measures, so drySize and
// layout share one calculation and agree.
QSizeF ChordLyricCells::arrange(qreal maxWidth, std::vector<QPointF>* origins) const {
  qreal x = 0;
  qreal top = 0;
  qreal runHeight = 0;
  qreal widest = 0;
  size_t runStart = 0;
  std::vector<qreal> heights;
  // Cells of a wrapped run stand on the run's bottom edge.
  const auto closeRun = [&](size_t end) {
    if (!origins) return;
    // The y values can be set only once the run is complete and its height known: in a run at top
    // 0, cells 30 and 18 high get y 0 and 12.
    for (size_t j = runStart; j < end; ++j) (*origins)[j].setY(top + runHeight - heights[j]);
  };
  for (size_t i = 0; i < cells_.size(); ++i) {
    const Cell& cell = cells_[i];
    // Measured without bounds, just as layout() lays the two parts out, so the width limit moves
    // whole cells and doesn't wrap text inside one.
    const qreal h = cell.chord->drySize({}).height() + cell.lyric->drySize({}).height();
    heights.push_back(h);
    // The test on x keeps a cell wider than the limit at the start of its run instead of opening
    // an empty run before it. The small tolerance stops rounding from wrapping a line whose widths
    // add up to exactly the limit.
    if (x > 0 && x + cell.width > maxWidth + 1e-6) {
      closeRun(i);
      top += runHeight;
      x = 0;
      runHeight = 0;
      runStart = i;
    }
    // This y is provisional; closeRun replaces it.
    if (origins) origins->emplace_back(x, top);
    x += cell.width;
    widest = std::max(widest, x);
    runHeight = std::max(runHeight, h);
  }
  // No further cell follows to close the last run. Without cells this does nothing and the size is
  // 0 by 0.
  closeRun(cells_.size());
  return {widest, top + runHeight};
}

QSizeF ChordLyricCells::drySize(const ChartHeaderConstraints& c) const {
  return c.constrain(arrange(c.maxWidth, nullptr));
}

QSizeF ChordLyricCells::layout(const ChartHeaderConstraints& c) {
  // arrange appends to the list and then indexes it by cell, so origins from an earlier layout
  // must go first.
  origins_.clear();
  const QSizeF size = arrange(c.maxWidth, &origins_);
  for (Cell& cell : cells_) {
    cell.chord->layout({});
    cell.lyric->layout({});
  }
  setSize(c.constrain(size));
  return this->size();
}

void ChordLyricCells::paint(QPainter& painter) const {
  // Checking `origins_` as well makes a paint before the first layout draw nothing instead of
  // reading past the list.
  for (size_t i = 0; i < cells_.size() && i < origins_.size(); ++i) {
    const Cell& cell = cells_[i];
    painter.save();
    painter.translate(origins_[i]);
    cell.chord->paint(painter);
    painter.translate(0, cell.chord->size().height());
    cell.lyric->paint(painter);
    painter.restore();
  }
}

QList<ChartAccessibleElement> ChordLyricCells::accessibleElements() const {
  QString text;
  // Lyrics are joined without separators and the chords left out, so segments "Hel" and "lo" read
  // as "Hello" even with a chord between them.
  for (const Cell& cell : cells_) text += cell.lyric->text();
  return {{QStringLiteral("line"), text, QRectF(QPointF(), size())}};
}

ChordLyricCells::Cell chordLyricCell(const ChartChordDisplay& display, const std::optional<ChordPatch>& patch,
                                     const ChartTextStyle& chordCellStyle, const ChartTextStyle& pairLyricStyle,
                                     bool nextHasChord, qreal spaceWidth, const ChordSegment& segment,
                                     ChartTextMetrics& metrics, ChartShapingCache* shapings) {
  // A segment without a chord gets an empty text here and still a chord item below, so arrange,
  // layout and paint can use both parts of a cell without a null check.
  const QString chord = segment.chord ? display.chordText(*segment.chord) : QString();
  const qreal c = metrics.width(chord, chordCellStyle);
  const qreal l = metrics.width(segment.lyric, pairLyricStyle);
  ChordLyricCells::Cell cell;
  // The empty text takes the plain path, which avoids a patch range of length 0. Otherwise the
  // range covers the whole chord.
  if (patch && !chord.isEmpty()) {
    cell.chord =
        std::make_unique<ChordPatchText>(chord, chordCellStyle, QList<QTextLayout::FormatRange>(),
                                         std::vector<TextRange>{{0, static_cast<int>(chord.size())}}, patch, shapings);
  } else {
    cell.chord = plainTextRow(chord, chordCellStyle, shapings);
  }
  cell.lyric = plainTextRow(segment.lyric, pairLyricStyle, shapings);
  cell.width =
      pairCellWidth(c, l, segment.chord.has_value(), segment.lyric.trimmed().isEmpty(), nextHasChord, spaceWidth);
  return cell;
}

// ---------------------------------------------------------------- comments

CommentStripe::CommentStripe(QColor color, qreal fontSize, qreal lineHeight, std::unique_ptr<ChartRowItem> child)
    : color_(std::move(color)), fontSize_(fontSize), lineHeight_(lineHeight), child_(std::move(child)) {}

CommentStripe::~CommentStripe() = default;

// The stripe stops 0.15 of a line height short of the row at top and bottom. Font size 20, line
// height 30 and a row 60 high give a width of 4 (0.18 × 20 is only 3.6), starting at y 4.5 and 51
// high. It reads size(), so it is right only after layout.
QRectF CommentStripe::stripeRect() const {
  const qreal width = std::max(0.18 * fontSize_, qreal(4));
  const qreal h = size().height();
  return QRectF(0, 0.15 * lineHeight_, width, std::max(h - 0.3 * lineHeight_, qreal(0)));
}

QSizeF CommentStripe::drySize(const ChartHeaderConstraints& c) const {
  const qreal inset = commentStripeInset(fontSize_);
  // The inset comes off before the child is measured, so text wraps at the width left beside the
  // stripe: 200 with an inset of 12 leaves 188. layout() has to use the same inset, or the dry
  // size would differ from the real one.
  const QSizeF inner = child_->drySize(innerOf(c, inset));
  return c.constrain({inner.width() + inset, inner.height()});
}

qreal CommentStripe::maxIntrinsicWidth() const { return child_->maxIntrinsicWidth() + commentStripeInset(fontSize_); }

QSizeF CommentStripe::layout(const ChartHeaderConstraints& c) {
  const qreal inset = commentStripeInset(fontSize_);
  const QSizeF inner = child_->layout(innerOf(c, inset));
  setSize(c.constrain({inner.width() + inset, inner.height()}));
  return size();
}

void CommentStripe::paint(QPainter& painter) const {
  painter.fillRect(stripeRect(), color_);
  painter.save();
  painter.translate(commentStripeInset(fontSize_), 0);
  child_->paint(painter);
  painter.restore();
}

QList<ChartAccessibleElement> CommentStripe::accessibleElements() const { return child_->accessibleElements(); }

CommentBox::CommentBox(QColor color, std::unique_ptr<ChartRowItem> child)
    : color_(std::move(color)), child_(std::move(child)) {}

CommentBox::~CommentBox() = default;

QSizeF CommentBox::drySize(const ChartHeaderConstraints& c) const {
  // Padding and border count once per side, so the child loses twice their sum in width and the
  // box adds the same amount back.
  const QSizeF inner = child_->drySize(innerOf(c, 2 * (kPadX + kBorder)));
  return c.constrain({inner.width() + 2 * (kPadX + kBorder), inner.height() + 2 * (kPadY + kBorder)});
}

qreal CommentBox::maxIntrinsicWidth() const { return child_->maxIntrinsicWidth() + 2 * (kPadX + kBorder); }

QSizeF CommentBox::layout(const ChartHeaderConstraints& c) {
  const QSizeF inner = child_->layout(innerOf(c, 2 * (kPadX + kBorder)));
  setSize(c.constrain({inner.width() + 2 * (kPadX + kBorder), inner.height() + 2 * (kPadY + kBorder)}));
  return size();
}

void CommentBox::paint(QPainter& painter) const {
  painter.save();
  painter.setPen(QPen(color_, kBorder));
  painter.setBrush(Qt::NoBrush);
  // A pen stroke is centred on the rectangle's edge. Pulling each side in by half the border keeps
  // the whole stroke inside the row.
  painter.drawRect(QRectF(QPointF(), size()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2));
  painter.translate(kPadX + kBorder, kPadY + kBorder);
  child_->paint(painter);
  painter.restore();
}

QList<ChartAccessibleElement> CommentBox::accessibleElements() const { return child_->accessibleElements(); }

// Asks for no width of its own; a minimum width in the constraints still applies.
QSizeF BlankRow::drySize(const ChartHeaderConstraints& c) const { return c.constrain({0, height_}); }

QSizeF BlankRow::layout(const ChartHeaderConstraints& c) {
  setSize(drySize(c));
  return size();
}

// ---------------------------------------------------------------- decorate

DecoratedRow::DecoratedRow(std::unique_ptr<ChartRowItem> content, qreal pairGap, std::optional<QColor> highlight)
    : content_(std::move(content)), pairGap_(pairGap), highlight_(std::move(highlight)) {}

DecoratedRow::~DecoratedRow() = default;

QSizeF DecoratedRow::drySize(const ChartHeaderConstraints& c) const {
  const QSizeF inner = content_->drySize(c.loosened());
  // The pair gap is part of the row's height and lies above the content: content 40 high with a
  // gap of 6 makes 46. Points passed to the content and rects coming back from it are shifted by
  // the same gap.
  return c.constrain({inner.width(), inner.height() + pairGap_});
}

qreal DecoratedRow::maxIntrinsicWidth() const { return content_->maxIntrinsicWidth(); }

QSizeF DecoratedRow::layout(const ChartHeaderConstraints& c) {
  const QSizeF inner = content_->layout(c.loosened());
  setSize(c.constrain({inner.width(), inner.height() + pairGap_}));
  return size();
}

void DecoratedRow::paint(QPainter& painter) const {
  // Painted before the content so the text stays on top, and over the full row, pair gap included.
  // Only the copy in `fill` is made translucent; the strip at the left edge uses the colour as
  // given.
  if (highlight_) {
    QColor fill = *highlight_;
    fill.setAlphaF(kHighlightAlpha);
    const QRectF box(QPointF(), size());
    painter.fillRect(box, fill);
    painter.fillRect(QRectF(0, 0, kHighlightBorder, box.height()), *highlight_);
  }
  painter.save();
  painter.translate(0, pairGap_);
  content_->paint(painter);
  painter.restore();
}

// A point inside the gap reaches the content with a negative y: y 2 with a gap of 6 becomes -4.
bool DecoratedRow::hitTest(const QPointF& point) const { return content_->hitTest(point - QPointF(0, pairGap_)); }
void DecoratedRow::pointerPress(const QPointF& point) { content_->pointerPress(point - QPointF(0, pairGap_)); }
void DecoratedRow::pointerMove(const QPointF& point) { content_->pointerMove(point - QPointF(0, pairGap_)); }
void DecoratedRow::pointerRelease(const QPointF& point) { content_->pointerRelease(point - QPointF(0, pairGap_)); }
bool DecoratedRow::takesHorizontalDragAt(const QPointF& point) const {
  return content_->takesHorizontalDragAt(point - QPointF(0, pairGap_));
}

QList<ChartAccessibleElement> DecoratedRow::accessibleElements() const {
  QList<ChartAccessibleElement> all = content_->accessibleElements();
  for (ChartAccessibleElement& e : all) e.rect.translate(0, pairGap_);
  return all;
}

void DecoratedRow::setHost(ChartItemHost* host) {
  ChartRowItem::setHost(host);
  content_->setHost(host);
}

}  // namespace detail

// ---------------------------------------------------------------- buildRow

ChartRowViews::ChartRowViews(const ChartRowMeasures& measures, ChartRowLook look, ChartLineInteract onLineInteract,
                             ChartSectionInteract onSectionInteract, std::optional<ChartLineRange> highlighted,
                             QObject* owner, OneShotTimers& timers, TabBlockStates* tabStates,
                             ChartShapingCache* shapings)
    : measures_(measures),
      look_(std::move(look)),
      onLineInteract_(std::move(onLineInteract)),
      onSectionInteract_(std::move(onSectionInteract)),
      highlighted_(highlighted),
      owner_(owner),
      timers_(timers),
      tabStates_(tabStates),
      shapings_(shapings) {}

std::unique_ptr<ChordPatchText> ChartRowViews::plainText(const QString& text, const ChartTextStyle& style) const {
  return plainTextRow(text, style, shapings_);
}

ChartInteraction ChartRowViews::lineInteraction(LinePtr line, int lineIndex) const {
  // An empty interaction tells chartInteractive to leave the row unwrapped.
  if (!onLineInteract_) return {};
  // The closure holds its own copy of the callback and the line pointer, so it doesn't depend on
  // this builder still existing when the press comes. The owner is held weakly and checked at the
  // time of the call.
  return [callback = onLineInteract_, owner = QPointer<QObject>(owner_), line = std::move(line),
          lineIndex](QPointF global) {
    runHostTask(owner, QStringLiteral("line interaction"), [&] { return callback(line, lineIndex, global); });
  };
}

std::unique_ptr<ChartRowItem> ChartRowViews::headingRow(const detail::HeaderRow& row) {
  QColor colour = look_.headingColor;
  // Tab headings keep the general heading colour even with section colours on; kinds other than
  // chorus and bridge share the standard one.
  if (look_.sectionColours && row.kind != SectionKind::tab) {
    colour = row.kind == SectionKind::chorus   ? look_.headingColours.chorus
             : row.kind == SectionKind::bridge ? look_.headingColours.bridge
                                               : look_.headingColours.standard;
  }
  std::unique_ptr<ChartRowItem> heading = std::make_unique<ChartSectionHeading>(
      detail::headerText(row), look_.styles.heading.withColor(colour), look_.surface, &measures_.cache().text);
  ChartInteraction interact;
  if (onSectionInteract_) {
    interact = [callback = onSectionInteract_, owner = QPointer<QObject>(owner_),
                index = row.sectionIndex](QPointF global) {
      runHostTask(owner, QStringLiteral("section interaction"), [&] { return callback(index, global); });
    };
  }
  // The gap goes around the interactive box, not inside it, so the box covers the heading alone.
  return std::make_unique<ChartHeaderGap>(chartInteractive(std::move(heading), std::move(interact), timers_));
}

std::unique_ptr<ChartRowItem> ChartRowViews::lineContent(const detail::LineRow& row) {
  const ChartTextStyles& s = look_.styles;
  const ChartChordDisplay& display = look_.display;
  // Must come before the switch: `row.line` is only the first line of a folded run, and choosing
  // by its kind would draw that line instead of the marker for the run.
  if (row.foldedChordLines > 0) return plainText(chordsMarkerText(row.foldedChordLines), s.marker);
  const Line& line = *row.line;
  switch (line.kind()) {
    case LineKind::grid: {
      GridRow::Options options;
      options.capo = display.capoOffset;
      options.notation = display.notation;
      options.chordStyle = s.chord;
      options.textStyle = s.lyric;
      options.showChords = display.shown;
      // Follows the chord size, so a chord size of 17 gives rows 32.3 high.
      options.rowHeight = 1.9 * s.chord.size;
      options.patch = look_.abovePatch;
      options.widths = &measures_.cache().grid;
      options.metrics = &measures_.cache().text;
      options.shapings = shapings_;
      return std::make_unique<GridRow>(std::static_pointer_cast<const GridLine>(row.line), std::move(options));
    }
    case LineKind::lyric:
    case LineKind::gridText: {
      // Both kinds are cast without a check, so a kind added to these labels must also be a
      // LyricLine.
      const auto& lyric = static_cast<const LyricLine&>(line);
      // Decided before the chord position, so the branches below can count on chords being both
      // present and shown.
      if (!display.shown || !lyric.hasChords()) return plainText(lyricOnlyText(lyric), s.lyric);
      if (display.position == ChordPosition::inline_) {
        detail::InlineSpan span = detail::inlineLyricSpan(lyric, display, s);
        return std::make_unique<ChordPatchText>(std::move(span.text), s.lyric, std::move(span.formats),
                                                std::move(span.chords), look_.inlinePatch);
      }
      if (lyric.isChordsOnly()) {
        const QString text = chordsOnlyText(lyric, [&](const Chord& c) { return display.chordText(c); });
        if (!look_.abovePatch) return plainText(text, s.chord);
        return std::make_unique<ChordPatchText>(text, s.chord, QList<QTextLayout::FormatRange>(), nonSpaceRanges(text),
                                                look_.abovePatch, shapings_);
      }
      ChartTextMetrics& metrics = measures_.cache().text;
      // Measured once for the line, since the same space width goes into the width of each of its
      // cells.
      const qreal space = metrics.width(QStringLiteral(" "), s.chord);
      const std::vector<ChordSegment>& segments = lyric.segments();
      std::vector<detail::ChordLyricCells::Cell> cells;
      cells.reserve(segments.size());
      for (size_t i = 0; i < segments.size(); ++i) {
        // The last segment has no successor and asks for no extra space. For segments with a
        // chord, without one and with one, the flags are false, true, false.
        const bool nextHasChord = i + 1 < segments.size() && segments[i + 1].chord.has_value();
        cells.push_back(detail::chordLyricCell(display, look_.abovePatch, s.chordCell, s.pairLyric, nextHasChord, space,
                                               segments[i], metrics, shapings_));
      }
      return std::make_unique<detail::ChordLyricCells>(std::move(cells));
    }
    // Tab lines in a TabBlockRow are drawn by buildRow; one that arrives here as a single line
    // takes blank space.
    case LineKind::empty:
    case LineKind::tab: return std::make_unique<detail::BlankRow>(kBlankHeight);
    case LineKind::comment: {
      const auto& comment = static_cast<const CommentLine&>(line);
      // A copy, because the italic flag below differs by comment while `s.comment` serves them
      // all.
      ChartTextStyle style = s.comment;
      if (comment.style() == CommentStyle::box) {
        return std::make_unique<detail::CommentBox>(look_.commentColor, plainText(comment.text(), style));
      }
      style.italic = comment.style() == CommentStyle::italic;
      // The line height comes from the shared comment style, not the italic copy, so the stripe is
      // shortened equally for plain and italic comments.
      return std::make_unique<detail::CommentStripe>(look_.commentColor, style.size,
                                                     measures_.cache().text.lineHeight(s.comment),
                                                     plainText(comment.text(), style));
    }
  }
  // Reached only when the kind matches no case. A row of height 0 takes no space, and the
  // wrappers, which use their child without a null check, still get an item.
  return std::make_unique<detail::BlankRow>(0);
}

// `index` must be a valid row index, as the lookup isn't checked. Items come back not yet laid out
// and without a host.
std::unique_ptr<ChartRowItem> ChartRowViews::buildRow(size_t index) {
  const detail::RenderRow& row = measures_.rows()[index];
  if (const auto* heading = std::get_if<detail::HeaderRow>(&row)) return headingRow(*heading);
  const std::optional<std::pair<int, int>> lines = detail::lineRangeOf(row);
  const std::optional<QColor> highlight = highlighted_ && lines && highlighted_->overlaps(lines->first, lines->second)
                                              ? std::optional<QColor>(look_.primary)
                                              : std::nullopt;
  if (const auto* block = std::get_if<detail::TabBlockRow>(&row)) {
    // This list hides the outer `lines`, the row's line range, which has already served for the
    // highlight.
    QStringList lines;
    for (const auto& line : block->lines) lines.append(line->text());
    const qreal size = look_.styles.lyric.size;
    // The state is looked up by row index with the same lines, size and colour the block gets, so
    // a change to one argument list belongs in the other too.
    auto content = tabStates_ ? std::make_unique<TabBlock>(lines, size, look_.lyricColor,
                                                           tabStates_->at(index, lines, look_.lyricColor, size))
                              : std::make_unique<TabBlock>(lines, size, look_.lyricColor);
    // A block has no pair gap. Its interaction names the first line wherever in the block the
    // press lands, and front() relies on a block having at least one line.
    return chartInteractive(std::make_unique<detail::DecoratedRow>(std::move(content), 0, highlight),
                            lineInteraction(block->lines.front(), block->firstLine), timers_);
  }
  // Only a LineRow is left after the two branches above. std::get throws for another type, so a
  // new row type needs its own branch before this line.
  const auto& line = std::get<detail::LineRow>(row);
  auto decorated = std::make_unique<detail::DecoratedRow>(lineContent(line), measures_.pairGapAt(index), highlight);
  // A folded run stands for several chart lines and has no single one to report, so it gets no
  // interaction and stays unwrapped.
  ChartInteraction interact =
      line.foldedChordLines > 0 ? ChartInteraction() : lineInteraction(line.line, line.firstLine);
  return chartInteractive(std::move(decorated), std::move(interact), timers_);
}

}  // namespace qv
