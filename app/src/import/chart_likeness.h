#pragma once

#include "core/ordered_map.h"

#include <QString>
#include <QStringView>

namespace qv {

// The signals of a chart likeness, in the order they are computed.
enum class ChartSignal {
  chordsOverLyrics,
  lyricLines,
  sectionLabels,
  directives,
  textDensity,
  orphanChords,
  shortTokens,
  boilerplate,
  sparseText,
  musicGlyphs,
};

// The signal's name as the text form shows it ("chordsOverLyrics").
QString chartSignalName(ChartSignal signal);

// How much a text reads like a chord chart, 0 to 1, with the weighted
// signals that made the score up (only those that counted, in the order
// they were computed). A value; any thread.
struct ChartLikeness {
  double score = 0.0;
  // The signals that counted ('signals' is a Qt keyword).
  OrderedMap<ChartSignal, double> signalValues{};
  // "ChartLikeness(0.74, chordsOverLyrics 0.55, lyricLines 0.15)": the
  // score and each value with two decimals.
  QString toString() const;
};

// The likeness of a PDF's extracted `text` over `pages` pages (below 1
// counts as 1): chords over lyrics, lyric lines, labels and directives
// raise it; orphan chord lines, score marks, boilerplate, sparse text and
// music-font glyphs lower it. A blank text scores 0 with no signals. Pure
// and total; any thread.
ChartLikeness scoreChartLikeness(const QString& text, int pages);

// How much a line reads like a chart's sung words. Pure; any thread.

// Every code point of the token is a music-font or symbol glyph (private
// use, musical symbols, U+2669 to U+266F, U+0080 to U+00FF); true for an
// empty token. A lone surrogate is no glyph.
bool isGlyphToken(QStringView token);
// The line is 8 to 120 characters long, has at least 3 pieces between white
// space runs (a leading or trailing run gives an empty piece, which counts)
// and at least 0.8 of them are words: a letter, no digit, not glyphs only.
bool isLyricLine(QStringView line);

}  // namespace qv
