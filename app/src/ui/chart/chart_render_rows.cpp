/*
 * Turns a parsed song into the flat list of rows a chart draws, and measures how wide and high
 * each row wants to be. flatten expands metadata, walks the sections and gives each row the chart
 * line numbers it stands for; the free measuring functions then size a row from text metrics and
 * styles. ChartRowMeasures wraps them with lazily filled per-row caches, so repeated column
 * calculations don't measure text again. Widths, heights and the rigid width outlive a layout,
 * while the column starts and the fallback column width belong to one layout, so beginLayout has
 * to run before a layout's queries.
 */
#include "ui/chart/chart_render_rows.h"

#include "chordpro/chart_rows.h"
#include "chordpro/metadata_edit.h"
#include "ui/chart/chart_canvas.h"
#include "ui/chart/grid_row.h"
#include "ui/chart/section_heading.h"
#include "ui/chart/tab_block.h"

#include <QTextCharFormat>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kBlankRowHeight = 12;
constexpr qreal kTabPadding = 20;  // 10 on each side
constexpr qreal kTabVerticalPadding = 24;
constexpr qreal kHeadingExtraWidth = 12;
constexpr qreal kBoxExtraWidth = 16 + 4;
constexpr qreal kBoxExtraHeight = 8 + 4;
constexpr qreal kMarkerFactor = 0.6;
constexpr qreal kGridHeightFactor = 1.9;
constexpr qreal kWideChart = 592;
constexpr qreal kNarrowColumn = 280;
constexpr QChar kNarrowSpace(0x202F);

bool isLyricFamily(const Line& line) { return line.kind() == LineKind::lyric || line.kind() == LineKind::gridText; }

bool isBlankLine(const detail::RenderRow& row) {
  const auto* line = std::get_if<detail::LineRow>(&row);
  return line && line->line->kind() == LineKind::empty;
}

// The block's unpadded width, its widest line. rowNaturalWidth adds kTabPadding to it, and callers
// that scale a block take that padding off again, because the padding doesn't shrink with the
// text.
qreal tabBlockWidth(const detail::TabBlockRow& row, const ChartTextStyle& tab, ChartTextMetrics& metrics) {
  qreal widest = 0;
  for (const auto& line : row.lines) widest = std::max(widest, metrics.width(line->text(), tab));
  return widest;
}

qreal commentWidth(const CommentLine& line, const ChartTextStyle& comment, ChartTextMetrics& metrics) {
  ChartTextStyle style = comment;
  style.italic = line.style() == CommentStyle::italic;
  // A slanted face may be synthesised, which only a text layout accounts
  // for, as the drawn text does.
  const qreal text = style.italic ? chartLayoutWidth(line.text(), style) : metrics.width(line.text(), style);
  return line.style() == CommentStyle::box ? text + kBoxExtraWidth : text + commentStripeInset(comment.size);
}

// Sums the cells of a chord-over-lyric line. Each cell needs to know whether its right neighbour
// starts with a chord, since only then must a space keep the two chords apart; that space is
// measured in the chord style.
qreal pairLineWidth(const LyricLine& line, const ChartChordDisplay& display, const ChartTextStyles& styles,
                    ChartTextMetrics& metrics) {
  const qreal space = metrics.width(QStringLiteral(" "), styles.chord);
  const std::vector<ChordSegment>& segments = line.segments();
  qreal sum = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const ChordSegment& segment = segments[i];
    const qreal c = segment.chord ? metrics.width(display.chordText(*segment.chord), styles.chord) : 0;
    const qreal l = metrics.width(segment.lyric, styles.lyric);
    const bool nextHasChord = i + 1 < segments.size() && segments[i + 1].chord.has_value();
    sum +=
        detail::pairCellWidth(c, l, segment.chord.has_value(), segment.lyric.trimmed().isEmpty(), nextHasChord, space);
  }
  return sum;
}

}  // namespace

