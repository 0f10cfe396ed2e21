/*
 * Scores short texts for how much they look like a song chart and checks both the total and the
 * single signals behind it. Some tests compare the printed form, which fixes total, signal names
 * and two-decimal values together; others read one signal through valueOf at close tolerance.
 */
#include "import/chart_likeness.h"

#include "import/joined_lines.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace qv;
using qv::test::joined;

namespace {

// The signal's value, or NaN when it did not count.
double valueOf(const ChartLikeness& likeness, ChartSignal signal) {
  // NaN makes EXPECT_NEAR fail, so an absent signal cannot pass for a value near zero.
  const double* value = likeness.signalValues.get(signal);
  return value ? *value : std::nan("");
}

const QString kHymn =
    joined({"G        C", "Amazing grace how sweet the sound", "D        G", "That saved a wretch like me"});

TEST(ChartLikeness, ABlankTextScoresNothing) {
  EXPECT_EQ(scoreChartLikeness(QStringLiteral(" \n\r\n\t"), 1).toString(), QStringLiteral("ChartLikeness(0.00, )"));
}

TEST(ChartLikeness, ChordsOverLyricsScoreHighAndSparsePagesLower) {
  // The total is 0.20 above the listed signals: 0.55 + 0.15 - 0.16 = 0.54 gives 0.74. With 10 as
  // second argument only the sparseText penalty grows.
  EXPECT_EQ(scoreChartLikeness(kHymn, 1).toString(),
            QStringLiteral("ChartLikeness(0.74, chordsOverLyrics 0.55, lyricLines 0.15, sparseText -0.16)"));
  EXPECT_EQ(scoreChartLikeness(kHymn, 10).toString(),
            QStringLiteral("ChartLikeness(0.66, chordsOverLyrics 0.55, lyricLines 0.15, sparseText -0.24)"));
  // Zero is scored like one.
  EXPECT_EQ(scoreChartLikeness(kHymn, 0).toString(), scoreChartLikeness(kHymn, 1).toString());
}

TEST(ChartLikeness, NegativeSignals) {
  // The last chord line has no lyric below it.
  const ChartLikeness orphan =
      scoreChartLikeness(joined({"G        C", "Amazing grace how sweet the sound", "D        G"}), 1);
  EXPECT_NEAR(valueOf(orphan, ChartSignal::orphanChords), -0.175, 1e-12) << orphan.toString().toStdString();

  const ChartLikeness marks = scoreChartLikeness(QStringLiteral("mf p 8va 3 rit."), 1);
  EXPECT_NEAR(valueOf(marks, ChartSignal::shortTokens), -0.4, 1e-12) << marks.toString().toStdString();

  const ChartLikeness glyphs = scoreChartLikeness(QString::fromUtf8("\uE050 \uE062 \uE0A4"), 1);
  EXPECT_NEAR(valueOf(glyphs, ChartSignal::musicGlyphs), -0.5, 1e-12);
  // The total stops at zero despite the negative signal.
  EXPECT_EQ(glyphs.score, 0.0);
}

TEST(ChartLikeness, FilteredAndRepeatedFurnitureCountsAsBoilerplate) {
  // The filter drops it among chart lines; the pattern does not know it.
  const ChartLikeness capo = scoreChartLikeness(joined({"[Verse 1]", "Capo: 2nd fret", "We sing along tonight"}), 1);
  // One line of three is boilerplate; the share above 0.3 is scaled by 0.4, giving about -0.033.
  EXPECT_NEAR(valueOf(capo, ChartSignal::boilerplate), -0.4 * ((1.0 / 3 - 0.3) / 0.4), 1e-12)
      << capo.toString().toStdString();
  EXPECT_TRUE(std::isnan(valueOf(capo, ChartSignal::directives)));

  // The filter keeps the capo line inside the tab block only: that one is
  // body, the other boilerplate with the page line, 2 of 5 lines.
  const ChartLikeness twice = scoreChartLikeness(
      joined({"{start_of_tab}", "Capo: 2nd fret", "{end_of_tab}", "Capo: 2nd fret", "Page 2 of 3"}), 1);
  // (0.4 - 0.3) / 0.4 = 0.25, times -0.4.
  EXPECT_NEAR(valueOf(twice, ChartSignal::boilerplate), -0.1, 1e-12) << twice.toString().toStdString();
}

}  // namespace
