#pragma once

// How chart lines are shown as rows, shared by the screen renderer and the
// printed sheet so both agree: runs of chord-only lines that collapse into one
// marker row when chords are hidden, the one-line chord and lyric texts of a
// lyric line, and the lyric line height under chords for a few chart fonts.
// Pure; any thread.

#include "chordpro/chart_model.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

namespace qv {

// One row of a section's compact layout.
struct ChartLineRun {
  // The first line of the run.
  LinePtr line;
  // Index of the first line in the section's line list.
  int start = 0;
  // Index of the run's last chord-only line; `start` for a single line.
  int end = 0;
  // The chord-only lines in the run; 0 for an ordinary single line.
  int chordLineCount = 0;

  bool operator==(const ChartLineRun& other) const = default;
};

// The runs of a line list, each worked out only when the iteration reaches
// it. A view: the line list must outlive it and its iterators.
class ChartLineRuns {
 public:
  class Iterator {
   public:
    using value_type = ChartLineRun;
    using difference_type = std::ptrdiff_t;
    using reference = const ChartLineRun&;
    using pointer = const ChartLineRun*;
    using iterator_category = std::forward_iterator_tag;

    Iterator() = default;
    reference operator*() const { return run_; }
    pointer operator->() const { return &run_; }
    Iterator& operator++();
    Iterator operator++(int);
    // Iterators of one view are equal at the same run.
    bool operator==(const Iterator& other) const { return run_.start == other.run_.start; }

   private:
    friend class ChartLineRuns;
    Iterator(const std::vector<LinePtr>* lines, bool chordsShown, int start);

    const std::vector<LinePtr>* lines_ = nullptr;
    bool chordsShown_ = false;
    ChartLineRun run_;
  };

  ChartLineRuns(const std::vector<LinePtr>& lines, bool chordsShown);

  Iterator begin() const;
  Iterator end() const;

 private:
  const std::vector<LinePtr>* lines_;
  bool chordsShown_;
};

// The rows of `lines`. With `chordsShown` false (the view hides chords, or
// the chart has none) consecutive chord-only lines (a grid row with a chord
// counts) form one run, passing over empty and blank lyric lines between
// them; blank lines after the last one come out as rows of their own. Every
// other line is a run of its own with count 0.
ChartLineRuns chartLineRuns(const std::vector<LinePtr>& lines, bool chordsShown);
ChartLineRuns chartLineRuns(std::vector<LinePtr>&& lines, bool chordsShown) = delete;

// The marker row of a collapsed run: '1 line of chords', '4 lines of chords'.
QString chordsMarkerText(int count);

// The line's chords as `formatChord` shows them (notation, capo) with the
// lyric text between them; two chords with nothing between get one blank:
// '[G][C]' gives 'G C', '[G] |[C]' gives 'G |C'.
QString chordsOnlyText(const LyricLine& lyricLine, const std::function<QString(const Chord&)>& formatChord);

// The line's lyrics; with chords, white space runs collapsed and trimmed,
// without chords exactly as written.
QString lyricOnlyText(const LyricLine& lyricLine);

// The lyric line height under chords, as a multiple of the font size: 1.3
// for "Bitter", 1.5 for "JetBrains Mono", 1.15 for any other or no family.
double chordPairLyricLineHeightFor(const std::optional<QString>& fontFamily);

}  // namespace qv
