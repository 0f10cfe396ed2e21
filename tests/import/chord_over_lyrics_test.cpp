/*
 * Runs convertChordOverLyricsToChordPro over a table of small charts, each with and without its
 * last line break. The converter merges a chord line into the lyric below it by column, turns
 * bracketed labels into sections that it also closes, and fences runs of tab lines. Text that is
 * already fenced passes through without conversion.
 */
#include "import/chord_over_lyrics.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Lines joined with "\n", each ending with one.
QString lines(std::initializer_list<const char*> parts) {
  // The last line is terminated too, so lines({""}) is a single line break and not an empty
  // string.
  QString out;
  for (const char* part : parts) out += QString::fromUtf8(part) + u'\n';
  return out;
}

// The rows repeat this line because the count matters: four in a row become a fenced tab block,
// three stay ordinary lines of the section.
const char* const kTab = "e|---0---|";

// In "  [Am] [G]" the brackets open in columns 2 and 7, the columns of "Sing" and "it" in the line
// below. A chord line waits for a plain lyric: if another chord line, a label, a tab line or a
// lyric with its own chords follows, it is written out alone.
TEST(ChordOverLyrics, ConvertsLabelsChordLinesAndTabBlocks) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {lines({"[Verse 1]", "G       C", "Walking down the road", "", "[Chorus]", "D"}),
       lines({"{start_of_verse: Verse 1}", "[G]Walking [C]down the road", "{end_of_verse}", "",
              "{start_of_chorus: Chorus}", "[D]", "{end_of_chorus}"})},
      // Chords past the lyric follow it; a tab is one column.
      {lines({"G   C      D", "Go"}), lines({"[G]Go[C][D]"})},
      {lines({"G\tC", "ab\tcd"}), lines({"[G]ab[C]\tcd"})},
      {lines({"  [Am] [G]", "  Sing it"}), lines({"  [Am]Sing [G]it"})},
      {lines({"[Pre-Chorus]", "x", "[Outro]", "y"}), lines({"{start_of_chorus: Pre-Chorus}", "x", "{end_of_chorus}",
                                                            "{start_of_verse: Outro}", "y", "{end_of_verse}"})},
      // A blank line inside a part stays; blank lines right after a label go.
      {lines({"[Verse]", "", "", "one", "", "two", "", "[Bridge]", "three"}),
       lines({"{start_of_verse: Verse}", "one", "", "two", "{end_of_verse}", "", "{start_of_bridge: Bridge}", "three",
              "{end_of_bridge}"})},
      {lines({"[Solo]", "", kTab, kTab, kTab, kTab, "after"}),
       lines({"{start_of_tab: Solo}", kTab, kTab, kTab, kTab, "{end_of_tab}", "after"})},
      {lines({"[Solo]", "", kTab, kTab, kTab}), lines({"{start_of_verse: Solo}", kTab, kTab, kTab, "{end_of_verse}"})},
      // A bare tab block inside a section leaves the section open.
      {lines({"[Verse]", "words", kTab, kTab, kTab, kTab, "more"}),
       lines({"{start_of_verse: Verse}", "words", "{start_of_tab}", kTab, kTab, kTab, kTab, "{end_of_tab}", "more",
              "{end_of_verse}"})},
      {lines({"G  C", "D", "Words"}), lines({"[G] [C]", "[D]Words"})},
      {lines({"G  C", "[D]Words"}), lines({"[G] [C]", "[D]Words"})},
      {lines({"N.C. G", "Stop now"}), lines({"[N.C.]Stop [G]now"})},
      {lines({"  N.C.  G"}), lines({"[N.C.] [G]"})},
      {lines({"G", "[Verse 1]"}), lines({"[G]", "{start_of_verse: Verse 1}", "{end_of_verse}"})},
      {lines({"G", kTab}), lines({"[G]", kTab})},
      // Fenced blocks are copied, whatever their lines look like.
      {lines({"{start_of_tab}", "G  C", "[Verse]", "{end_of_tab}", "G  C"}),
       lines({"{start_of_tab}", "G  C", "[Verse]", "{end_of_tab}", "[G] [C]"})},
      {lines({"  {sot}  ", "G", "Words", "{eot}"}), lines({"{sot}", "G", "Words", "{eot}"})},
      {lines({"{start_of_grid}", "| G . | C . |", "Am", "Sing", "{end_of_grid}"}),
       lines({"{start_of_grid}", "| G . | C . |", "Am", "Sing", "{end_of_grid}"})},
      {QString(), QString()},
      {QStringLiteral("\n"), lines({""})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convertChordOverLyricsToChordPro(c.in), c.out) << c.in.toStdString();
    // A missing last line break must not change the result, so the same expected text is used
    // again.
    QString unterminated = c.in;
    if (unterminated.endsWith(u'\n')) unterminated.chop(1);
    // The input of one bare line break becomes empty here, and empty input converts to empty
    // output, not to the line break that row expects.
    if (!unterminated.isEmpty()) {
      EXPECT_EQ(convertChordOverLyricsToChordPro(unterminated), c.out) << c.in.toStdString();
    }
  }
}

}  // namespace
