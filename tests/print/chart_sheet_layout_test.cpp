/*
 * Checks the sizes, character counts and page breaks chosen for a printed chart sheet. Several
 * tests build rows of known width, lay them out on a letter page under a title band fixed at 40
 * points, and compare the chosen body size and the number of rows on each page. The expected
 * figures follow from a line height of 1.16 and a character width of 0.6 times the body size.
 * Other tests call the pagination directly or count the work a layout does.
 */
#include "print/chart_sheet_layout.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

const PrintPageFormat kLetter = printPageFormat(PrintPageFormat::letter());
const PrintPageFormat kLetterNarrow = printPageFormat(PrintPageFormat::letter(), PrintMargins::narrow);
const TitleBandHeight kBand = [](double) { return 40.0; };

// Rows without chords are one line high unless they wrap, so the count alone sets the height. Only
// the first row takes the longest width; the others stay at ten characters.
std::vector<ChartSheetItem> shortLines(int count, int longest = 10) {
  std::vector<ChartSheetItem> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back(ChartSheetItem::pair(std::nullopt, QString(i == 0 ? longest : 10, u'l')));
  return rows;
}

std::vector<size_t> pageSizes(const ChartSheetLayout& layout) {
  std::vector<size_t> sizes;
  for (const auto& page : layout.pages) sizes.push_back(page.size());
  return sizes;
}

}  // namespace

TEST(ChartSheetSizing, PageFormatsAndTheirMargins) {
  EXPECT_EQ(PrintPageFormat::letter().width, 612);
  EXPECT_NEAR(PrintPageFormat::a4().width, 595.2756, 1e-4);
  EXPECT_NEAR(PrintPageFormat::a4().height, 841.8898, 1e-4);
  EXPECT_DOUBLE_EQ(kLetterNarrow.marginTop, 18);
  EXPECT_DOUBLE_EQ(kLetterNarrow.marginLeft, 18);
  EXPECT_DOUBLE_EQ(kLetterNarrow.marginRight, 18);
  EXPECT_DOUBLE_EQ(kLetterNarrow.marginBottom, 18);
  EXPECT_DOUBLE_EQ(kLetter.marginTop, 28.8);
  EXPECT_NEAR(kLetter.contentWidth(), 554.4, 1e-9);
  EXPECT_NEAR(kLetter.bodyHeight(), 734.4, 1e-9);
}

TEST(ChartSheetSizing, CharactersPerLineFloorExactQuotients) {
  // At 12 points a letter line holds 554.4 / 7.2 = 77 characters exactly, a quotient that
  // floating-point rounding could push just under 77 and so floor to 76. At 9 points 554.4 / 5.4 =
  // 102.67 gives 102.
  struct Case {
    const PrintPageFormat* format;
    double size;
    int columns;
    int characters;
  } cases[] = {
      {&kLetter, 9, 1, 102},       {&kLetter, 10, 1, 92},       {&kLetter, 11, 1, 84},
      {&kLetter, 12, 1, 77},       {&kLetter, 14, 1, 66},       {&kLetter, 20, 1, 46},
      {&kLetter, 12, 2, 37},       {&kLetter, 9, 2, 49},        {&kLetterNarrow, 10, 1, 96},
      {&kLetterNarrow, 12, 1, 80}, {&kLetterNarrow, 15, 1, 64}, {&kLetterNarrow, 15, 2, 31},
      {&kLetterNarrow, 16, 1, 60}, {&kLetterNarrow, 20, 1, 48}, {&kLetterNarrow, 9, 2, 51},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chartSheetColumns(*c.format, c.size, c.columns), c.characters)
        << c.format->marginLeft << " pt margins, " << c.size << " pt, " << c.columns << " columns";
  }
  EXPECT_NEAR(chartSheetColumnWidth(kLetter, 2), 268.2, 1e-9);
  // A page without room still holds one character.
  PrintPageFormat cramped = PrintPageFormat::letter();
  cramped.marginLeft = cramped.marginRight = 400;
  EXPECT_EQ(chartSheetColumns(cramped, 12), 1);
  EXPECT_EQ(chartSheetColumns(cramped, 12, 2), 1);
}

TEST(ChartSheetSizing, OneColumnPrintsAsLargeAsOnePageAllowsElseInFewestPages) {
  // The band leaves 734.4 - 40 = 694.4 points. At 12 points 49 rows take 682.08 and 50 take 696,
  // so the fiftieth forces 11. Past 66 rows even 9 points overflows one page, and the largest size
  // that needs the fewest pages wins: 67 rows take two pages at 10 as at 9, while 130 would need
  // three at 10. Requests are held between 9 and 20, and NaN counts as no request.
  struct Case {
    int lines;
    std::optional<double> requested;
    double size;
    std::vector<size_t> pages;
  } cases[] = {
      {49, std::nullopt, 12, {49}},
      {50, std::nullopt, 11, {50}},
      {55, std::nullopt, 10, {55}},
      {60, std::nullopt, 9, {60}},
      {67, std::nullopt, 10, {58, 9}},
      {130, std::nullopt, 9, {64, 66}},
      {5, 25.0, 20, {5}},
      {5, 7.0, 9, {5}},
      {30, 20.0, 20, {29, 1}},
      {5, NAN, 12, {5}},
  };
  for (const auto& c : cases) {
    const auto layout = layoutChartSheet(shortLines(c.lines), kLetter, kBand, c.requested);
    EXPECT_EQ(layout.bodySize, c.size) << c.lines;
    EXPECT_EQ(pageSizes(layout), c.pages) << c.lines;
    EXPECT_FALSE(layout.bands);
  }
}