// Width taken by the stripe and its gap beside a comment that isn't boxed. The first term has a
// floor of 4: at size 20, 0.18 × 20 = 3.6 becomes 4, and 4 + 8 gives 12; at size 30 it is 5.4 + 12
// = 17.4.
qreal commentStripeInset(qreal fontSize) { return std::max(0.18 * fontSize, qreal(4)) + 0.4 * fontSize; }

// Derives the whole style set from one lyric size. At 20 the chords are 17, the marker 12,
// comments 16 and headings 15. chordCell and pairLyric differ from chord and lyric in line height
// alone, so widths can be measured with the plain styles while a pair line's height uses the cell
// styles.
ChartTextStyles ChartTextStyles::forFont(const QStringList& families, qreal lyricSize) {
  ChartTextStyle base;
  base.families = families;
  base.size = lyricSize;
  ChartTextStyles s;
  s.lyric = base;
  s.chord = base.withSize(0.85 * lyricSize);
  s.chord.weight = QFont::Bold;
  s.chordCell = s.chord;
  s.chordCell.lineHeightFactor = 1.0;
  s.pairLyric = base;
  s.pairLyric.lineHeightFactor =
      chordPairLyricLineHeightFor(families.isEmpty() ? std::nullopt : std::optional<QString>(families.front()));
  s.marker = base.withSize(kMarkerFactor * lyricSize);
  s.marker.italic = true;
  s.comment = base.withSize(0.8 * lyricSize);
  s.heading = base.withSize(0.75 * lyricSize);
  s.heading.weight = QFont::Bold;
  s.heading.letterSpacing = 1.2;
  s.tab = TabBlock::textStyle(lyricSize, QColor());
  return s;
}

QString ChartChordDisplay::chordText(const Chord& chord) const {
  return displayChord(chord.forCapo(capoOffset), notation);
}

namespace detail {

// Builds the rows in song order; a null song gives none. `index` counts sections, including those
// without a heading, and `offset` is the chart line number of the current section's first line.
// Metadata references are expanded first, so rows hold and measure the text that is shown.
std::vector<RenderRow> flatten(const ChordProSongPtr& song, const std::optional<QString>& artist,
                               const std::optional<QString>& key, std::optional<qint64> tempo, const QString& title,
                               bool chordsShown, bool showComments) {
  std::vector<RenderRow> rows;
  if (!song) return rows;
  const ChordProSongPtr expanded = expandMetadataReferences(song, title, artist, key, tempo);
  int index = 0;
  int offset = 0;
  for (const SectionPtr& section : expanded->sections()) {
    if (section->kind() == SectionKind::tab) {
      flattenTabSection(rows, *section, index, offset);
    } else {
      if (section->kind() != SectionKind::none) {
        std::optional<QString> label = section->label();
        // A custom section whose label is missing or only spaces gets a heading made from its
        // custom name; headerText has no default word for that kind.
        if (section->kind() == SectionKind::custom && label.value_or(QString()).trimmed().isEmpty()) {
          label = customSectionHeading(section->customName().value_or(QString()));
        }
        rows.emplace_back(HeaderRow{index, section->kind(), label});
      }
      for (const ChartLineRun& run : chartLineRuns(section->lines(), chordsShown)) {
        // A hidden comment yields no row but still uses up its line number: `offset` grows by the
        // section's full line count, so after a section of 4 lines starting at 0 the next starts
        // at 4 whatever was hidden.
        if (!showComments && run.line->kind() == LineKind::comment) continue;
        // The run's end goes in first and its start last; lineRangeOf reads them back as the range
        // of chart lines the row covers, folded chord lines included.
        rows.emplace_back(LineRow{offset + run.end, run.chordLineCount, run.line, offset + run.start});
      }
    }
    ++index;
    offset += static_cast<int>(section->lines().size());
  }
  return trimEdgeBlankRows(std::move(rows));
}

void flattenTabSection(std::vector<RenderRow>& rows, const Section& section, int sectionIndex, int firstLine) {
  const size_t start = rows.size();
  const HeaderRow heading{sectionIndex, section.kind(), section.label()};
  std::optional<TabBlockRow> pending;
  bool headed = false;
  const auto flush = [&] {
    if (!pending) return;
    if (!headed) {
      rows.emplace_back(heading);
      headed = true;
    }
    rows.emplace_back(std::move(*pending));
    pending.reset();
  };
  const std::vector<LinePtr>& lines = section.lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const int d = firstLine + static_cast<int>(i);
    const LinePtr& line = lines[i];
    if (line->kind() == LineKind::tab) {
      auto tab = std::static_pointer_cast<const TabLine>(line);
      if (!tab->text().trimmed().isEmpty()) {
        if (!pending) pending = TabBlockRow{{}, d};
        pending->lines.push_back(std::move(tab));
        continue;
      }
    }
    flush();
    rows.emplace_back(LineRow{d, 0, line, d});
  }
  flush();
  // No block was found, so the heading goes to where this section's rows begin, not to the start
  // of `rows`, which already holds earlier sections. An empty section thus still shows its
  // heading.
  if (!headed) rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(start), heading);
}

