#pragma once

// The chart as one flat list of render rows (a heading per section, a row
// per chart line or folded run of chords-only lines, a row per block of
// tablature), and the sizes of each row measured from its text alone. The
// row views draw exactly these sizes, so the column flow and the note
// placement can try arrangements without laying rows out.
//
// Chart line index: the lines of all sections in order, from 0; metadata
// directives take none.
//
// Thread: the UI thread (fonts).

#include "chordpro/chart_model.h"
#include "chordpro/notation.h"
#include "settings/chord_display_options.h"
#include "ui/chart/chart_text_style.h"
#include "ui/chart/chord_patch.h"
#include "ui/chart/column_flow.h"
#include "ui/chart/grid_row.h"

#include <QList>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace qv {

// The left indent of a plain or italic comment's text: the stripe,
// max(0.18 f, 4), plus a gap of 0.4 f.
qreal commentStripeInset(qreal fontSize);

// The chart's text styles at lyric size L (chords 0.85 L bold, comments
// 0.8 L, headings 0.75 L bold, markers 0.6 L italic, tab L monospaced).
struct ChartTextStyles {
  ChartTextStyle lyric;
  ChartTextStyle chord;
  ChartTextStyle chordCell;  // the chord with line height 1
  ChartTextStyle pairLyric;  // the lyric under chords
  ChartTextStyle marker;
  ChartTextStyle comment;
  ChartTextStyle heading;
  ChartTextStyle tab;

  // The typography for `families` (family first, then fallbacks) at
  // `lyricSize`; every colour unset.
  static ChartTextStyles forFont(const QStringList& families, qreal lyricSize);
};

// How chords are shown on one build.
struct ChartChordDisplay {
  bool shown = true;  // the switch is on and the chart has a chord
  ChordPosition position = ChordPosition::above;
  int capoOffset = 0;  // the view's capo less the declared one
  ChordNotation notation = ChordNotation::standard;

  // The chord as the reader plays it with the capo, in the notation.
  QString chordText(const Chord& chord) const;
};

// What one build measures once and keeps, shared by its measures and its
// row views: text widths and line heights, and each grid section's cell
// width.
struct ChartMeasureCache {
  ChartTextMetrics text;
  GridCellWidths grid;
};

