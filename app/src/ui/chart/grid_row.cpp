/*
 * Turns a grid line into cells, prepared texts and bar marks once, at construction, in unscaled
 * row coordinates. After that, layout() only picks a uniform scale, which painting, hit testing
 * and the accessible rectangles all apply to the stored geometry. Cells and texts are parallel
 * vectors matched by index. A press remembers its chord cell, and a release acts only on that same
 * cell. Rows of one section can share a cell width through a cache keyed by their catalogue.
 */
#include "ui/chart/grid_row.h"

#include "core/background_task.h"
#include "ui/chart/grid_chord_help.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace qv {

namespace {

using GridTokenMeasure = std::function<double(const GridToken&)>;

qreal measuredWidth(const QString& text, const ChartTextStyle& style, ChartTextMetrics* metrics) {
  return metrics ? metrics->width(text, style) : chartTextWidth(text, style);
}

GridTokenMeasure shownTextMeasure(int capo, ChordNotation notation, const ChartTextStyle& chordStyle,
                                  const ChartTextStyle& textStyle, ChartTextMetrics* metrics) {
  // The styles are copied into the lambda, but metrics only as a pointer, so it must outlive the
  // measure.
  return [=](const GridToken& token) {
    return measuredWidth(gridTokenText(token, capo, notation), token.chord() ? chordStyle : textStyle, metrics);
  };
}

}  // namespace

qreal GridCellWidths::cellWidthFor(const GridLine& line, int capo, ChordNotation notation,
                                   const ChartTextStyle& chordStyle, const ChartTextStyle& textStyle,
                                   ChartTextMetrics* metrics) {
  // The key does not hold the styles, so the cache serves one pair of styles at a time and starts
  // empty when either changes.
  if (!styles_ || styles_->first != chordStyle || styles_->second != textStyle) {
    widths_.clear();
    styles_ = std::pair{chordStyle, textStyle};
  }
  // Rows with the same catalogue object share an entry. The key is its address, so the catalogue
  // must stay alive as long as the cache: another one at the same address would get the old width.
  const Key key{&line.catalogue(), capo, notation};
  auto found = widths_.constFind(key);
  if (found != widths_.cend()) return found.value();
  const qreal width =
      GridLayout(line, shownTextMeasure(capo, notation, chordStyle, textStyle, metrics), chordStyle.size).cellWidth;
  widths_.insert(key, width);
  return width;
}

GridLayout gridRowLayout(const GridLine& line, int capo, ChordNotation notation, const ChartTextStyle& chordStyle,
                         const ChartTextStyle& textStyle, GridCellWidths* widths, ChartTextMetrics* metrics) {
  if (widths) {
    // Every counted token answering the section's width less the bar lane
    // gives that width back without measuring a text.
    const qreal cell = widths->cellWidthFor(line, capo, notation, chordStyle, textStyle, metrics);
    // With a chord size of 20 the bar lane is 13: a cell width of 93 makes each token answer 80,
    // and 80 + 13 is 93 again. The factor must match the lane that GridLayout adds.
    const qreal lane = cell - 0.65 * chordStyle.size;
    return GridLayout(
        line, [lane](const GridToken&) { return lane; }, chordStyle.size);
  }
  return GridLayout(line, shownTextMeasure(capo, notation, chordStyle, textStyle, metrics), chordStyle.size);
}

// The layout is built from line_ and options_, so both must stay declared before layout_ in the
// class. The line must not be null.
GridRow::GridRow(std::shared_ptr<const GridLine> line, Options options)
    : line_(std::move(line)),
      options_(std::move(options)),
      layout_(gridRowLayout(*line_, options_.capo, options_.notation, options_.chordStyle, options_.textStyle,
                            options_.widths, options_.metrics)) {
  QColor markColor = options_.textStyle.color;
  const bool fillMarks = markColor.isValid();
  const std::vector<GridTokenPtr>& tokens = line_->tokens();
  for (size_t i = 0; i < tokens.size(); ++i) {
    const GridToken& token = *tokens[i];
    const qreal left = layout_.tokenOffsets[i];
    if (token.isBar()) {
      // Without a valid text colour no bar marks are kept, and paint() then skips its mark pass.
      if (!fillMarks) continue;
      for (const GridBarMark& mark : gridBarMarks(token.text())) {
        // Mark positions are fractions of the bar width and the row height: x 0.5 in a bar 10 wide
        // at left 100 lands at 105.
        marks_.push_back({QRectF(left + mark.x * layout_.barWidth, mark.y * options_.rowHeight,
                                 mark.width * layout_.barWidth, mark.height * options_.rowHeight),
                          mark.dot});
      }
      continue;
    }
    Cell cell{tokens[i], gridTokenText(token, options_.capo, options_.notation), left, 0, false, false};
    std::unique_ptr<ChordPatchText> text;
    if (token.chord()) {
      cell.shown = options_.showChords;
      cell.fontSize = options_.chordStyle.size;
      if (cell.shown) {
        cell.patched = options_.patch.has_value();
        std::vector<TextRange> ranges;
        // The patch covers the whole chord text as a single range.
        if (cell.patched) ranges.push_back({0, static_cast<int>(cell.text.size())});
        text = std::make_unique<ChordPatchText>(cell.text, options_.chordStyle, QList<QTextLayout::FormatRange>(),
                                                std::move(ranges), options_.patch, options_.shapings);
      }
    } else {
      const qreal natural = measuredWidth(cell.text, options_.textStyle, options_.metrics);
      // The shrink goes into the font size, so the text is first measured at full size and then
      // prepared at the smaller one.
      cell.fontSize = options_.textStyle.size * layout_.cellScale(natural);
      cell.shown = !cell.text.isEmpty();
      if (cell.shown) {
        text = std::make_unique<ChordPatchText>(cell.text, options_.textStyle.withSize(cell.fontSize),
                                                QList<QTextLayout::FormatRange>(), std::vector<TextRange>(),
                                                std::nullopt, options_.shapings);
      }
    }
    if (text) text->layout(ChartHeaderConstraints{});
    cells_.push_back(std::move(cell));
    // A cell without a text still pushes a null here, which keeps both vectors in step.
    texts_.push_back(std::move(text));
  }
}

