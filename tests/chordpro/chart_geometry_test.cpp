/*
 * Checks the numbers used to lay out a chart: section heading heights, the column widths and token
 * offsets of a grid row, and the text shown for a grid token. Rows come from parsing a small
 * chart, and each layout is given its own width function, so the expected values depend on no real
 * font.
 */
#include "chordpro/chart_geometry.h"

#include "chordpro/chordpro_parser.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace qv;

// The gap is 31 - 24 = 7 at scale 1 and 29 - 18.5 = 10.5 at scale 1.5. The other 4 units do not
// scale: 20 + 4 = 24 and 14.5 + 4 = 18.5.
TEST(SectionHeadingHeight, TheFirstHeadingHasNoGapAndTheGapScales) {
  EXPECT_DOUBLE_EQ(sectionHeadingHeight(20), 31);
  EXPECT_DOUBLE_EQ(sectionHeadingHeight(20, true), 24);
  EXPECT_DOUBLE_EQ(sectionHeadingHeight(14.5, false, 1.5), 29);
  EXPECT_DOUBLE_EQ(sectionHeadingHeight(14.5, true, 1.5), 18.5);
}

namespace {

// Returns null when no line of the body parsed as a grid row, so callers assert the pointer before
// using it.
std::shared_ptr<const GridLine> firstGridRow(const QString& body) {
  const auto song = parseChordPro(QStringLiteral("{start_of_grid}\n") + body + QStringLiteral("\n{end_of_grid}"));
  for (const auto& line : song->sections().at(0)->lines()) {
    if (line->kind() == LineKind::grid) return std::static_pointer_cast<const GridLine>(line);
  }
  return nullptr;
}

}  // namespace

TEST(GridLayout, CellsOfCharacterCountsLineUpBehindTheirBarLanes) {
  const auto row = firstGridRow(QStringLiteral("| D . A . | Bm . G . |"));
  ASSERT_TRUE(row);
  const GridLayout layout(
      *row, [](const GridToken& token) { return gridTokenText(token, 0, ChordNotation::standard).size() * 1.0; },
      5.0 / 3);
  // The bar lane is 0.65 of the third argument, 5/3. A cell is that lane plus the widest text, the
  // 2 characters of Bm. Eight cells and the closing bar give 8 * 3.0833 + 1.0833 = 25.75.
  EXPECT_NEAR(layout.barWidth, 1.0833333333, 1e-9);
  EXPECT_NEAR(layout.cellWidth, 3.0833333333, 1e-9);
  EXPECT_NEAR(layout.width, 25.75, 1e-9);
  EXPECT_NEAR(layout.gridWidth, 25.75, 1e-9);
  // The bar before cell 4 sits at the start of slot 4; the cell's text after its lane.
  ASSERT_EQ(layout.tokenOffsets.size(), 11u);
  EXPECT_NEAR(layout.tokenOffsets[0], 0, 1e-9);
  EXPECT_NEAR(layout.tokenOffsets[1], layout.barWidth, 1e-9);
  EXPECT_NEAR(layout.tokenOffsets[5], 4 * layout.cellWidth, 1e-9);
  EXPECT_NEAR(layout.tokenOffsets[6], 4 * layout.cellWidth + layout.barWidth, 1e-9);
  EXPECT_DOUBLE_EQ(layout.cellScale(1), 1);
  EXPECT_DOUBLE_EQ(layout.cellScale(4), 0.5);
}

TEST(GridLayout, FillersOnlyWidenCellsOfAGridWithoutChords) {
  const auto measure = [](const GridToken& token) { return token.text().size() * 10.0; };
  const auto withChords = firstGridRow(QStringLiteral("| G %% . |"));
  const auto fillersOnly = firstGridRow(QStringLiteral("| %% . / |"));
  ASSERT_TRUE(withChords && fillersOnly);
  // %% measures 20 but the cell only makes room for the 10 of G. With no chord in the row, %% does
  // set the width.
  EXPECT_DOUBLE_EQ(GridLayout(*withChords, measure, 2).cellWidth, 10 + 1.3);
  EXPECT_DOUBLE_EQ(GridLayout(*fillersOnly, measure, 2).cellWidth, 20 + 1.3);
  EXPECT_DOUBLE_EQ(GridLayout(
                       *fillersOnly, [](const GridToken&) { return 0.0; }, 2)
                       .cellWidth,
                   2);
}

// The 2 lowers the chords by two semitones, so A reads G and Bb reads Ab. The dot's empty text
// shows as two commas in a row.
TEST(GridTokenText, ChordsShowTheirShapeAndTheDotIsEmpty) {
  const auto row = firstGridRow(QStringLiteral("| A . % Bb |"));
  ASSERT_TRUE(row);
  QStringList texts;
  for (const auto& token : row->tokens()) texts << gridTokenText(*token, 2, ChordNotation::german);
  EXPECT_EQ(texts.join(u','), QStringLiteral("|,G,,%,Ab,|"));
}
