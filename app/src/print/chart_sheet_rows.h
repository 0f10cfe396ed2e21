#pragma once

// A printed chart as a list of rows, the heights of every row kind at a body
// size and line spacing, and the rows' plain-text form. Every text in a row
// is already printable (printableLatin1), so later steps measure and wrap
// exactly what is printed; widths are counted in characters of the
// monospaced body font. Pure; any thread.

#include "chordpro/chart_model.h"
#include "chordpro/notation.h"
#include "settings/print_page_settings.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

// The printed line height over the body size: the gap between charts and
// the spacing of the lines derive from it.
inline constexpr double kCompactFactor = 1.16;

enum class ChartSheetKind { blank, tab, comment, label, pair, grid };

// One printed row: an immutable value. Which fields mean something depends
// on the kind; the factories below make each kind.
struct ChartSheetItem {
  ChartSheetKind kind = ChartSheetKind::blank;
  PrintLineSpacing spacing = PrintLineSpacing::compact;
  // Tab, comment and label: the row's text. Pair: the lyric line (the
  // bracketed line when inline, the note when a summary, empty when chords
  // only). Grid: the grid line's source text.
  QString text;
  // Pair: the chord line, the mask of the bracketed chords when inline, or
  // the chords of a chord-only line; none for a lyric-only pair and a grid.
  std::optional<QString> chords;
  // Tab: printed across both columns (set only by wrapping).
  bool spans = false;
  CommentStyle commentStyle = CommentStyle::plain;
  // Label: no row was made before it.
  bool first = false;
  SectionKind sectionKind = SectionKind::none;
  bool isInline = false;
  bool chordsOnly = false;
  bool summary = false;
  // Grid: the row, the frets by which chord shapes are lowered, the
  // notation and whether chord cells are shown.
  std::shared_ptr<const GridLine> grid;
  int shapeShift = 0;
  ChordNotation notation = ChordNotation::standard;
  bool showChords = true;

  static ChartSheetItem blank();
  static ChartSheetItem tab(QString text, bool spans = false);
  static ChartSheetItem comment(QString text, CommentStyle style);
  static ChartSheetItem label(bool first, SectionKind kind, QString text);
  static ChartSheetItem pair(std::optional<QString> chords, QString lyrics, bool isInline = false,
                             bool chordsOnly = false, bool summary = false);
  static ChartSheetItem gridRow(std::shared_ptr<const GridLine> line, int shapeShift, ChordNotation notation,
                                bool showChords);

  // Pairs and grids both answer true: a grid is a kind of pair.
  bool isPair() const { return kind == ChartSheetKind::pair || kind == ChartSheetKind::grid; }
  // The row's height in points at body size `bodySize` and its spacing.
  double height(double bodySize) const;
  // The same content at another spacing.
  ChartSheetItem withSpacing(PrintLineSpacing lineSpacing) const;
  // Whether a column or page may end right after this row: not after a
  // label or a blank, so a heading never ends a page without its first row.
  bool allowsBreakAfter() const;
  // Grid: a cell's printed text (the chord's shape for the shift in the
  // notation, "" for ".", other cells as written).
  QString gridText(const GridToken& token) const;

  bool operator==(const ChartSheetItem& other) const = default;
};

// What buildChartSheetRows prints of a chart and with which values.
struct ChartSheetRowOptions {
  // Used only to expand metadata references in the chart's lines.
  std::optional<QString> artist = std::nullopt;
  std::optional<QString> key = std::nullopt;
  std::optional<qint64> tempo = std::nullopt;
  QString title = QString();
  // The frets by which chord shapes are lowered (the printing capo minus
  // the chart's own; may be negative).
  int shapeShift = 0;
  bool inlineChords = false;
  ChordNotation notation = ChordNotation::standard;
  bool showChords = true;
  bool showComments = true;
  PrintLineSpacing lineSpacing = PrintLineSpacing::compact;
};

// The rows of `chart`: a label per section that has a kind, its lines as
// pairs, grids, comments, tabs and blanks, runs of chord-only lines
// summarised when chords are hidden; blank rows at either end dropped.
std::vector<ChartSheetItem> buildChartSheetRows(const ChordProSongPtr& chart, const ChartSheetRowOptions& options);

// The rows as plain text, one or two lines each, every line ending in "\n".
QString chartSheetRowsText(const std::vector<ChartSheetItem>& rows);

}  // namespace qv
