/*
 * Cuts rows that are too wide into several rows of the same kind, keeping their order.
 * wrapChartSheetRows first decides which runs of tab rows span both columns, then sends each row
 * to the cutter for its kind: hardWrap for tabs, wrapText for comments, wrapPair for chords with
 * lyrics. Pieces are copies of their row, so spacing, style and flags carry over. The cutters need
 * a width of at least 1 to make progress, which wrapChartSheetRows ensures before calling them.
 */
#include "print/chart_sheet_wrap.h"

#include <algorithm>

namespace qv {

namespace {

bool isLowSurrogateAt(const QString& text, qsizetype i) { return i < text.size() && text[i].isLowSurrogate(); }

// A cut at `cut` moved off the middle of a surrogate pair; 2 when that would
// leave nothing before it.
qsizetype safeCut(const QString& text, qsizetype cut) {
  if (!isLowSurrogateAt(text, cut)) return cut;
  return cut - 1 > 0 ? cut - 1 : 2;
}

// Drops nothing: the pieces joined give the text back, so 10 characters at width 4 become 4, 4 and
// 2. The early return also gives an empty text its one piece, which the loop would not.
std::vector<QString> hardWrap(const QString& text, int width) {
  if (text.size() <= width) return {text};
  std::vector<QString> pieces;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype cut = std::min<qsizetype>(start + width, text.size());
    // The cut has to stay beyond `start` or the loop would never end, so at width 1 a surrogate
    // pair goes out whole, two units wide.
    if (isLowSurrogateAt(text, cut)) cut = cut - 1 > start ? cut - 1 : std::min<qsizetype>(start + 2, text.size());
    pieces.push_back(text.mid(start, cut - start));
    start = cut;
  }
  return pieces;
}

QString trimmedEnd(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  return text.left(end);
}

QString trimmedStart(const QString& text) {
  qsizetype start = 0;
  while (start < text.size() && text[start].isSpace()) ++start;
  return text.mid(start);
}

std::vector<QString> wrapText(const QString& text, int width) {
  if (text.size() <= width) return {text};
  std::vector<QString> pieces;
  QString rest = text;
  while (rest.size() > width) {
    // The search includes index `width` itself, so a word ending exactly at the width still fits:
    // "one two three" at 7 gives "one two" and "three". A blank at column 0 does not count, as
    // cutting there would give an empty piece.
    qsizetype cut = rest.lastIndexOf(u' ', width);
    if (cut <= 0) cut = safeCut(rest, width);
    pieces.push_back(trimmedEnd(rest.left(cut)));
    rest = trimmedStart(rest.mid(cut));
  }
  if (!rest.isEmpty()) pieces.push_back(rest);
  return pieces;
}

// Blank at `i`, or past the end.
bool blankAt(const QString& text, qsizetype i) { return i >= text.size() || text[i] == u' '; }
// A missing chord line is blank at every column, so the lyrics alone decide the cut.
bool blankAt(const std::optional<QString>& text, qsizetype i) { return !text || blankAt(*text, i); }

// Tries the rightmost column where both lines are blank, then one that splits a word but no chord.
// "Amazing grace how" with C at 0 and G at 8 is cut at 7 for width 10, because columns 10 to 8
// fall inside "grace". The result is at least 1, which wrapPair needs to finish.
qsizetype breakPoint(const std::optional<QString>& chords, const QString& lyrics, int width, bool inlineAware) {
  for (qsizetype column = width; column >= 1; --column) {
    if (blankAt(lyrics, column) && !isLowSurrogateAt(lyrics, column) && blankAt(chords, column)) return column;
  }
  for (qsizetype column = width; column >= 1; --column) {
    if (inlineAware && chords && column < chords->size() && (*chords)[column - 1] == u']' &&
        (*chords)[column] == u'[') {
      return column;
    }
    if (!isLowSurrogateAt(lyrics, column) && blankAt(chords, column)) return column;
  }
  if (inlineAware && chords) {
    // Reached when a bracketed chord fills the line. The cut goes before it or, if it starts at
    // column 0, after it: "[F#m7b5]" at width 4 stays whole and its piece is 8 wide.
    for (const auto& run : chartSheetChordRuns(*chords, true)) {
      if (run.start < width && run.end > width) return run.start > 0 ? run.start : run.end;
    }
  }
  if (isLowSurrogateAt(lyrics, width)) return width == 1 ? 2 : width - 1;
  return width;
}

// None rather than an empty string, so that a piece without chords is one line high instead of
// two.
std::optional<QString> nonBlank(const QString& text) {
  QString trimmed = trimmedEnd(text);
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

qsizetype longerOf(const ChartSheetItem& pair) {
  return std::max(pair.chords ? pair.chords->size() : 0, pair.text.size());
}

void wrapPair(const ChartSheetItem& pair, int width, bool textPreserving, std::vector<ChartSheetItem>& out) {
  if (longerOf(pair) <= width) {
    out.push_back(pair);
    return;
  }
  // In text mode the mask is treated like any chord line, without regard to its brackets.
  const bool inlineAware = pair.isInline && !textPreserving;
  ChartSheetItem rest = pair;
  while (longerOf(rest) > width) {
    const qsizetype cut = breakPoint(rest.chords, rest.text, width, inlineAware);
    ChartSheetItem piece = rest;
    piece.chords = rest.chords ? nonBlank(rest.chords->left(cut)) : std::nullopt;
    piece.text = trimmedEnd(rest.text.left(cut));
    out.push_back(piece);

    rest.chords = rest.chords ? nonBlank(rest.chords->mid(cut)) : std::nullopt;
    rest.text = rest.text.mid(cut);
    if (!textPreserving) {
      qsizetype drop = 0;
      // Counts columns that are blank in both lines and takes the same number off each, so chords
      // stay over their syllables. The bound is needed because blankAt is true past the end and
      // the loop would not stop.
      while (drop < std::max(rest.text.size(), rest.chords ? rest.chords->size() : 0) && blankAt(rest.text, drop) &&
             blankAt(rest.chords, drop)) {
        ++drop;
      }
      rest.text = rest.text.mid(drop);
      if (rest.chords) rest.chords = nonBlank(rest.chords->mid(drop));
    }
    // Nothing printable is left, so no empty row is added after the last piece.
    if (!rest.chords && rest.text.trimmed().isEmpty()) return;
  }
  out.push_back(rest);
}

}  // namespace

std::vector<ChartChordRun> chartSheetChordRuns(const QString& text, bool inlineChords) {
  std::vector<ChartChordRun> runs;
  qsizetype start = -1;  // -1 while no run is open
  // Goes one step past the end, where blankAt is true, to close a run that reaches it. Closing
  // comes before opening, so one index can do both: with inlineChords "[C][G] [Am]" gives [0, 3),
  // [3, 6) and [7, 11), without it [0, 6) and [7, 11).
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool blank = blankAt(text, i);
    if (start >= 0 && (blank || (inlineChords && text[i] == u'[' && i > 0 && text[i - 1] == u']'))) {
      runs.push_back({start, i});
      start = -1;
    }
    if (!blank && start < 0) start = i;
  }
  return runs;
}

