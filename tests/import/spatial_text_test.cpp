/*
 * Tests laying out positioned text tokens as plain lines, with spaces standing in for horizontal
 * distance, and the median helper. A table of small layouts runs through one parameterized test.
 * Separate tests cover the caps on a column and on the whole text, which keep extreme coordinates
 * from producing enormous strings.
 */
#include "import/spatial_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// A token is its text, its x and its top. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct LayoutCase {
  const char* name;
  QList<PositionedToken> tokens;
  double charWidth;
  QString expected;
};

class SpatialTextLayout : public testing::TestWithParam<LayoutCase> {};

// A token's column is its distance from the smallest x, divided by the character width and
// rounded. In the first row (160 - 100) / 6 is column 10; "G" fills column 0, so nine spaces
// follow.
TEST_P(SpatialTextLayout, ReconstructPositionedText_Tokens_LinesAndColumns) {
  EXPECT_EQ(reconstructPositionedText(GetParam().tokens, GetParam().charWidth), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpatialTextLayout,
    testing::Values(
        LayoutCase{"ColumnsZeroAndTen", {{"G", 100, -50}, {"C", 160, -50}}, 6.0, "G" + QString(9, u' ') + "C"},
        LayoutCase{"ColumnInsideWrittenTextAppendsDirectly", {{"Walking", 0, 0}, {"on", 12, 0}}, 6.0, "Walkingon"},
        LayoutCase{"TopsTwoApartShareALine", {{"Am", 0, -100}, {"F", 60, -98}}, 6.0, "Am" + QString(8, u' ') + "F"},
        LayoutCase{
            "TopsJustOverTwoApartSplit", {{"Am", 0, -100}, {"F", 60, -97.99}}, 6.0, "Am\n" + QString(10, u' ') + "F"},
        // The reference height is the line's first token: creeping tokens split once past it.
        LayoutCase{"ReferenceNeverMoves", {{"a", 0, 0}, {"b", 6, 1.5}, {"c", 12, 3.0}}, 6.0, "ab\n  c"},
        LayoutCase{
            "EngineOrderKeptChordBelowLyric", {{"Walking down", 0, -200}, {"G", 0, -186}}, 6.0, "Walking down\nG"},
        LayoutCase{"MarginIsSmallestXAndTextUntrimmed", {{" x ", 30, 0}, {"y", 18, -20}}, 6.0, "   x \ny"},
        LayoutCase{"HalvesRoundAwayFromZero", {{"a", 0, 0}, {"b", 9, 0}}, 6.0, "a b"},
        LayoutCase{"WhiteSpaceOnlyGivesNothing", {{"  ", 0, 0}, {"\t", 0, -20}}, 6.0, ""},
        LayoutCase{"WhiteSpaceTokensDroppedNoBlankLine", {{"a", 0, 0}, {" ", 0, -20}, {"b", 0, -40}}, 6.0, "a\nb"},
        // Degenerate pages: a tiny positive width counts as 0.5, and no column lies past 10,000.
        LayoutCase{"TinyWidthCountsAsHalfAUnit", {{"a", 0, 0}, {"b", 2, 0}}, 1e-9, "a   b"},
        LayoutCase{"WidthOverHalfAUnitUnchanged", {{"a", 0, 0}, {"b", 2, 0}}, 0.6, "a  b"}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(SpatialText, ReconstructPositionedText_FarColumn_StopsAtTenThousand) {
  // The width counts as 0.5, which would put "b" at column two billion; the cap puts it at 10,000.
  const QString text = reconstructPositionedText({{"a", 0, 0}, {"b", 1e9, 0}}, 1e-6);
  EXPECT_EQ(text.size(), 10'001);
  EXPECT_EQ(text.back(), u'b');
  EXPECT_EQ(text.indexOf(u'b'), 10'000);
}

// Lines padded out to the far column add up; the text stops before the line
// that would take it past its bound, and never ends inside a line.
TEST(SpatialText, ReconstructPositionedText_ManyFarLines_StopAtTheBound) {
  QList<PositionedToken> tokens;
  // Every second line is padded to the far column, so the full text would be about 1.5 million
  // characters.
  for (int line = 0; line < 300; ++line) tokens.append({"ab", line % 2 == 0 ? 0 : 1e9, line * -20.0});
  const QString text = reconstructPositionedText(tokens, 1.0);
  EXPECT_LE(text.size(), kMaxPositionedTextLength);
  // A line adds at most 10,003 characters: a newline, 10,000 spaces and two letters. A larger gap
  // would mean that the text stopped although another line still fitted.
  EXPECT_GT(text.size(), kMaxPositionedTextLength - 10'003);
  const QString last = text.section(u'\n', -1);
  EXPECT_TRUE(last == "ab" || last == QString(10'000, u' ') + "ab");
}

// Four values give the one at index 2 after sorting, 3.0, not the mean of the middle two. The
// caller's vector loses its order.
TEST(SpatialText, Median_SortsInPlaceAndTakesTheUpperMiddle) {
  std::vector<double> even{3.0, 1.0, 2.0, 4.0};
  EXPECT_EQ(median(even), 3.0);
  EXPECT_EQ(even, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
  std::vector<double> odd{5.0, -1.0, 2.0};
  EXPECT_EQ(median(odd), 2.0);
  std::vector<double> none;
  EXPECT_EQ(median(none), std::nullopt);
}

}  // namespace
}  // namespace qv
