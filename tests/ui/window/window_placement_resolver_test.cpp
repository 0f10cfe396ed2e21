// Where the window opens: the saved placement or the default one.
#include "ui/window/window_placement_resolver.h"

#include "core/errors.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

const WindowPlacementDisplay kWide{u"wide"_s, QRectF(0, 0, 1920, 1040)};
const WindowPlacementDisplay kSmall{u"small"_s, QRectF(1920, 0, 1366, 728)};

TEST(ResolveWindowPlacement, DefaultsToTheDisplayUnderThePointer) {
  struct Case {
    std::optional<QPointF> cursor;
    QString primary;
    ResolvedWindowPlacement expected;
  };
  const Case cases[] = {
      {QPointF(10, 10), u"small"_s, {QRectF(192, 104, 1536, 832), false}},
      {QPointF(2000, 10), u"wide"_s, {kSmall.bounds, true}},
      // The right and bottom edges are outside: the primary decides.
      {QPointF(3286, 10), u"small"_s, {kSmall.bounds, true}},
      {std::nullopt, u"small"_s, {kSmall.bounds, true}},
      {std::nullopt, u"gone"_s, {QRectF(192, 104, 1536, 832), false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveWindowPlacement(c.cursor, {kWide, kSmall}, c.primary, std::nullopt), c.expected)
        << c.primary.toStdString();
  }
}

TEST(ResolveWindowPlacement, KeepsASavedWindowMostlyOnADisplay) {
  const SavedWindowPlacement kept{QRectF(100, 50, 800, 600), true};
  EXPECT_EQ(resolveWindowPlacement(QPointF(2000, 10), {kWide, kSmall}, u"wide"_s, kept),
            (ResolvedWindowPlacement{kept.bounds, true}));

  // Two thirds on the display, too narrow: raised to 320 and ending at the edge.
  const SavedWindowPlacement narrow{QRectF(1720, 100, 300, 400), false};
  EXPECT_EQ(resolveWindowPlacement(std::nullopt, {kWide}, u"wide"_s, narrow),
            (ResolvedWindowPlacement{QRectF(1600, 100, 320, 400), false}));

  // Less than half on any display, or no area: the default of the pointer's display.
  for (const QRectF gone : {QRectF(5000, 0, 800, 600), QRectF(100, 100, 0, 600)}) {
    EXPECT_EQ(resolveWindowPlacement(QPointF(2000, 10), {kWide, kSmall}, u"wide"_s, SavedWindowPlacement{gone, false}),
              (ResolvedWindowPlacement{kSmall.bounds, true}));
  }
}

TEST(ResolveWindowPlacement, RefusesNoDisplays) {
  try {
    resolveWindowPlacement(std::nullopt, {}, {}, std::nullopt);
    FAIL() << "no error";
  } catch (const ArgumentError& error) {
    EXPECT_TRUE(error.message().contains(u"displays"_s));
    EXPECT_TRUE(error.message().contains(u"must not be empty"_s));
  }
}

}  // namespace
