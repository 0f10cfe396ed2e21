// The pure note geometry: tucking, a pin's card, the viewport, the
// estimates and the small rules, as tables of the cases that decide them.
#include "ui/chart/note_geometry.h"

#include "support/test_image.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace qv::test {
namespace {

// Feeds plain numbers to the note layout functions and compares the results, with no window or
// events involved. Placement is checked from rows of inputs and expected outputs. The height
// estimates are instead rebuilt from their parts, so the wrapped body, its cap and the header must
// agree with the totals for one card and for a list of cards. The tests share only this constant,
// which stands for an unlimited width or a viewport without a bottom.
constexpr qreal kInf = std::numeric_limits<qreal>::infinity();

TEST(NoteGeometry, Tuck_DecidesCardOrPinByTheFreeWidth) {
  struct Case {
    qreal column;
    qreal anchor;
    qreal covered;
    NoteTuckOptions options;
    NoteTuckPlacement expected;
  };
  // Expected is pin or card, left edge, card width. In a column of 600 the card starts at 300 + 16
  // = 316 and is capped at 220. A column of 480 leaves 480 − 316 − 8 = 156, under the minimum of
  // 160, so a pin is used. A pin is 32 wide and is kept inside the column: 340 − 32 = 308. The
  // default options start the card at 308 and accept 450 − 308 − 8 = 134.
  const std::vector<Case> cases = {
      {600, 300, 300, {16, 160, 8}, {false, 316, 220}},
      {480, 300, 300, {16, 160, 8}, {true, 316, 0}},
      {340, 300, 300, {16, 160, 8}, {true, 308, 0}},
      {450, 300, 300, {}, {false, 308, 134}},
      {600, 700, 700, {}, {true, 568, 0}},
      // A column narrower than a pin puts the pin at 0.
      {20, 10, 10, {}, {true, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(computeNoteTuck(c.column, c.anchor, c.covered, c.options), c.expected) << c.column << " " << c.anchor;
  }
}

TEST(NoteGeometry, PinOverlay_GoesRightLeftOrBelow) {
  using D = NotePinOverlayDirection;
  struct Case {
    qreal column;
    qreal pinLeft;
    qreal covered;
    bool known;
    D direction;
    qreal width;
    // Counted from the pin's left edge; it is 0 in the cases where the card stands beside the pin.
    qreal dx;
  };
  // Text ending at 332 leaves 500 − 332 − 8 = 160, just enough for a card on the left; at 333 the
  // card goes below. A card below ends 24 past the pin's left edge, so dx is 24 − 220 = −196. In
  // the column of 200 the width is 200 − 8 = 192, and dx stops at −150, where the card meets the
  // column's start.
  const std::vector<Case> cases = {
      {800, 300, 300, true, D::right, 220, 0},    {800, 300, 400, true, D::below, 220, -196},  // a pin inside the text
      {540, 500, 332, true, D::left, 160, 0},     {540, 500, 333, true, D::below, 220, -196},
      {200, 150, 150, true, D::below, 192, -150}, {300, 10, 0, false, D::right, 220, 0},
  };
  for (const Case& c : cases) {
    const NotePinOverlayPlacement p = computeNotePinOverlay(c.column, c.pinLeft, c.covered, 20, 50, c.known);
    EXPECT_EQ(p.direction, c.direction) << c.column << " " << c.pinLeft << " " << c.covered;
    EXPECT_DOUBLE_EQ(p.width, c.width) << c.column << " " << c.pinLeft << " " << c.covered;
    EXPECT_DOUBLE_EQ(p.dx, c.dx) << c.column << " " << c.pinLeft << " " << c.covered;
  }
  const NotePinOverlayPlacement below = computeNotePinOverlay(200, 150, 150, 20, 50);
  EXPECT_DOUBLE_EQ(below.rowHeight, 20);
  EXPECT_DOUBLE_EQ(below.cardHeight, 50);
}

TEST(NoteGeometry, WithViewport_ChoosesAboveWhenTheCardDoesNotFitBelow) {
  const NotePinOverlayPlacement card{NotePinOverlayDirection::below, 200, -10, 20, 100};
  // A row at 500 − 20 − 80 = 400: 80 of room below, 400 above.
  EXPECT_EQ(card.withViewport(false, 500, 20, 400, kInf, 0).direction, NotePinOverlayDirection::above);
  // The first argument marks a group and the last is where the room above begins: 0 leaves 400
  // above, while 390 leaves only 10, less than the 80 below.
  EXPECT_EQ(card.withViewport(true, 500, 20, 400, kInf, 0).direction, NotePinOverlayDirection::above);
  // A group in that spot stays below when there is more room below than above.
  EXPECT_EQ(card.withViewport(true, 500, 20, 400, kInf, 390).direction, NotePinOverlayDirection::below);
  // The visible bottom is the smaller of the screen's and a finite viewport's.
  EXPECT_EQ(card.withViewport(false, 1000, 20, 400, 500, 0).direction, NotePinOverlayDirection::above);
  // A viewport ending at 2000 does not extend the screen: the bottom stays at 1000, which leaves
  // 580 under the row for a card of 100.
  EXPECT_EQ(card.withViewport(false, 1000, 20, 400, 2000, 0).direction, NotePinOverlayDirection::below);
  // The row height passed in replaces the stored 20, while width, dx and card height are carried
  // over.
  const NotePinOverlayPlacement moved = card.withViewport(false, 500, 30, 400, kInf, 0);
  EXPECT_EQ(moved.width, 200);
  EXPECT_EQ(moved.dx, -10);
  EXPECT_EQ(moved.cardHeight, 100);
  EXPECT_EQ(moved.rowHeight, 30);
  // Cards beside the pin come back unchanged, even when the screen is far too low for them.
  for (NotePinOverlayDirection d : {NotePinOverlayDirection::left, NotePinOverlayDirection::right}) {
    const NotePinOverlayPlacement side{d, 180, 0, 0, 0};
    EXPECT_EQ(side.withViewport(false, 10, 20, 400, 5, 0), side);
  }
}

TEST(NoteGeometry, Estimates_CountHeaderPaddingAndTheCappedBody) {
  TextStyle body;
  body.size = 16;
  body.lineHeight = 20;
  TextStyle header;
  header.size = noteHeaderLabelSize(16);
  header.weight = 600;
  const TextScaler scaler;
  const qreal f = 16;
  QTextLayout ag;
  // The unlimited width keeps the sample on one line, so this is the height of a single header
  // line.
  const qreal agHeight = layoutNoteText(ag, QStringLiteral("Ag"), header, scaler, kInf);
  EXPECT_DOUBLE_EQ(estimateNoteHeaderHeight(header, scaler, f), std::max(noteHeaderLabelSize(f) + 1, agHeight));

  const QString shortBody = QStringLiteral("Slow down here");
  const QString longBody = QString(QStringLiteral("a long note body that wraps ")).repeated(20);
  for (const QString& text : {shortBody, longBody, QString()}) {
    const qreal wrapped = noteBodyWrappedHeight(text, body, scaler, 200);
    const qreal expectedBody = std::min(wrapped, noteBodyMaxHeight(f));
    // The 12 is the padding above and below the body and the 4 is the gap after the card; a header
    // adds its own height and 2. An empty body wraps to 0, which leaves 16.
    EXPECT_DOUBLE_EQ(estimateNoteCardHeight(text, body, header, false, scaler, f, 200), 12 + expectedBody + 4);
    EXPECT_DOUBLE_EQ(estimateNoteCardHeight(text, body, header, true, scaler, f, 200),
                     estimateNoteHeaderHeight(header, scaler, f) + 2 + 12 + expectedBody + 4);
  }
  EXPECT_DOUBLE_EQ(noteBodyWrappedHeight(QString(), body, scaler, 200), 0);
  // Lines are the line height apart, and a narrower card wraps to more of them.
  const qreal wrappedLong = noteBodyWrappedHeight(longBody, body, scaler, 200);
  EXPECT_DOUBLE_EQ(std::fmod(wrappedLong, body.lineHeight), 0);
  EXPECT_GT(noteBodyWrappedHeight(longBody, body, scaler, 160), wrappedLong);
  // Without this the long text might stay under the cap, and the capped side of the minimum above
  // would go untested.
  EXPECT_GT(noteBodyWrappedHeight(longBody, body, scaler, 200), noteBodyMaxHeight(f));
  // Each card's estimate already holds its gap of 4, so the total is a plain sum.
  const std::vector<NoteEntry> entries = {{shortBody, false}, {longBody, true}};
  EXPECT_DOUBLE_EQ(estimateNoteApparatusHeight(body, header, entries, scaler, f, 200),
                   estimateNoteCardHeight(shortBody, body, header, false, scaler, f, 200) +
                       estimateNoteCardHeight(longBody, body, header, true, scaler, f, 200));
  // The wrapping width is the card's less its padding, never below 0.
  EXPECT_DOUBLE_EQ(noteBodyWrappedHeight(shortBody, body, scaler, 10),
                   noteBodyWrappedHeight(shortBody, body, scaler, 16));
}

TEST(NoteGeometry, BodyCapAndOverflow_AllowHalfAPixel) {
  EXPECT_DOUBLE_EQ(noteBodyMaxHeight(16), 92);
  EXPECT_DOUBLE_EQ(noteBodyMaxHeight(20), 100);
  // Lines of 18.5 px: five make 92.5, 0.5 over the cap at f 16.
  TextStyle body;
  body.size = 12;
  body.lineHeight = 18.5;
  const QString five = QStringLiteral("a\nb\nc\nd\ne");
  // Confirms that the text makes five lines; otherwise the results below would say nothing about
  // the half pixel.
  ASSERT_DOUBLE_EQ(noteBodyWrappedHeight(five, body, {}, 200), 92.5);
  EXPECT_FALSE(noteBodyOverflows(five, body, {}, 16, 200));
  // Five lines now make 93, a whole pixel over the cap of 92.
  body.lineHeight = 18.6;
  EXPECT_TRUE(noteBodyOverflows(five, body, {}, 16, 200));
}

// The label is 0.85 of the font size before clamping: 8.5 is raised to 10, 13.6 stays, and 20.4 is
// cut to 18.
TEST(NoteGeometry, HeaderLabelSize_IsClampedFrom10To18) {
  EXPECT_DOUBLE_EQ(noteHeaderLabelSize(10), 10);
  EXPECT_DOUBLE_EQ(noteHeaderLabelSize(16), 13.6);
  EXPECT_DOUBLE_EQ(noteHeaderLabelSize(24), 18);
}

TEST(NoteGeometry, SmallRules_ClearanceWindowAndTail) {
  EXPECT_DOUBLE_EQ(noteCardClearanceTop({{150, 0, 100}}, 100, 300, 100), 0);  // only touches the edge
  // The obstacle reaches 50 below the card's top at 100, and a gap of 4 is added. The next one
  // extends only to 90 across, short of the card's left edge at 100, so it moves nothing.
  EXPECT_DOUBLE_EQ(noteCardClearanceTop({{150, 50, 150}}, 100, 300, 100), 54);
  EXPECT_DOUBLE_EQ(noteCardClearanceTop({{90, 50, 150}}, 100, 300, 100), 0);
  const auto twenty = [](int) { return qreal(20); };
  // With rows of 20, a height of 50 ends within row 2 and 90 within row 4. A height of 101 exceeds
  // all five rows, so the result stays at the last index, 4.
  EXPECT_EQ(extendCoveredRowWindow(5, twenty, 0, 50), 2);
  EXPECT_EQ(extendCoveredRowWindow(5, twenty, 0, 90), 4);
  EXPECT_EQ(extendCoveredRowWindow(5, twenty, 0, 101), 4);
  EXPECT_EQ(extendCoveredRowWindow(5, twenty, 3, 10), 4);
  // The centre is the offset plus 16, kept 8 from both ends: 316 becomes 220 − 8 = 212. On a card
  // only 10 wide the two limits cross and the left one wins.
  EXPECT_DOUBLE_EQ(computeNoteTailCenterX(220, 0), 16);
  EXPECT_DOUBLE_EQ(computeNoteTailCenterX(220, 300), 212);
  EXPECT_DOUBLE_EQ(computeNoteTailCenterX(10, 0), 8);
}

}  // namespace
}  // namespace qv::test