// Drops empty lines at both ends of the chart, keeping those between other rows. A header stops
// the trimming, and so does a blank line of kind tab. If every row is empty the result is empty.
// The remaining rows keep their line numbers.
std::vector<RenderRow> trimEdgeBlankRows(std::vector<RenderRow> rows) {
  auto first = rows.begin();
  while (first != rows.end() && isBlankLine(*first)) ++first;
  auto last = rows.end();
  while (last != first && isBlankLine(*(last - 1))) --last;
  if (first == rows.begin() && last == rows.end()) return rows;
  return std::vector<RenderRow>(std::make_move_iterator(first), std::make_move_iterator(last));
}

ChartRowKind rowKindOf(const RenderRow& row) {
  if (std::holds_alternative<HeaderRow>(row)) return ChartRowKind::header;
  if (const auto* line = std::get_if<LineRow>(&row)) {
    const LineKind kind = line->line->kind();
    if (kind == LineKind::empty || kind == LineKind::tab) return ChartRowKind::spacer;
  }
  return ChartRowKind::line;
}

std::optional<std::pair<int, int>> lineRangeOf(const RenderRow& row) {
  if (const auto* line = std::get_if<LineRow>(&row)) return std::pair(line->firstLine, line->lastLine);
  if (const auto* block = std::get_if<TabBlockRow>(&row)) return std::pair(block->firstLine, block->lastLine());
  return std::nullopt;
}

QString headerText(const HeaderRow& row) {
  // Tab headings come first because tabHeadingText handles their label, present or not; other
  // kinds show their label in capitals or fall back to a default word.
  if (row.kind == SectionKind::tab) return tabHeadingText(row.label);
  if (row.label) return row.label->toUpper();
  switch (row.kind) {
    case SectionKind::verse: return QStringLiteral("VERSE");
    case SectionKind::chorus: return QStringLiteral("CHORUS");
    case SectionKind::bridge: return QStringLiteral("BRIDGE");
    case SectionKind::grid: return QStringLiteral("GRID");
    case SectionKind::none:
    case SectionKind::tab:
    case SectionKind::custom: return QString();
  }
  return QString();
}

// Builds the text of a line with its chords set in between the lyrics, at lyric size. Each chord's
// format and range also cover the narrow spaces on both sides: after the lyric "Hi ", chord "G"
// takes positions 3 to 6, end excluded.
InlineSpan inlineLyricSpan(const LyricLine& line, const ChartChordDisplay& display, const ChartTextStyles& styles) {
  ChartTextStyle chord = styles.chord.withSize(styles.lyric.size);
  QTextCharFormat format;
  format.setFont(chord.font());
  if (chord.color.isValid()) format.setForeground(chord.color);
  InlineSpan span;
  for (const ChordSegment& segment : line.segments()) {
    if (segment.chord) {
      const QString piece = kNarrowSpace + display.chordText(*segment.chord) + kNarrowSpace;
      // Taken before the piece is appended, so it is the piece's position in the final text. Both
      // values count UTF-16 units, as QString and the format ranges do.
      const int start = static_cast<int>(span.text.size());
      const int length = static_cast<int>(piece.size());
      span.formats.append({start, length, format});
      span.chords.push_back({start, start + length});
      span.text += piece;
    }
    span.text += segment.lyric;
  }
  return span;
}

