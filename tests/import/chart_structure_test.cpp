/*
 * Feeds plain chart text to structureChart and compares the ChordPro it returns. The function
 * works from layout and repetition: leading lines may become title and artist, headings open
 * sections, and a repeated block of words becomes a chorus. The tests after the first cover text
 * that has to stay unmarked. Most inputs lack a final line break while the outputs end with one.
 */
#include "import/chart_structure.h"

#include "import/joined_lines.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::joined;
using qv::test::terminated;

namespace {

// In the first row D stands in column 8, which is where "down" starts, so the chord lands right
// before that word. In the second row the repeated block is marked at both places, while the
// verses around it stay bare because they occur once and have no heading.
TEST(ChartStructure, MakesTitleSectionsAndChoruses) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {joined({"Morning Song", "Example Band", "", "Verse", "G       D", "Walking down the road again"}),
       terminated({"{title: Morning Song}", "{artist: Example Band}", "{start_of_verse: Verse}",
                   "[G]Walking [D]down the road again", "{end_of_verse}"})},
      {joined({"G       D", "Walking down the road again", "", "Sing it loud and sing it strong", "",
               "Running up the hill again", "", "Sing it loud and sing it strong"}),
       terminated({"[G]Walking [D]down the road again", "", "{start_of_chorus: Chorus}",
                   "Sing it loud and sing it strong", "{end_of_chorus}", "", "Running up the hill again", "",
                   "{start_of_chorus: Chorus}", "Sing it loud and sing it strong", "{end_of_chorus}"})},
      // Blocks compare by their words: other chords, same chorus.
      {joined({"G", "Sing it loud and sing it strong", "", "x y z", "", "[C]Sing it loud and [D]sing it strong"}),
       terminated({"{start_of_chorus: Chorus}", "[G]Sing it loud and sing it strong", "{end_of_chorus}", "", "x y z",
                   "", "{start_of_chorus: Chorus}", "[C]Sing it loud and [D]sing it strong", "{end_of_chorus}"})},
      // Headings outside sections become sections; inside they stay.
      {joined({"Chorus:", "Sing it", "", "Verse 2", "Go on"}),
       terminated({"{start_of_chorus: Chorus}", "Sing it", "{end_of_chorus}", "", "{start_of_verse: Verse 2}", "Go on",
                   "{end_of_verse}"})},
      {joined({"{start_of_verse}", "Verse 2", "Chorus:", "{end_of_verse}"}),
       terminated({"{start_of_verse}", "Verse 2", "Chorus:", "{end_of_verse}"})},
  };
  for (const auto& c : cases) EXPECT_EQ(structureChart(c.in), c.out) << c.in.toStdString();
}

TEST(ChartStructure, KeepsHeaderLinesThatAreNoTitle) {
  const char* const body = "[Verse 1]\nWords";
  // Three lines are one more than title and artist can use, the band line alone is not taken as a
  // title, and "Key: G" is a labelled field. The header has to survive at the very start of the
  // output, not merely somewhere in it.
  for (const char* header : {"One\nTwo\nThree\n", "The Example Tribute Band\n", "Key: G\n"}) {
    const QString text = QString::fromUtf8(header) + QString::fromUtf8(body);
    const QString out = structureChart(text);
    EXPECT_FALSE(out.contains(u"{title:")) << out.toStdString();
    EXPECT_TRUE(out.startsWith(QString::fromUtf8(header))) << out.toStdString();
  }
}

TEST(ChartStructure, LeavesCuesSingleBlocksChordBlocksAndTabsUnmarked) {
  // The first test turns this same line into a chorus when it repeats, so here it is the
  // surroundings that prevent the marking: a cue before it, or tab fences around it. The other
  // rows have blocks that differ, or that repeat but hold chords without words.
  const QString words = QStringLiteral("Sing it loud and sing it strong");
  const struct {
    QString in;
    QString out;
  } cases[] = {
      // The block after a cue belongs to the cue.
      {QStringLiteral("Repeat x2\n") + words + QStringLiteral("\n\n") + words,
       QStringLiteral("Repeat x2\n") + words + QStringLiteral("\n\n") + words + u'\n'},
      {words + QStringLiteral("\n\nRunning up the hill again"),
       words + QStringLiteral("\n\nRunning up the hill again\n")},
      {QStringLiteral("G  C\n\nG  C"), QStringLiteral("[G] [C]\n\n[G] [C]\n")},
      {QStringLiteral("{start_of_tab}\n") + words + QStringLiteral("\n{end_of_tab}\n\n{sot}\n") + words +
           QStringLiteral("\n{eot}"),
       QStringLiteral("{start_of_tab}\n") + words + QStringLiteral("\n{end_of_tab}\n\n{sot}\n") + words +
           QStringLiteral("\n{eot}\n")},
  };
  for (const auto& c : cases) EXPECT_EQ(structureChart(c.in), c.out) << c.in.toStdString();
}

TEST(ChartStructure, WebBoundariesStayWhenNotStripped) {
  const QString text = QStringLiteral("Walking down the road again\nyou might also like");
  // With stripping off, the web phrase is kept as an ordinary line and just the final line break
  // is added.
  EXPECT_EQ(structureChart(text, false), text + u'\n');
  // Stripping is the default. It drops the page header up to "Chords" and the text from "you might
  // also like" on, leaving the lyric between them.
  EXPECT_EQ(structureChart(QStringLiteral("Sign in\nChords\n") + text),
            QStringLiteral("Walking down the road again\n"));
}

}  // namespace