TEST(ChartSheetSizing, TwoColumnsPrintAtTheLargestSizeWithoutWrapping) {
  // A column is 268.2 points wide: 45 characters need 270 at 10 points, hence 9.
  for (const auto& [longest, size] : std::vector<std::pair<int, double>>{{37, 12}, {40, 11}, {45, 9}}) {
    const auto layout = layoutChartSheet(shortLines(20, longest), kLetter, kBand, std::nullopt, 2);
    EXPECT_EQ(layout.bodySize, size) << longest;
    ASSERT_TRUE(layout.bands);
    EXPECT_EQ(pageSizes(layout), std::vector<size_t>{20});
  }
  // With 0 columns the layout chooses. 98 rows make two full columns of 49 at 12 points, while one
  // row more goes to a single column over two pages, although 54 rows a column would fit at 11.
  const auto two = layoutChartSheet(shortLines(98), kLetter, kBand, std::nullopt, 0);
  EXPECT_EQ(two.bodySize, 12);
  ASSERT_TRUE(two.bands);
  ASSERT_EQ(two.bands->size(), 1u);
  EXPECT_EQ(two.bands->at(0).at(0).left.size(), 49u);
  EXPECT_EQ(two.bands->at(0).at(0).right.size(), 49u);

  const auto one = layoutChartSheet(shortLines(99), kLetter, kBand, std::nullopt, 0);
  EXPECT_EQ(one.bodySize, 10);
  EXPECT_FALSE(one.bands);
  EXPECT_EQ(one.pages.size(), 2u);
}

TEST(ChartSheetPagination, LabelsMoveOnWithTheirRowsAndBlanksAreDroppedAtTheTop) {
  const auto label = ChartSheetItem::label(false, SectionKind::verse, u"VERSE"_s);  // 19.7 high at 10
  const auto pair = ChartSheetItem::pair(std::nullopt, u"la"_s);                    // 11.6
  const auto blank = ChartSheetItem::blank();                                       // 6
  // Label and two pairs take 42.9 points and the blank would bring that to 48.9, still within 50,
  // yet the next label cannot follow, so the blank ends up on neither page.
  const auto pages = paginateChartSheet({label, pair, pair, blank, label, pair, pair, pair}, 10, 50, 50);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0], (std::vector<ChartSheetItem>{label, pair, pair}));
  EXPECT_EQ(pages[1], (std::vector<ChartSheetItem>{label, pair, pair}));
  EXPECT_EQ(pages[2], (std::vector<ChartSheetItem>{pair}));

  const auto tall = ChartSheetItem::comment(u"x"_s, CommentStyle::plain);
  EXPECT_EQ(paginateChartSheet({pair, tall, pair}, 100, 50, 50).size(), 3u);
  // Two labels take 39.4 of 40 points. With no row to lead to, labels break between themselves
  // rather than run over the page.
  const auto labelsOnly = paginateChartSheet({label, label, label, label}, 10, 40, 40);
  ASSERT_EQ(labelsOnly.size(), 2u);
  EXPECT_EQ(labelsOnly[0].size(), 2u);
  EXPECT_EQ(paginateChartSheet({}, 10, 50, 50), (std::vector<std::vector<ChartSheetItem>>{{}}));
}

TEST(ChartSheetSizing, MarginsWithoutRoomStillPlaceEveryRow) {
  PrintPageFormat cramped = PrintPageFormat::letter();
  cramped.marginLeft = cramped.marginRight = 400;
  // These margins add up to more than the paper, so content width and body height both come out
  // negative.
  cramped.marginTop = cramped.marginBottom = 500;
  for (const int columns : {0, 1, 2}) {
    const auto layout = layoutChartSheet(shortLines(3, 12), cramped, kBand, std::nullopt, columns);
    size_t rows = 0;
    for (const auto& page : layout.pages) {
      EXPECT_FALSE(page.empty()) << columns;
      rows += page.size();
    }
    // Every line is cut to one character per row; nothing is lost.
    EXPECT_EQ(rows, 12u + 10 + 10) << columns;
  }
}

TEST(ChartSheetSizing, AnAutomaticLayoutWrapsOncePerSizeItTries) {
  ChartSheetLayoutWork work;
  layoutChartSheet(shortLines(130), kLetter, kBand, std::nullopt, 1, false, false, &work);
  EXPECT_EQ(work.wraps, 6);  // 12, 11, 10 and 9 on one page, then 10 and 9 paginated
  work = {};
  layoutChartSheet(shortLines(300), kLetter, kBand, std::nullopt, 0, false, false, &work);
  EXPECT_EQ(work.wraps, 7);
  EXPECT_GE(work.flow.mostFillsInABand, 1);
  EXPECT_LE(work.flow.mostFillsInABand, 26);
}