GridRow::~GridRow() = default;

QSizeF GridRow::sizeFor(const ChartHeaderConstraints& constraints) const {
  const qreal natural = layout_.gridWidth;
  qreal scale = 1;
  // A grid 800 wide under a maximum of 400 gets scale 0.5, and a row height of 38 becomes 19. The
  // test for a natural width above 0 guards the division.
  if (constraints.hasBoundedWidth() && natural > constraints.maxWidth && natural > 0) {
    scale = std::max(0.0, constraints.maxWidth) / natural;
  }
  return constraints.constrain(QSizeF(natural * scale, options_.rowHeight * scale));
}

QSizeF GridRow::drySize(const ChartHeaderConstraints& constraints) const { return sizeFor(constraints); }

QSizeF GridRow::layout(const ChartHeaderConstraints& constraints) {
  const QSizeF size = sizeFor(constraints);
  // The scale is taken from the final size, as constrain() may have changed it. A size wider than
  // the grid does not enlarge the row.
  scale_ = layout_.gridWidth > 0 ? std::min(1.0, size.width() / layout_.gridWidth) : 1.0;
  setSize(size);
  return size;
}

void GridRow::paint(QPainter& painter) const {
  painter.save();
  painter.scale(scale_, scale_);
  if (!marks_.empty()) {
    QColor fill = options_.textStyle.color;
    // This replaces the alpha of the text colour rather than multiplying it.
    fill.setAlphaF(0.55F);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    for (const Mark& mark : marks_) {
      if (mark.dot)
        painter.drawEllipse(mark.rect);
      else
        painter.drawRect(mark.rect);
    }
  }
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (!texts_[i]) continue;
    painter.save();
    // Each text paints from its own origin, so the shift to the cell is undone before the next
    // one.
    painter.translate(cells_[i].left, 0);
    texts_[i]->paint(painter);
    painter.restore();
  }
  painter.restore();
}

QRectF GridRow::cellRect(size_t index) const {
  // The bar lane is left out, so a click on a bar line hits no chord.
  return {cells_[index].left, 0, layout_.cellWidth - layout_.barWidth, options_.rowHeight};
}

int GridRow::chordCellAt(const QPointF& point) const {
  if (scale_ <= 0) return -1;
  // Cells are kept unscaled: at scale 0.5 a point at x 100 is looked up at x 200.
  const QPointF at = point / scale_;
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (cells_[i].token->chord() && cells_[i].shown && cellRect(i).contains(at)) return static_cast<int>(i);
  }
  return -1;
}

bool GridRow::hitTest(const QPointF& point) const { return chordCellAt(point) >= 0; }

void GridRow::pointerPress(const QPointF& point) { pressed_ = chordCellAt(point); }

void GridRow::pointerRelease(const QPointF& point) {
  const int cell = chordCellAt(point);
  // The press is cleared before any return, so it cannot pair with a later release.
  const int pressed = std::exchange(pressed_, -1);
  if (cell < 0 || cell != pressed) return;
  const Chord chord = cells_[static_cast<size_t>(cell)].token->chord()->forCapo(options_.capo);
  if (options_.onChordTap) {
    options_.onChordTap(chord);
    return;
  }
  QWidget* canvas = host() ? host()->hostWidget() : nullptr;
  if (!canvas) return;
  // The dialog runs as a detached task, so the handler returns without waiting for it to close.
  runDetached(canvas, QStringLiteral("grid chord help"), showGridChordHelp(canvas, chord));
}

QList<ChartAccessibleElement> GridRow::accessibleElements() const {
  QList<ChartAccessibleElement> out;
  for (size_t i = 0; i < cells_.size(); ++i) {
    const Cell& cell = cells_[i];
    // The same condition as in chordCellAt(), so the accessible buttons are the cells that answer
    // a click.
    if (!cell.token->chord() || !cell.shown) continue;
    const QRectF r = cellRect(i);
    ChartAccessibleElement element{QStringLiteral("grid-cell-%1-%2").arg(line_->raw()).arg(cell.token->offset()),
                                   cell.text, QRectF(r.topLeft() * scale_, r.size() * scale_)};
    element.button = true;
    out.append(element);
  }
  return out;
}

}  // namespace qv