namespace detail {

struct HeaderRow {
  int sectionIndex = 0;  // among the chart's sections only
  SectionKind kind = SectionKind::none;
  std::optional<QString> label;
};

struct LineRow {
  int lastLine = 0;
  int foldedChordLines = 0;  // 0 for an ordinary line
  LinePtr line;              // the first line of a folded run
  int firstLine = 0;
};

struct TabBlockRow {
  std::vector<std::shared_ptr<const TabLine>> lines;  // at least one
  int firstLine = 0;
  int lastLine() const { return firstLine + static_cast<int>(lines.size()) - 1; }
};

using RenderRow = std::variant<HeaderRow, LineRow, TabBlockRow>;

// The song (metadata references expanded) as render rows: headings, lines,
// folded runs when chords are hidden, tab blocks; comment lines outside tab
// sections only with `showComments`; no blank lines at either end.
std::vector<RenderRow> flatten(const ChordProSongPtr& song, const std::optional<QString>& artist,
                               const std::optional<QString>& key, std::optional<qint64> tempo, const QString& title,
                               bool chordsShown, bool showComments);
// Appends the rows of a tab section: its heading directly above its first
// block (first of all when it has none).
void flattenTabSection(std::vector<RenderRow>& rows, const Section& section, int sectionIndex, int firstLine);
// `rows` without leading and trailing empty lines.
std::vector<RenderRow> trimEdgeBlankRows(std::vector<RenderRow> rows);

ChartRowKind rowKindOf(const RenderRow& row);
// The first and last chart line a row stands for; none for a heading.
std::optional<std::pair<int, int>> lineRangeOf(const RenderRow& row);

// A heading's text, upper case: a tab section's `tabHeadingText`, else the
// label or the kind's name.
QString headerText(const HeaderRow& row);

// A line with its chords inside the text: each chord between two U+202F in
// the chord style at the lyric size, the lyrics in the lyric style.
struct InlineSpan {
  QString text;
  QList<QTextLayout::FormatRange> formats;
  std::vector<TextRange> chords;
};
InlineSpan inlineLyricSpan(const LyricLine& line, const ChartChordDisplay& display, const ChartTextStyles& styles);
// The width of `span` laid out as one paragraph on one line.
qreal inlineSpanWidth(const InlineSpan& span, const ChartTextStyle& lyric);

// The width of one chord/lyric pair cell; `space` is one space in the chord
// style, added when the next segment has a chord.
qreal pairCellWidth(qreal chordWidth, qreal lyricWidth, bool hasChord, bool lyricBlank, bool nextHasChord, qreal space);

// Whether a lyric-family line with chords shows as a chord/lyric pair line.
bool isPairLine(const Line& line, const ChartChordDisplay& display);

// With `cache` each text, line height and grid section is measured once
// for all rows of a build.
qreal rowNaturalWidth(const RenderRow& row, const ChartChordDisplay& display, const ChartTextStyles& styles,
                      ChartMeasureCache* cache = nullptr);
// `availableWidth` and `naturalWidth` matter only for tab blocks.
qreal rowNaturalHeight(const RenderRow& row, const ChartChordDisplay& display, const ChartTextStyles& styles,
                       qreal availableWidth, qreal lyricSize, qreal naturalWidth, ChartMeasureCache* cache = nullptr);

// The widest-row walk over `count` rows whose widths `widthAt` gives.
qreal widestUpTo(size_t count, const std::function<qreal(size_t)>& widthAt, qreal limit);
// The fallback column width of a chart `chartWidth` wide, from the walk.
qreal fallbackColumnWidthFor(qreal chartWidth, const std::function<qreal(qreal)>& naturalWidthUpTo);

}  // namespace detail

// The measures of one build over its rows: widths and heights cached per
// row index (tab-block heights follow the column width), the widest-row
// walk and the fallback column width, computed once per layout.
class ChartRowMeasures {
 public:
  // `text`: the text measures to start from (a build before's).
  ChartRowMeasures(std::shared_ptr<const std::vector<detail::RenderRow>> rows, ChartChordDisplay display,
                   ChartTextStyles styles, ChartTextMetrics text = {});

  const std::vector<detail::RenderRow>& rows() const { return *rows_; }
  const ChartTextStyles& styles() const { return styles_; }
  const ChartChordDisplay& display() const { return display_; }
  // The build's text and grid measures, which the row views share.
  ChartMeasureCache& cache() const { return cache_; }

  qreal rowWidthAt(size_t index) const;
  qreal pairGapAt(size_t index) const;
  // The height in a column `columnWidth` wide; a heading at a column top is
  // 7 lower.
  qreal rowHeightAt(size_t index, qreal columnWidth) const;
  // The running widest row, walking from row 0 and stopping as soon as it
  // exceeds `limit`.
  qreal naturalWidthUpTo(qreal limit) const;
  // The column width to assume before the flow reports its geometry.
  qreal fallbackColumnWidth(qreal chartWidth) const;
  // The narrowest the chart may be: the widest unfolded grid row, or 0.55 ×
  // the widest tab line + 20; 0 without either.
  qreal rigidContentWidth() const;

  // A new layout: the column starts reported (none before the first
  // report) and the fallback width forgotten.
  void beginLayout(std::optional<QList<int>> columnStarts);

 private:
  bool atColumnTop(size_t index) const;

  std::shared_ptr<const std::vector<detail::RenderRow>> rows_;
  ChartChordDisplay display_;
  ChartTextStyles styles_;
  mutable std::vector<std::optional<qreal>> widths_;
  mutable std::vector<std::optional<qreal>> heights_;
  mutable std::optional<qreal> fallback_;
  mutable std::optional<qreal> rigid_;
  mutable ChartMeasureCache cache_;
  std::optional<QList<int>> columnStarts_;
};

}  // namespace qv