qreal inlineSpanWidth(const InlineSpan& span, const ChartTextStyle& lyric) {
  return chartLayoutWidth(span.text, lyric, span.formats);
}

// Width of one chord-and-lyric cell. With chord 30, space 5 and a chord following, a lyric of 20
// gives max(30, 20, 35) = 35 and a lyric of 40 gives 40. A blank lyric adds its own width after
// the chord and gap instead of lying under them.
qreal pairCellWidth(qreal chordWidth, qreal lyricWidth, bool hasChord, bool lyricBlank, bool nextHasChord,
                    qreal space) {
  if (!hasChord) return std::max(chordWidth, lyricWidth);
  const qreal gap = nextHasChord ? space : 0;
  if (lyricBlank) return chordWidth + gap + lyricWidth;
  return std::max({chordWidth, lyricWidth, chordWidth + gap});
}

bool isPairLine(const Line& line, const ChartChordDisplay& display) {
  // The kind check has to come before the cast below, which is unchecked and valid for the lyric
  // family alone.
  if (!isLyricFamily(line) || !display.shown || display.position != ChordPosition::above) return false;
  const auto& lyric = static_cast<const LyricLine&>(line);
  return lyric.hasChords() && !lyric.isChordsOnly();
}

// Width the row needs on a single line, before any wrapping or scaling. Without a cache it
// measures through a temporary one that lasts for this call.
qreal rowNaturalWidth(const RenderRow& row, const ChartChordDisplay& display, const ChartTextStyles& styles,
                      ChartMeasureCache* cache) {
  ChartMeasureCache own;
  ChartMeasureCache& c = cache ? *cache : own;
  if (const auto* heading = std::get_if<HeaderRow>(&row)) {
    return c.text.width(headerText(*heading), styles.heading) + kHeadingExtraWidth;
  }
  if (const auto* block = std::get_if<TabBlockRow>(&row)) {
    return tabBlockWidth(*block, styles.tab, c.text) + kTabPadding;
  }
  const auto& lineRow = std::get<LineRow>(row);
  // Tested before the line's kind: a folded row still carries a real line, but shows the marker
  // text in its place.
  if (lineRow.foldedChordLines > 0) {
    return c.text.width(chordsMarkerText(lineRow.foldedChordLines), styles.marker);
  }
  const Line& line = *lineRow.line;
  switch (line.kind()) {
    case LineKind::grid:
      return gridRowLayout(static_cast<const GridLine&>(line), display.capoOffset, display.notation, styles.chord,
                           styles.lyric, &c.grid, &c.text)
          .gridWidth;
    case LineKind::lyric:
    case LineKind::gridText: {
      const auto& lyric = static_cast<const LyricLine&>(line);
      if (!display.shown || !lyric.hasChords()) return c.text.width(lyricOnlyText(lyric), styles.lyric);
      if (display.position == ChordPosition::inline_) {
        return inlineSpanWidth(inlineLyricSpan(lyric, display, styles), styles.lyric);
      }
      if (lyric.isChordsOnly()) {
        return c.text.width(chordsOnlyText(lyric, [&](const Chord& chord) { return display.chordText(chord); }),
                            styles.chord);
      }
      return pairLineWidth(lyric, display, styles, c.text);
    }
    case LineKind::empty:
    case LineKind::tab: return 0;
    case LineKind::comment: return commentWidth(static_cast<const CommentLine&>(line), styles.comment, c.text);
  }
  return 0;
}

