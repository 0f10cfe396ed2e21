// Tab blocks: scaling to fit, panning what still overflows, the fades and
// the dimmed staff.
#include "ui/chart/tab_block.h"

#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/chart/chart_canvas.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace qv::test {
namespace {

constexpr qreal kSize = 16;

// Builds three equally long lines. The 23-character bar, string label included, is repeated and
// then closed with a single bar line, so riff(2) gives 47 characters per line. The repeat count is
// how the tests choose how wide a tab is.
QStringList riff(int repeats) {
  const QStringList bar = {QStringLiteral("e|-----2-3-------2-3---"), QStringLiteral("B|---3-----3---3-----3-"),
                           QStringLiteral("G|-2-----------2-------")};
  QStringList lines;
  for (const QString& b : bar) lines.append(b.repeated(repeats) + u'|');
  return lines;
}

// The widest line at the unscaled size. The tests derive their width limits from this measurement,
// so they hold with whatever font the machine provides.
qreal textWidth(const QStringList& lines) {
  qreal w = 0;
  for (const QString& l : lines) w = std::max(w, chartTextWidth(l, TabBlock::textStyle(kSize, Qt::black)));
  return w;
}

// Counts repaint requests so that a test can tell whether a block asked for one. Layout requests
// are swallowed, because these tests call layout() themselves.
class CountingHost final : public ChartItemHost {
 public:
  void itemNeedsPaint(const ChartRowItem&) override { ++paints; }
  void itemNeedsLayout(const ChartRowItem&) override {}
  int paints = 0;
};

QImage paintBlock(const TabBlock& block) {
  // toSize() rounds to the nearest integer, so the extra pixel keeps the last partly covered row
  // and column in the image when the size was rounded down.
  QImage image(block.size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  block.paint(painter);
  return image;
}

// The darkest pixel of the columns [from, to) inside the text rows. The
// block's own shade is 242 on white; a faded edge stays within a few steps
// of it.
constexpr int kNoInk = 230;
// Returns the lowest gray value found, so a small result means ink. The 14 rows skipped at the top
// and bottom exceed the 12 pixels of vertical padding that the height checks imply. An empty
// column range yields 255.
int darkest(const QImage& image, int from, int to) {
  int gray = 255;
  for (int x = from; x < to; ++x) {
    for (int y = 14; y < image.height() - 14; ++y) gray = std::min(gray, qGray(image.pixel(x, y)));
  }
  return gray;
}

TEST(TabBlock, EmptyBlocksTakeNoSpaceAndDrawNothing) {
  // Two ways of being empty: no lines at all, and one line that is a null string.
  for (const QStringList& lines : {QStringList(), QStringList{QString()}}) {
    TabBlock block(lines, kSize, Qt::black);
    EXPECT_EQ(block.drySize({0, 500, 0, kUnbounded}), QSizeF(0, 0));
    EXPECT_EQ(block.layout({0, 500, 0, kUnbounded}), QSizeF(0, 0));
    EXPECT_EQ(block.maxIntrinsicWidth(), 0);
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      // The inner scope ends the painter before the image's pixels are read.
      QPainter painter(&image);
      block.paint(painter);
    }
    EXPECT_EQ(darkest(image, 0, 20), 255);
  }
}

TEST(TabBlock, ScalesDownToFitThenToAFloorWithEachLineOneSizeHigh) {
  const QStringList lines = riff(2);
  const qreal u = textWidth(lines);
  TabBlock block(lines, kSize, Qt::black);
  // The 20 is horizontal padding, 10 on either side of the text. It stays the same at all scales,
  // so the tests add it unscaled to their limits.
  EXPECT_EQ(block.maxIntrinsicWidth(), u + 20);

  const QSizeF fits = block.layout({0, u + 100, 0, kUnbounded});
  EXPECT_EQ(block.scale(), 1);
  // Three lines of 16 plus 24 of vertical padding make a height of 72.
  EXPECT_EQ(fits, QSizeF(u + 20, kSize * 3 + 24));
  EXPECT_EQ(block.pan().max(), 0);

  // A limit of a + 20 leaves exactly a for the text, so the scale is a / u = 2/3. Nothing is left
  // to pan, and the height becomes 48 / 1.5 + 24 = 56, since only the lines shrink and not the
  // padding.
  const qreal a = u / 1.5;
  const QSizeF third = block.layout({0, a + 20, 0, kUnbounded});
  EXPECT_NEAR(block.scale(), 1 / 1.5, 1e-9);
  EXPECT_EQ(block.pan().max(), 0);
  EXPECT_NEAR(third.height(), kSize * 3 / 1.5 + 24, 1e-9);

  // Fitting a third of the width would need a scale of 0.33, which lies below the floor of 0.55.
  // The text therefore stays 0.55 * u wide, and what exceeds the room becomes the pan range. The
  // height is 48 * 0.55 + 24 = 50.4.
  const qreal narrow = u / 3;
  const QSizeF floor = block.layout({0, narrow + 20, 0, kUnbounded});
  EXPECT_EQ(block.scale(), 0.55);
  EXPECT_NEAR(block.pan().max(), 0.55 * u - narrow, 1e-9);
  EXPECT_NEAR(floor.height(), kSize * 3 * 0.55 + 24, 1e-9);
  // The dry measurement has to agree with the real layout in the floored case too, where scale and
  // overflow both come into play.
  EXPECT_EQ(block.drySize({0, narrow + 20, 0, kUnbounded}), floor);
}

TEST(TabBlock, AFittingBlockLetsPointersThrough) {
  ChartCanvas canvas;
  std::vector<std::unique_ptr<ChartRowItem>> rows;
  rows.push_back(std::make_unique<TabBlock>(riff(1), kSize, Qt::black));
  canvas.setRows(std::move(rows), {ChartRowKind::line});
  canvas.setViewportHeight(500);
  canvas.resize(800, 200);
  drainEvents();
  auto& block = static_cast<TabBlock&>(canvas.row(0));
  EXPECT_FALSE(block.pannable());
  EXPECT_FALSE(block.takesHorizontalDragAt({20, 20}));
  // A QEvent starts out accepted, so finding it unaccepted after delivery shows that it was
  // actively ignored, which lets Qt offer the press to a parent widget.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 20), QPointF(30, 20), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&canvas, &press);
  EXPECT_FALSE(press.isAccepted());
}

TEST(TabBlock, PansWithinItsOverflowFadingTheHiddenEdges) {
  const QStringList lines = riff(3);
  const qreal u = textWidth(lines);
  // Rounding down puts the right edge of the text area on a whole pixel column, which the checks
  // of single columns below rely on. A third of the width also forces the scale floor and with it
  // an overflow.
  const qreal a = std::floor(u / 3);
  TabBlock block(lines, kSize, Qt::black);
  CountingHost host;
  block.setHost(&host);
  block.layout({0, a + 20, 0, kUnbounded});
  EXPECT_FALSE(block.pannable());  // one frame later
  // The pan range is set during layout, but pannable() follows only once the event loop has run,
  // so the events must be drained before any gesture is tried.
  drainEvents();
  ASSERT_TRUE(block.pannable());
  EXPECT_TRUE(block.hitTest({1, 1}));
  EXPECT_TRUE(block.takesHorizontalDragAt({block.size().width() - 1, block.size().height() - 1}));
  // Baseline for the check after the gestures: panning and repainting have to reuse the shaped
  // text and not build it again.
  const int buildsBefore = block.textBuilds();

  const int left = 10;
  // The end of the visible text, exclusive: 10 of padding plus the room a. The last text column is
  // therefore right - 1.
  const int right = 10 + static_cast<int>(a);
  QImage start = paintBlock(block);
  writeTestImage(start, u"chart", u"tab-panned-start");
  // At offset 0 nothing is hidden on the left, so full ink appears within the first three columns.
  // The right edge hides text and is faded until its last column is almost the plain shade.
  EXPECT_LT(darkest(start, left, left + 3), 200);
  EXPECT_GT(darkest(start, right - 1, right), kNoInk);

  const int paintsBefore = host.paints;
  block.pointerPress({100, 30});
  block.pointerMove({100, 60});  // vertical: not the block's
  EXPECT_EQ(block.pan().offset(), 0);
  block.pointerRelease({100, 60});
  // panBy takes the movement of the pointer, so going left by 10 raises the offset to 10.
  block.pan().panBy(-10);
  EXPECT_EQ(block.pan().offset(), 10);
  block.pointerPress({200, 30});
  // The first move is 10 to the left against 1 down, so the gesture counts as horizontal. The
  // second overshoots by far and has to stop at the maximum offset.
  block.pointerMove({190, 31});
  block.pointerMove({-5000, 31});
  EXPECT_EQ(block.pan().offset(), block.pan().max());
  block.pointerRelease({-5000, 31});
  EXPECT_GT(host.paints, paintsBefore);
  EXPECT_EQ(block.textBuilds(), buildsBefore);

  QImage end = paintBlock(block);
  writeTestImage(end, u"chart", u"tab-panned-end");
  EXPECT_GT(darkest(end, left, left + 1), kNoInk);
  EXPECT_LT(darkest(end, right - 4, right), 200);

  // The offset stands at its maximum, so moving back by half of it leaves the block in the middle,
  // with text hidden on both sides. This picture is only written out and not compared.
  block.pan().panBy(block.pan().max() / 2);
  writeTestImage(paintBlock(block), u"chart", u"tab-panned-halfway");
}

TEST(TabBlock, WideningUntilItFitsEndsThePanOneFrameLater) {
  const QStringList lines = riff(3);
  const qreal u = textWidth(lines);
  TabBlock block(lines, kSize, Qt::black);
  block.layout({0, u / 3 + 20, 0, kUnbounded});
  drainEvents();
  // Moves off the start, so that the offset of 0 after widening proves it was pulled back into the
  // new, empty range.
  block.pan().panBy(-40);
  ASSERT_TRUE(block.pannable());
  // The text needs u + 20 and gets u + 40. The range and the offset collapse at once, while
  // pannable() stays true until the events are drained.
  block.layout({0, u + 40, 0, kUnbounded});
  EXPECT_EQ(block.pan().max(), 0);
  EXPECT_EQ(block.pan().offset(), 0);
  EXPECT_TRUE(block.pannable());
  drainEvents();
  EXPECT_FALSE(block.pannable());

  CountingHost host;
  auto doomed = std::make_unique<TabBlock>(lines, kSize, Qt::black);
  doomed->setHost(&host);
  doomed->layout({0, u / 3 + 20, 0, kUnbounded});
  // Destroys the block between its layout and the deferred change to pannable. Draining afterwards
  // must neither touch the dead block nor send a repaint to its host, which outlives it.
  doomed.reset();
  drainEvents();
  EXPECT_EQ(host.paints, 0);
}

TEST(TabBlock, ABlockOfTheSameTextColourAndSizeTakesTheKeptShaping) {
  const QStringList lines{QStringLiteral("e|--0--2--3--|"), QStringLiteral("B|--1--1--1--|")};
  const QString joined = lines.join(u'\n');
  auto state = std::make_shared<TabBlockState>();
  TabBlock first(lines, kSize, Qt::black, state);
  // Asked for before any layout: constructing the block is enough to shape the text and put it in
  // the shared state, keyed by the joined lines, colour and size.
  const TabBlockState::Shaped* shaped = state->shapedFor(joined, Qt::black, kSize);
  ASSERT_TRUE(shaped);
  const QTextLayout* layout = shaped->layout.get();
  first.layout({0, 400, 0, kUnbounded});

  TabBlock second(lines, kSize, Qt::black, state);
  second.layout({0, 400, 0, kUnbounded});
  // The same address means that the second block took over the existing layout object instead of
  // replacing it with an equal one.
  EXPECT_EQ(state->shapedFor(joined, Qt::black, kSize)->layout.get(), layout);
  EXPECT_EQ(second.size(), first.size());
  EXPECT_EQ(paintBlock(second), paintBlock(first));

  // Another colour or size shapes anew and keeps that instead.
  const TabBlock blue(lines, kSize, Qt::blue, state);
  // The state holds one shaping at a time, so constructing the blue block already displaces the
  // black one. The larger block then displaces the blue one in the same way.
  EXPECT_FALSE(state->shapedFor(joined, Qt::black, kSize));
  const TabBlock larger(lines, kSize + 2, Qt::blue, state);
  EXPECT_FALSE(state->shapedFor(joined, Qt::blue, kSize));
  EXPECT_TRUE(state->shapedFor(joined, Qt::blue, kSize + 2));
}

TEST(TabBlockStates, ARiffPlayedAgainTakesTheShapingOfItsFirstBlock) {
  const QStringList lines = riff(1);
  const QString joined = TabBlock::joinedText(lines);
  TabBlockStates states;
  TabBlock first(lines, kSize, Qt::black, states.at(2, lines, Qt::black, kSize));
  first.layout({0, 400, 0, kUnbounded});
  const QTextLayout* shaped = first.state().shapedFor(joined, Qt::black, kSize)->layout.get();

  // The first argument differs from the earlier call (9 instead of 2), so the block receives a
  // state of its own, yet the shaping is found again through the same lines, colour and size.
  TabBlock again(lines, kSize, Qt::black, states.at(9, lines, Qt::black, kSize));
  again.layout({0, 400, 0, kUnbounded});
  EXPECT_EQ(again.state().shapedFor(joined, Qt::black, kSize)->layout.get(), shaped);
  EXPECT_NE(&again.state(), &first.state());  // its own pan
  // A block without a shared state serves as the reference: reused shaping must give the same size
  // and the same pixels as fresh shaping.
  TabBlock alone(lines, kSize, Qt::black);
  alone.layout({0, 400, 0, kUnbounded});
  EXPECT_EQ(again.size(), alone.size());
  EXPECT_EQ(paintBlock(again), paintBlock(alone));

  // Another tab, or the same one in another colour, is shaped on its own.
  const QStringList other = riff(2);
  const TabBlock longer(other, kSize, Qt::black, states.at(12, other, Qt::black, kSize));
  EXPECT_NE(longer.state().shapedFor(TabBlock::joinedText(other), Qt::black, kSize)->layout.get(), shaped);
  const TabBlock blue(lines, kSize, Qt::blue, states.at(14, lines, Qt::blue, kSize));
  EXPECT_NE(blue.state().shapedFor(joined, Qt::blue, kSize)->layout.get(), shaped);
}

TEST(TabInkSpan, StaffRunsAreDimmedEverythingElseInherits) {
  QColor dim(Qt::black);
  // Dimmed runs take the text colour at 45 % opacity. Runs without a colour carry nullopt and
  // inherit, so only the staff characters are given a colour here.
  dim.setAlphaF(0.45);
  using R = std::vector<TabInkRun>;
  EXPECT_EQ(tabInkSpan(QStringLiteral("e|---3---|"), Qt::black), (R{{QStringLiteral("e"), std::nullopt},
                                                                    {QStringLiteral("|---"), dim},
                                                                    {QStringLiteral("3"), std::nullopt},
                                                                    {QStringLiteral("---|"), dim}}));
  // A line break is not a staff character. It splits the two dimmed signs into separate runs and
  // stays undimmed itself.
  EXPECT_EQ(tabInkSpan(QStringLiteral("=\n="), Qt::black),
            (R{{QStringLiteral("="), dim}, {QStringLiteral("\n"), std::nullopt}, {QStringLiteral("="), dim}}));
  EXPECT_TRUE(tabInkSpan(QString(), Qt::black).empty());
}

TEST(TabHeadingText, TrimsAndUpperCasesOrSaysTab) {
  EXPECT_EQ(tabHeadingText(QStringLiteral("  solo ")), QStringLiteral("SOLO"));
  // No value, a null string and nothing but spaces all count as blank and fall back to the default
  // heading.
  for (const std::optional<QString>& blank :
       {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("   "))}) {
    EXPECT_EQ(tabHeadingText(blank), QStringLiteral("TAB"));
  }
}

}  // namespace
}  // namespace qv::test
