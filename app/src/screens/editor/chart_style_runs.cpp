/*
 * Cuts ChordPro text into coloured runs in one forward pass. chartStyleRuns walks the text line by
 * line and asks chartLineStyle for each line's role, carrying the tab-block flag from one line to
 * the next, so lines have to be classified in order from the top. Lyric lines are cut further at
 * their brackets by appendLyricRuns, and a composing range is laid over the finished runs last.
 */
#include "screens/editor/chart_style_runs.h"

#include "chordpro/chordpro_parser.h"

namespace qv {

namespace {

bool isCommentDirective(const QString& canonical) {
  return canonical == QLatin1String("comment") || canonical == QLatin1String("comment_italic") ||
         canonical == QLatin1String("comment_box");
}

}  // namespace

ChartLineStyle chartLineStyle(const QString& line, bool insideTab) {
  const QString trimmed = line.trimmed();
  const std::optional<QString> name = directiveRawName(trimmed);
  const QString canonical = name ? canonicalDirectiveName(*name) : QString();
  // Tested before anything else, so brackets and directives inside tablature stay plain and are
  // not cut into chords. Only end_of_tab leaves the block, and that line is itself a marker.
  if (insideTab) {
    if (name && canonical == QLatin1String("end_of_tab")) return {ChartStyleRole::sectionMarker, false, false};
    return {ChartStyleRole::plain, false, true};
  }
  if (name) {
    if (isStructuralDirective(*name)) {
      return {ChartStyleRole::sectionMarker, false, canonical == QLatin1String("start_of_tab")};
    }
    if (isCommentDirective(canonical)) return {ChartStyleRole::comment, false, false};
    return {ChartStyleRole::directive, false, false};
  }
  // Has to come before the lyric fallback, which would colour the brackets of such a label as a
  // chord.
  if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')) &&
      standaloneNonChordBracketLabel(trimmed)) {
    return {ChartStyleRole::comment, false, false};
  }
  return {ChartStyleRole::plain, true, false};
}

void appendLyricRuns(const QString& line, int offset, std::vector<ChartStyleRun>& runs) {
  const int size = static_cast<int>(line.size());
  int plainFrom = 0;
  int scan = 0;
  while (scan < size) {
    const int open = static_cast<int>(line.indexOf(QLatin1Char('['), scan));
    if (open < 0) break;
    const int close = static_cast<int>(line.indexOf(QLatin1Char(']'), open + 1));
    if (close < 0) break;
    // The test keeps out empty runs where brackets touch. With offset 10, "ab[C]d" gives plain
    // (10, 2), chord (12, 3) and, after the loop, plain (15, 1).
    if (open > plainFrom) runs.push_back({offset + plainFrom, open - plainFrom, ChartStyleRole::plain, false});
    runs.push_back({offset + open, close + 1 - open, ChartStyleRole::chord, false});
    plainFrom = close + 1;
    scan = plainFrom;
  }
  if (size > plainFrom) runs.push_back({offset + plainFrom, size - plainFrom, ChartStyleRole::plain, false});
}

std::vector<ChartStyleRun> chartStyleRuns(const QString& text, std::optional<std::pair<int, int>> composing) {
  std::vector<ChartStyleRun> runs;
  const int size = static_cast<int>(text.size());
  bool insideTab = false;
  int lineStart = 0;
  // Equality is allowed so that a text ending in a line feed gets a last, empty line; that pass
  // adds no run and leaves at the break. Empty lines skip classification, so the tab flag carries
  // across them.
  while (lineStart <= size) {
    int lineEnd = static_cast<int>(text.indexOf(QLatin1Char('\n'), lineStart));
    const bool hasBreak = lineEnd >= 0;
    if (!hasBreak) lineEnd = size;
    if (lineEnd > lineStart) {
      const QString line = text.mid(lineStart, lineEnd - lineStart);
      const ChartLineStyle style = chartLineStyle(line, insideTab);
      insideTab = style.insideTabAfter;
      if (style.lyric) {
        appendLyricRuns(line, lineStart, runs);
      } else {
        runs.push_back({lineStart, lineEnd - lineStart, style.role, false});
      }
    }
    if (!hasBreak) break;
    runs.push_back({lineEnd, 1, ChartStyleRole::plain, false});
    lineStart = lineEnd + 1;
  }
  // The two ends may come in either order; they are sorted before use.
  if (composing && composing->first >= 0 && composing->second >= 0 && composing->first != composing->second) {
    return underlineComposingRange(runs, std::min(composing->first, composing->second),
                                   std::max(composing->first, composing->second));
  }
  return runs;
}

std::vector<ChartStyleRun> underlineComposingRange(const std::vector<ChartStyleRun>& runs, int start, int end) {
  std::vector<ChartStyleRun> out;
  out.reserve(runs.size() + 2);
  for (const ChartStyleRun& run : runs) {
    const int runEnd = run.start + run.length;
    if (runEnd <= start || run.start >= end) {
      out.push_back(run);
      continue;
    }
    const int from = std::max(run.start, start);
    const int to = std::min(runEnd, end);
    // A run of 10 from 0 with the range 3 to 6 becomes (0, 3), (3, 3) underlined and (6, 4). The
    // outer pieces keep their earlier underline.
    if (from > run.start) out.push_back({run.start, from - run.start, run.role, run.underline});
    out.push_back({from, to - from, run.role, true});
    if (runEnd > to) out.push_back({to, runEnd - to, run.role, run.underline});
  }
  return out;
}

}  // namespace qv
