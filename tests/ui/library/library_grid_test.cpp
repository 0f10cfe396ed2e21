/*
 * Checks the grid's geometry for a given step and width, and the two-finger pinch that changes the
 * step. The layout tests call plain functions and compare numbers. The pinch test sends touch
 * events to a real widget, which moves the controller's step and keeps the finger distance it
 * measures from as its baseline.
 */
#include "ui/library/library_art_size.h"
#include "ui/library/library_grid_layout.h"
#include "ui/library/library_pinch.h"

#include "fakes/in_memory_preferences_store.h"

#include <gtest/gtest.h>
#include <QPointingDevice>
#include <QTest>

namespace qv {
namespace {

// At 1000 wide the four tiles take 4 x 236.5 = 946, which leaves 54 for gaps and padding. The 50
// passed in comes back as the height of a list row, while compact rows have their own height of
// 32. List rows go to two columns at exactly 794.
TEST(LibraryGridLayout, ColumnsAndTileWidthFollowTheStepAndWidth) {
  const LibraryGridLayout tiles = libraryGridLayoutFor(6, 1000, 50, TextScaler::none());
  EXPECT_EQ(tiles.mode, LibraryGridMode::tiles);
  EXPECT_EQ(tiles.columns, 4);
  EXPECT_DOUBLE_EQ(tiles.tileWidth, 236.5);
  EXPECT_DOUBLE_EQ(tiles.itemHeight, 236.5 + libraryTileTextBlockHeight(TextScaler::none(), 236.5));

  struct Case {
    int step;
    qreal width;
    LibraryGridMode mode;
    int columns;
    qreal itemHeight;
  };
  const Case rows[] = {
      {1, 300, LibraryGridMode::listRows, 1, 50},
      {1, 794, LibraryGridMode::listRows, 2, 50},
      {1, 793, LibraryGridMode::listRows, 1, 50},
      {0, 1000, LibraryGridMode::compactRows, 2, 32},
  };
  for (const Case& c : rows) {
    const LibraryGridLayout layout = libraryGridLayoutFor(c.step, c.width, 50, TextScaler::none());
    EXPECT_EQ(layout.mode, c.mode) << c.width;
    EXPECT_EQ(layout.columns, c.columns) << c.width;
    EXPECT_EQ(layout.itemHeight, c.itemHeight);
    EXPECT_EQ(layout.rowGap, 0);
  }
  // A grid narrower than its padding gives no negative tile.
  EXPECT_EQ(libraryGridLayoutFor(9, 10, 50, TextScaler::none()).tileWidth, 0);
}

// The block grows at set widths: 28.55 at 95, 50.55 at 96 with another 22, and 64.2 at 190 with
// another line of 10.5 x 1.3.
TEST(LibraryGridLayout, TextBlockGrowsWithTheTileWidth) {
  const TextScaler one = TextScaler::none();
  const qreal title = 13.5 * 1.3 + 11;
  EXPECT_DOUBLE_EQ(libraryTileTextBlockHeight(one, 95), title);
  EXPECT_DOUBLE_EQ(libraryTileTextBlockHeight(one, 96), title + 22);
  EXPECT_DOUBLE_EQ(libraryTileTextBlockHeight(one, 190), title + 10.5 * 1.3 + 22);
  // Not everything doubles with the text scale: the title line does, the 11 stays, and the 22
  // becomes 26.
  EXPECT_DOUBLE_EQ(libraryTileTextBlockHeight(TextScaler{2}, 96), 13.5 * 2.6 + 11 + 26);
}

class LibraryPinch : public ::testing::Test {
 protected:
  void SetUp() override { setSharedPreferencesStore(std::make_shared<test::InMemoryPreferencesStore>()); }

  LibraryArtSizeController controller{processPreferences(), 5, true};
  std::unique_ptr<QPointingDevice> touchDevice{QTest::createTouchDevice()};
  // Must stay below touchDevice, since members are initialised in the order they are declared.
  QPointingDevice* screen = touchDevice.get();
};

// The fingers start 100 px apart, so the first step up comes at 125, a ratio of 1.25. That
// distance becomes the new baseline, and the next step needs 125 x 1.25 = 156.25: 156 px does
// nothing, 157 px steps.
TEST_F(LibraryPinch, StepsOncePerQuarterSpreadAndWaitsWithAThirdFinger) {
  auto* child = new QWidget;
  LibraryArtSizePinchArea area(child, 1000, &controller);
  area.resize(600, 400);
  area.show();
  QTest::touchEvent(&area, screen).press(0, QPoint(100, 100)).press(1, QPoint(200, 100));
  // Each sequence is sent when its temporary object ends with the statement. The finger that does
  // not move is listed as stationary so that the event carries both points.
  QTest::touchEvent(&area, screen).stationary(0).move(1, QPoint(224, 100));
  EXPECT_EQ(controller.value(), 5) << "124 px: a ratio under 1.25";
  QTest::touchEvent(&area, screen).stationary(0).move(1, QPoint(225, 100));
  EXPECT_EQ(controller.value(), 6);
  ASSERT_TRUE(area.tracker().baseline());
  EXPECT_DOUBLE_EQ(*area.tracker().baseline(), 125);
  QTest::touchEvent(&area, screen).stationary(0).move(1, QPoint(256, 100));
  EXPECT_EQ(controller.value(), 6) << "156 px: under 156.25";
  QTest::touchEvent(&area, screen).stationary(0).move(1, QPoint(257, 100));
  EXPECT_EQ(controller.value(), 8) << "step 7 gives the same columns at 1,000";

  // A third finger: no stepping until it lifts.
  QTest::touchEvent(&area, screen).stationary(0).stationary(1).press(2, QPoint(300, 300));
  QTest::touchEvent(&area, screen).stationary(0).move(1, QPoint(600, 100)).stationary(2);
  EXPECT_EQ(controller.value(), 8);
  QTest::touchEvent(&area, screen).stationary(0).stationary(1).release(2, QPoint(300, 300));
  ASSERT_TRUE(area.tracker().baseline());
  // Lifting the third finger measures anew from the present 500 px. Had the old baseline been
  // kept, the spread made during the pause would count as a step up.
  EXPECT_DOUBLE_EQ(*area.tracker().baseline(), 500);
  QTest::touchEvent(&area, screen).stationary(0).move(1, QPoint(400, 100));
  EXPECT_EQ(controller.value(), 7) << "closing to 300 px from 500: a ratio of 0.6";
  QTest::touchEvent(&area, screen).release(0, QPoint(100, 100)).release(1, QPoint(400, 100));
  EXPECT_FALSE(area.tracker().baseline());
}

}  // namespace
}  // namespace qv
