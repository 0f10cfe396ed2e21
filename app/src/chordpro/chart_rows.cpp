/*
 * Groups chart lines into rows and builds the one-line texts for them. An iterator holds just its
 * current run; building or advancing it calls runAt, which scans forward from a start index and,
 * with chords hidden, folds chord-only lines together. Nothing is cached, so each pass over the
 * view scans again, reading the caller's list through a pointer. The text and line-height helpers
 * stand apart from the iteration and depend on their arguments alone.
 */
#include "chordpro/chart_rows.h"

#include "chordpro/note_anchor.h"
#include "core/text.h"

#include <algorithm>
#include <ranges>

namespace qv {
namespace {

static_assert(std::forward_iterator<ChartLineRuns::Iterator>);
static_assert(std::ranges::forward_range<ChartLineRuns>);

// The cast relies on lyric, grid and gridText lines being LyricLine objects; a new kind belongs in
// that group only if it is one too.
bool isChordOnly(const Line& line) {
  switch (line.kind()) {
    case LineKind::lyric:
    case LineKind::grid:
    case LineKind::gridText: return static_cast<const LyricLine&>(line).isChordsOnly();
    case LineKind::comment:
    case LineKind::tab:
    case LineKind::empty: return false;
  }
  return false;
}

// Lines a run passes over between two chord-only lines.
bool isBlank(const Line& line) {
  switch (line.kind()) {
    case LineKind::lyric:
    case LineKind::grid:
    case LineKind::gridText: {
      const auto& lyric = static_cast<const LyricLine&>(line);
      return !lyric.hasChords() && std::all_of(lyric.segments().begin(), lyric.segments().end(),
                                               [](const ChordSegment& s) { return trimUnicode(s.lyric).isEmpty(); });
    }
    case LineKind::empty: return true;
    case LineKind::comment:
    case LineKind::tab: return false;
  }
  return false;
}

ChartLineRun runAt(const std::vector<LinePtr>& lines, bool chordsShown, int start) {
  const int size = static_cast<int>(lines.size());
  // Any start at or past the size gives the same end run, so end() compares equal and advancing
  // beyond it stays there.
  if (start >= size) return {nullptr, size, size, 0};
  const LinePtr& line = lines[start];
  if (chordsShown || !isChordOnly(*line)) return {line, start, start, 0};
  ChartLineRun run{line, start, start, 1};
  for (int i = start + 1; i < size; ++i) {
    if (isChordOnly(*lines[i])) {
      // Only a chord-only line moves `end`. For chords, blank, chords, blank, lyric from 0, the
      // run ends at 2 with count 2, and the next starts at 3, the trailing blank.
      run.end = i;
      ++run.chordLineCount;
    } else if (!isBlank(*lines[i])) {
      break;
    }
  }
  return run;
}

}  // namespace

ChartLineRuns::Iterator::Iterator(const std::vector<LinePtr>* lines, bool chordsShown, int start)
    : lines_(lines), chordsShown_(chordsShown), run_(runAt(*lines, chordsShown, start)) {}

ChartLineRuns::Iterator& ChartLineRuns::Iterator::operator++() {
  run_ = runAt(*lines_, chordsShown_, run_.end + 1);
  return *this;
}

ChartLineRuns::Iterator ChartLineRuns::Iterator::operator++(int) {
  Iterator before = *this;
  ++*this;
  return before;
}

ChartLineRuns::ChartLineRuns(const std::vector<LinePtr>& lines, bool chordsShown)
    : lines_(&lines), chordsShown_(chordsShown) {}

ChartLineRuns::Iterator ChartLineRuns::begin() const { return Iterator(lines_, chordsShown_, 0); }

ChartLineRuns::Iterator ChartLineRuns::end() const {
  return Iterator(lines_, chordsShown_, static_cast<int>(lines_->size()));
}

ChartLineRuns chartLineRuns(const std::vector<LinePtr>& lines, bool chordsShown) {
  return ChartLineRuns(lines, chordsShown);
}

QString chordsMarkerText(int count) {
  return QString::number(count) + (count == 1 ? QStringLiteral(" line") : QStringLiteral(" lines")) +
         QStringLiteral(" of chords");
}

QString chordsOnlyText(const LyricLine& lyricLine, const std::function<QString(const Chord&)>& formatChord) {
  const auto& segments = lyricLine.segments();
  QString out;
  for (size_t i = 0; i < segments.size(); ++i) {
    const auto& segment = segments[i];
    if (segment.chord) out += formatChord(*segment.chord);
    out += segment.lyric;
    // The last segment gets no blank, nor does a chord followed by lyric text, even if that text
    // is only a space.
    if (segment.chord && segment.lyric.isEmpty() && i + 1 < segments.size() && segments[i + 1].chord) out += u' ';
  }
  return out;
}

QString lyricOnlyText(const LyricLine& lyricLine) {
  const QString lyrics = lineText(lyricLine);
  return lyricLine.hasChords() ? collapseWhiteSpace(lyrics) : lyrics;
}

double chordPairLyricLineHeightFor(const std::optional<QString>& fontFamily) {
  // An absent family equals no literal, so it falls through to 1.15; names must match exactly,
  // including case.
  if (fontFamily == u"Bitter") return 1.3;
  if (fontFamily == u"JetBrains Mono") return 1.5;
  return 1.15;
}

}  // namespace qv
