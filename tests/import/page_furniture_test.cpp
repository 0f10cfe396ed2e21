/*
 * Runs pasted web page text through stripPageFurniture and compares the whole result, so a line
 * cut too many fails just as one left behind does. Most inputs go in with the default options; one
 * test passes the flags for the light pass or for no pass. The last test calls the helpers that
 * judge single header lines and find where the header ends and the chart starts.
 */
#include "import/page_furniture.h"
#include "import/import_hosts.h"

#include "import/joined_lines.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::joined;

namespace {

TEST(PageFurniture, CutsTheSiteHeaderFooterAndInlineLines) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {joined({"Sign in", "Chords", "Artist Name", "Song Title", "[Verse 1]", "We sing along tonight",
               "You might also like", "Other Song"}),
       joined({"[Verse 1]", "We sing along tonight"})},
      {joined({"Sign in", "{title: X}", "Chords", "[Verse 1]", "We sing along tonight"}),
       joined({"{title: X}", "[Verse 1]", "We sing along tonight"})},
      // A chord line followed by a chord line goes with the header.
      {joined({"Sign in", "G C", "", "D G", "Walking down the road"}), joined({"D G", "Walking down the road"})},
      {joined({"[Verse 1]", "Capo: 2nd fret", "We sing along tonight", "Page 2 of 3"}),
       joined({"[Verse 1]", "We sing along tonight"})},
      {joined({"{start_of_tab}", "Capo: 2nd fret", "{end_of_tab}", "Page 2 of 3"}),
       joined({"{start_of_tab}", "Capo: 2nd fret", "{end_of_tab}"})},
      // A boundary as the first body line cuts nothing.
      {joined({"Sign in", "Transpose", "We sing along tonight"}), joined({"Transpose", "We sing along tonight"})},
      {joined({"1,234 views, added to favorites 56 times", "Song", "[Verse 1]", "Words here", "Capo 3rd fret",
               "Tuning: E A D G B E", "Copyright 2019 Somebody", "www.example.org/x", "12 / 14", "Print this tab",
               "Transcribed by: Someone", "Words again", "Privacy Policy", "Words after"}),
       joined({"[Verse 1]", "Words here", "Words again"})},
      {joined({"", "Words one two", "", ""}), joined({"Words one two"})},
      // Counter and title lines head a page without a chart start.
      {joined({"3 Contributors", "Title Lyrics", "Line one", "Line two"}), joined({"Line one", "Line two"})},
  };
  for (const auto& c : cases) EXPECT_EQ(stripPageFurniture(c.in), c.out) << c.in.toStdString();
}

TEST(PageFurniture, LeavesATextItDoesNotChangeAsItWas) {
  // The \r\n breaks matter here: a result split into lines and joined again with \n would no
  // longer equal the input.
  const QString chart =
      QStringLiteral("{title: Morning Song}\r\n{artist: Example Band}\r\n\r\n[G]Walking down the [D]road");
  EXPECT_EQ(stripPageFurniture(chart), chart);
  // Text with nothing but white space, the wide U+3000 space included, comes back whole instead of
  // being trimmed to nothing.
  for (const QString& blank : {QString(), QStringLiteral(" \r\n\u3000")}) EXPECT_EQ(stripPageFurniture(blank), blank);
}

TEST(PageFurniture, OptionsChooseTheLightPass) {
  const QString page = joined({"Sign in", "[Verse 1]", "Words here", "you might also like", "Other Song"});
  // With both flags false even "Sign in" and the footer boundary stay.
  EXPECT_EQ(stripPageFurniture(page, false, false), page);
  // "comments" as the first line of a text with a tab block cuts nothing.
  const QString tabbed = joined({"comments", "{sot}", "e|---0---|", "{eot}", "Capo: 2", "Words"});
  // The same "Capo: 2" that is kept inside a tab block is cut here, since it stands after {eot}.
  EXPECT_EQ(stripPageFurniture(tabbed), joined({"comments", "{sot}", "e|---0---|", "{eot}", "Words"}));
  // No site header: the light pass keeps the leading lines and cuts the footer.
  const QString bare = joined({"Song Name", "Words here", "Transpose", "more"});
  EXPECT_EQ(stripPageFurniture(bare, true), joined({"Song Name", "Words here"}));
  // Takes the host from the constant, so the test follows a change of it; that line and what comes
  // after it go.
  const QString footer =
      QStringList{QStringLiteral("Words"), kChartServiceHost.toString(), QStringLiteral("Footer")}.join(u'\n');
  EXPECT_EQ(stripPageFurniture(footer, true), QStringLiteral("Words"));
}

TEST(PageFurniture, HeaderMarkersAndFallbackHeaderEnd) {
  for (const char* marker : {"Sign In", "lyrics", "Difficulty: novice", "12 Contributors", "Song Name Lyrics",
                             "Jan. 5, 2021", "Album \u2022 2020", "3.", "***", "Lyrics f\u00fcr x"}) {
    EXPECT_TRUE(isHeaderMarker(QString::fromUtf8(marker))) << marker;
  }
  // Near misses of the markers above: a chord in front of "lyrics", a date without its
  // punctuation, a number of four digits.
  for (const char* other : {"[G] lyrics", "Walking down the road", "Jan 5 2021", "1234."}) {
    EXPECT_FALSE(isHeaderMarker(QString::fromUtf8(other))) << other;
  }
  EXPECT_EQ(
      fallbackHeaderEnd({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("Sign in")}), 0);
  // Index 5 is the line after "Chords". "Tabs" at index 8 comes after three plain lines and no
  // longer extends the header.
  EXPECT_EQ(fallbackHeaderEnd({QStringLiteral("Sign in"), QStringLiteral("Title"), QString(), QStringLiteral("Artist"),
                               QStringLiteral("Chords"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"),
                               QStringLiteral("Tabs")}),
            5);
  // "G C" at 0 is passed over because the next line with text is a header marker; "D" at 3 stands
  // over words.
  EXPECT_EQ(chartStart({QStringLiteral("G C"), QString(), QStringLiteral("Sign in"), QStringLiteral("D"),
                        QStringLiteral("Words")}),
            3);
  // A chord line with nothing under it starts no chart.
  EXPECT_EQ(chartStart({QStringLiteral("Words"), QStringLiteral("G")}), std::nullopt);
}

}  // namespace