std::vector<ChartSheetItem> wrapChartSheetRows(const std::vector<ChartSheetItem>& rows, int width, bool textPreserving,
                                               std::optional<int> spanWidth) {
  width = std::max(width, 1);
  std::vector<bool> spanning(rows.size(), false);
  // One wide row makes its whole run span, so rows of a tab that belong together are not split
  // between column and page width. With width 40 and spanWidth 84, neighbouring tab rows of 30 and
  // 60 both span, and neither is cut.
  if (spanWidth) {
    for (size_t i = 0; i < rows.size();) {
      if (rows[i].kind != ChartSheetKind::tab) {
        ++i;
        continue;
      }
      size_t end = i;
      bool wide = false;
      while (end < rows.size() && rows[end].kind == ChartSheetKind::tab) wide |= rows[end++].text.size() > width;
      std::fill(spanning.begin() + i, spanning.begin() + end, wide);
      i = end;
    }
  }
  std::vector<ChartSheetItem> out;
  out.reserve(rows.size());
  const auto pieces = [&out](const ChartSheetItem& row, const std::vector<QString>& texts, bool spans) {
    for (const auto& text : texts) {
      ChartSheetItem piece = row;
      piece.text = text;
      piece.spans = spans;
      out.push_back(std::move(piece));
    }
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    switch (row.kind) {
      case ChartSheetKind::grid:
      case ChartSheetKind::blank:
      case ChartSheetKind::label: out.push_back(row); break;
      case ChartSheetKind::pair: wrapPair(row, width, textPreserving, out); break;
      case ChartSheetKind::tab:
        if (spanning[i]) {
          // `spanning` is set only when there is a spanWidth, so it has a value here. Short rows
          // of the run come out as one piece, marked as spanning.
          pieces(row, hardWrap(row.text, std::max(*spanWidth, 1)), true);
        } else if (row.text.size() > width) {
          // Reached only without a spanWidth, since with one a tab row this wide is already
          // spanning.
          pieces(row, hardWrap(row.text, width), false);
        } else {
          out.push_back(row);
        }
        break;
      case ChartSheetKind::comment:
        if (row.text.size() > width) {
          pieces(row, wrapText(row.text, width), row.spans);
        } else {
          out.push_back(row);
        }
        break;
    }
  }
  return out;
}

}  // namespace qv