// Estimates a row's height as unwrapped text. `availableWidth` and `naturalWidth` matter to tab
// blocks alone and both exclude the block's padding; for other rows callers may pass 0.
qreal rowNaturalHeight(const RenderRow& row, const ChartChordDisplay& display, const ChartTextStyles& styles,
                       qreal availableWidth, qreal lyricSize, qreal naturalWidth, ChartMeasureCache* cache) {
  ChartMeasureCache own;
  ChartTextMetrics& metrics = cache ? cache->text : own.text;
  if (std::holds_alternative<HeaderRow>(row)) {
    return ChartSectionHeading::height(metrics.lineHeight(styles.heading), false);
  }
  if (const auto* block = std::get_if<TabBlockRow>(&row)) {
    const qreal a = availableWidth;
    const qreal u = naturalWidth;
    // The block shrinks to fit but not below kMinScale. With 300 available for 400 the ratio is
    // 0.75, if the minimum allows it. An empty width counts as unscaled, which also avoids
    // dividing by zero.
    const qreal scale = (u <= 0 || a >= u) ? 1 : std::max(a / u, TabBlock::kMinScale);
    return lyricSize * static_cast<qreal>(block->lines.size()) * scale + kTabVerticalPadding;
  }
  const auto& lineRow = std::get<LineRow>(row);
  if (lineRow.foldedChordLines > 0) return kMarkerFactor * metrics.lineHeight(styles.lyric);
  const Line& line = *lineRow.line;
  switch (line.kind()) {
    case LineKind::grid: return kGridHeightFactor * styles.chord.size;
    case LineKind::lyric:
    case LineKind::gridText: {
      const auto& lyric = static_cast<const LyricLine&>(line);
      if (!display.shown || !lyric.hasChords() || display.position == ChordPosition::inline_) {
        return metrics.lineHeight(styles.lyric);
      }
      if (lyric.isChordsOnly()) return metrics.lineHeight(styles.chord);
      return metrics.lineHeight(styles.chordCell) + metrics.lineHeight(styles.pairLyric);
    }
    case LineKind::empty:
    case LineKind::tab: return kBlankRowHeight;
    case LineKind::comment: {
      const qreal text = metrics.lineHeight(styles.comment);
      return static_cast<const CommentLine&>(line).style() == CommentStyle::box ? text + kBoxExtraHeight : text;
    }
  }
  return 0;
}

// Stops measuring once a width exceeds `limit`. A result within the limit is the true maximum; a
// larger one only tells that the limit was passed: widths 100, 300, 500 with limit 280 give 300.
// Callers must not take it for the widest row.
qreal widestUpTo(size_t count, const std::function<qreal(size_t)>& widthAt, qreal limit) {
  qreal widest = 0;
  for (size_t i = 0; i < count && !(widest > limit); ++i) widest = std::max(widest, widthAt(i));
  return widest;
}

// Column width to use without a reported geometry. A chart 424 wide has half = 200: rows up to 180
// wide give 180, while a row of 230 gives the full 424, a single column. Wide charts are capped at
// kNarrowColumn.
qreal fallbackColumnWidthFor(qreal chartWidth, const std::function<qreal(qreal)>& naturalWidthUpTo) {
  if (chartWidth >= kWideChart) return std::min(naturalWidthUpTo(kNarrowColumn), kNarrowColumn);
  const qreal half = (chartWidth - 24) / 2;
  const qreal m = naturalWidthUpTo(half);
  return m > half ? chartWidth : m;
}

}  // namespace detail

// `rows` must not be null, as its size sets up one empty cache slot per row. The members are
// initialised in declaration order, so rows_ has to be declared before widths_ and heights_.
ChartRowMeasures::ChartRowMeasures(std::shared_ptr<const std::vector<detail::RenderRow>> rows,
                                   ChartChordDisplay display, ChartTextStyles styles, ChartTextMetrics text)
    : rows_(std::move(rows)),
      display_(display),
      styles_(std::move(styles)),
      widths_(rows_->size()),
      heights_(rows_->size()) {
  cache_.text = std::move(text);
}

qreal ChartRowMeasures::rowWidthAt(size_t index) const {
  if (index >= rows_->size()) return 0;
  std::optional<qreal>& cached = widths_[index];
  if (!cached) cached = detail::rowNaturalWidth((*rows_)[index], display_, styles_, &cache_);
  return *cached;
}

