#pragma once

// The colouring of the song editor's chart field: which stretches of the
// ChordPro text are chords, section markers, comments, other directives or
// plain text. Pure and linear in the text; nothing is kept between passes.
//
// Thread: any.

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

enum class ChartStyleRole { plain, chord, sectionMarker, comment, directive };

// One run: `length` UTF-16 units from `start`, never empty.
struct ChartStyleRun {
  int start = 0;
  int length = 0;
  ChartStyleRole role = ChartStyleRole::plain;
  // Part of the input method's composing range.
  bool underline = false;
  friend bool operator==(const ChartStyleRun&, const ChartStyleRun&) = default;
};

// The style of one whole line (without its "\n") given whether it lies in a
// tab block, and whether the tab block goes on after it. A lyric line comes
// back as plain: its chords are cut by appendLyricRuns.
struct ChartLineStyle {
  ChartStyleRole role = ChartStyleRole::plain;
  bool lyric = false;
  bool insideTabAfter = false;
};
ChartLineStyle chartLineStyle(const QString& line, bool insideTab);

// Appends the runs of one lyric line that starts at `offset` in the text:
// every "[" with a "]" after it on the line opens a chord run through that
// "]"; a "[" without one ends the scan and the rest is plain.
void appendLyricRuns(const QString& line, int offset, std::vector<ChartStyleRun>& runs);

// The runs of the whole text, covering it once in order; each "\n" is a
// plain run of its own. `composing` (start, end) underlines what it
// overlaps when both ends are non-negative and it is not empty.
std::vector<ChartStyleRun> chartStyleRuns(const QString& text, std::optional<std::pair<int, int>> composing = {});

// Splits the runs that overlap [start, end) so that the overlap is
// underlined; the others stay as they are.
std::vector<ChartStyleRun> underlineComposingRange(const std::vector<ChartStyleRun>& runs, int start, int end);

}  // namespace qv