// Extra space above a chord-over-lyric row, half the lyric size, so 8 at size 16. The first row
// gets none. rowHeightAt stores it as part of the cached height.
qreal ChartRowMeasures::pairGapAt(size_t index) const {
  if (index == 0 || index >= rows_->size()) return 0;
  if (!display_.shown || display_.position != ChordPosition::above) return 0;
  const auto* line = std::get_if<detail::LineRow>(&(*rows_)[index]);
  if (!line || line->foldedChordLines > 0 || !detail::isPairLine(*line->line, display_)) return 0;
  return 0.5 * styles_.lyric.size;
}

bool ChartRowMeasures::atColumnTop(size_t index) const {
  if (index == 0) return true;
  return columnStarts_ && columnStarts_->contains(static_cast<int>(index));
}

// Height of a row in a column of the given width. Tab blocks are computed on each call because
// their scale depends on that width; other heights don't, so one cached value serves all columns.
qreal ChartRowMeasures::rowHeightAt(size_t index, qreal columnWidth) const {
  if (index >= rows_->size()) return 0;
  const detail::RenderRow& row = (*rows_)[index];
  if (std::holds_alternative<detail::TabBlockRow>(row)) {
    return detail::rowNaturalHeight(row, display_, styles_, columnWidth - kTabPadding, styles_.lyric.size,
                                    rowWidthAt(index) - kTabPadding, &cache_);
  }
  std::optional<qreal>& cached = heights_[index];
  if (!cached) {
    cached = detail::rowNaturalHeight(row, display_, styles_, 0, styles_.lyric.size, 0, &cache_) + pairGapAt(index);
  }
  // Applied after the cache, since which headers stand at a column top changes with each
  // beginLayout; storing the reduced height would leave it wrong for the next layout.
  const bool lowered = std::holds_alternative<detail::HeaderRow>(row) && atColumnTop(index);
  return lowered ? *cached - ChartHeaderGap::kGap : *cached;
}

qreal ChartRowMeasures::naturalWidthUpTo(qreal limit) const {
  return detail::widestUpTo(
      rows_->size(), [this](size_t i) { return rowWidthAt(i); }, limit);
}

// The first result is kept without its `chartWidth`, so a call with another width returns the old
// value until beginLayout clears it.
qreal ChartRowMeasures::fallbackColumnWidth(qreal chartWidth) const {
  if (!fallback_) {
    fallback_ = detail::fallbackColumnWidthFor(chartWidth, [this](qreal limit) { return naturalWidthUpTo(limit); });
  }
  return *fallback_;
}

// The narrowest width the tab blocks and grids can take: a tab block counts at its smallest scale,
// a grid at its full width. It depends on row widths alone, so it stays valid across layouts.
qreal ChartRowMeasures::rigidContentWidth() const {
  if (rigid_) return *rigid_;
  // Both widths are row widths already: a grid row's is its gridWidth, a
  // tab block's its widest line + the padding.
  qreal rigid = 0;
  for (size_t i = 0; i < rows_->size(); ++i) {
    const detail::RenderRow& row = (*rows_)[i];
    if (std::holds_alternative<detail::TabBlockRow>(row)) {
      // Only the text scales: the padding is taken off, the rest is scaled, and the padding is
      // added back whole.
      rigid = std::max(rigid, TabBlock::kMinScale * (rowWidthAt(i) - kTabPadding) + kTabPadding);
    } else if (const auto* line = std::get_if<detail::LineRow>(&row)) {
      if (line->foldedChordLines == 0 && line->line->kind() == LineKind::grid) rigid = std::max(rigid, rowWidthAt(i));
    }
  }
  rigid_ = rigid;
  return rigid;
}

// Starts a layout with the rows that begin its columns, or none while they aren't known, when just
// row 0 counts as a column top.
void ChartRowMeasures::beginLayout(std::optional<QList<int>> columnStarts) {
  columnStarts_ = std::move(columnStarts);
  fallback_.reset();
}

}  // namespace qv
