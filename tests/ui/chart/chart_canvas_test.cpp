// The column flow on a canvas: which arrangement a chart gets for its
// viewport, where rows and dividers land, and what the owner hears.
#include "ui/chart/chart_canvas.h"

#include "support/run_task.h"
#include "ui/chart/fixed_row.h"
#include "ui/chart/section_heading.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::test {
namespace {

using K = ChartRowKind;

// One row a test asks for: its size before any wrapping, and its kind. Since kind defaults to
// line, {300, 100} is enough for an ordinary row.
struct RowSpec {
  qreal width;
  qreal height;
  K kind = K::line;
};

// A canvas over fixed rows, with the geometry reports it heard.
class CanvasTest : public ::testing::Test {
 protected:
  // Replaces the canvas's rows and rows_ together, so rows_ points at the current rows and not at
  // ones handed over earlier. The canvas takes ownership. A header's FixedRow goes inside a
  // ChartHeaderGap, while rows_ still refers to the inner FixedRow, so its size and layout count
  // stay readable.
  void setRows(const std::vector<RowSpec>& specs) {
    std::vector<std::unique_ptr<ChartRowItem>> rows;
    std::vector<K> kinds;
    rows_.clear();
    for (const RowSpec& s : specs) {
      auto row = std::make_unique<FixedRow>(s.width, s.height);
      // The pointer has to be taken before the moves below, which leave row empty.
      rows_.push_back(row.get());
      if (s.kind == K::header) {
        rows.push_back(std::make_unique<ChartHeaderGap>(std::move(row)));
      } else {
        rows.push_back(std::move(row));
      }
      kinds.push_back(s.kind);
    }
    canvas.setRows(std::move(rows), std::move(kinds));
  }
  void listen() {
    canvas.setOnGeometry([this](const ChartFlowGeometry& g) { reports.push_back(g); });
  }
  std::vector<qreal> dividers() const { return canvas.flow().dividerOffsets(); }
  // Reports arrive through the event queue after a layout, hence the drain before reading. The
  // result comes from the latest report heard, which can belong to an earlier layout if the last
  // one changed nothing. It is empty when nothing has been reported.
  QList<int> startsAfterLayout() {
    drainEvents();
    return reports.empty() ? QList<int>() : reports.back().columnStarts;
  }

  ChartCanvas canvas;
  std::vector<FixedRow*> rows_;
  std::vector<ChartFlowGeometry> reports;
};

std::vector<RowSpec> repeat(int count, RowSpec row) { return std::vector<RowSpec>(count, row); }

TEST_F(CanvasTest, SingleColumn_EmptyUnboundedExactAndTooNarrow) {
  listen();
  setRows({});
  canvas.setViewportHeight(500);
  EXPECT_EQ(canvas.layoutAt(800), 0);
  drainEvents();
  ASSERT_EQ(reports.size(), 1u);
  // Without rows there is still one column, starting at row 0 and spanning the 800 available.
  EXPECT_EQ(reports.back(), (ChartFlowGeometry{1, 800, 0, 0, 800, {0}}));

  // Unbounded: one column, never padded, even with a wide row under the
  // corner controls.
  setRows(repeat(20, {990, 100}));
  canvas.setCornerControls(46, 154, 158);
  canvas.setViewportHeight(std::numeric_limits<qreal>::infinity());
  EXPECT_EQ(canvas.layoutAt(1000), 2000);
  EXPECT_EQ(canvas.flow().columnCount(), 1);

  // Exactly the viewport's height stays in one column.
  canvas.setCornerControls(0, 0, 0);
  setRows(repeat(5, {300, 100}));
  canvas.setViewportHeight(500);
  EXPECT_EQ(canvas.layoutAt(1000), 500);
  EXPECT_EQ(canvas.flow().columnCount(), 1);

  // Narrower than a rigid row: one padded column that always scrolls.
  setRows(repeat(2, {300, 100}));
  canvas.setRigidContentWidth(700);
  canvas.setCornerControls(46, 154, 158);
  // The viewport is still 500 from the case above. The two rows need just 200, but the height is
  // raised to 501, one more than the viewport, and the 158 from setCornerControls is added on top:
  // 659.
  const qreal h = canvas.layoutAt(600);
  EXPECT_EQ(canvas.flow().columnCount(), 1);
  EXPECT_GE(h, 501);
  EXPECT_EQ(h, 501 + 158);
}

TEST_F(CanvasTest, ContentColumns_SpreadGapOrGutterWhenFewerColumnsAreUsed) {
  listen();
  setRows(repeat(9, {300, 100}));
  canvas.setViewportHeight(300);
  // Three rows of 100 fill a height of 300, so nine rows need three columns. They take 900 of the
  // 1000, and the remaining 100 is spread over two gaps of 50. A divider sits in the middle of its
  // gap: 300 + 25 = 325 and 650 + 25 = 675.
  canvas.layoutAt(1000);
  EXPECT_EQ(canvas.flow().columnCount(), 3);
  EXPECT_EQ(dividers(), (std::vector<qreal>{325, 675}));
  EXPECT_EQ(startsAfterLayout(), QList<int>({0, 3, 6}));
  EXPECT_EQ(reports.back().columnWidth, 300);
  EXPECT_EQ(reports.back().gutter, 50);

  setRows(repeat(4, {300, 100}));
  canvas.setViewportHeight(250);
  // Two rows fit in 250, so four rows need two columns although the width has room for three. The
  // spare 400 is not spread here: the gutter is 32 and the divider lies at 300 + 16 = 316.
  canvas.layoutAt(1000);
  EXPECT_EQ(canvas.flow().columnCount(), 2);
  EXPECT_EQ(dividers(), (std::vector<qreal>{316}));
  EXPECT_EQ(startsAfterLayout(), QList<int>({0, 2}));
  EXPECT_EQ(reports.back().gutter, 32);
}

TEST_F(CanvasTest, WrappingColumns_NarrowerThanTheWidestRowDownToTheFloor) {
  listen();
  // One row of 600 followed by narrow ones. Two columns of 600 cannot stand side by side in 1000,
  // so more than one column is possible only if the wide row wraps.
  const auto chart = [](int typicalRows) {
    std::vector<RowSpec> specs{{600, 40}};
    for (int i = 0; i < typicalRows; ++i) specs.push_back({200, 40});
    return specs;
  };
  canvas.setViewportHeight(400);
  setRows(chart(14));
  // Two equal columns share what the gutter leaves: (1000 - 32) / 2 = 484. The wide row then takes
  // two lines, so the content is 80 + 14 * 40 = 640, too tall for one column of 400 but within
  // two.
  canvas.layoutAt(1000);
  EXPECT_EQ(canvas.flow().columnCount(), 2);
  EXPECT_EQ(dividers(), (std::vector<qreal>{500}));
  drainEvents();
  EXPECT_EQ(reports.back().columnWidth, 484);
  EXPECT_EQ(rows_[0]->size().height(), 80);  // the widest row wraps

  setRows(chart(24));
  // Now the content is 80 + 24 * 40 = 1040, more than two columns of 400 can hold. Three columns
  // are (1000 - 2 * 32) / 3 = 312 wide, still above the floor of 280.
  canvas.layoutAt(1000);
  EXPECT_EQ(canvas.flow().columnCount(), 3);
  drainEvents();
  EXPECT_EQ(reports.back().columnWidth, 312);

  setRows(chart(40));  // would need four columns of 226 < 280: none
  canvas.layoutAt(1000);
  EXPECT_EQ(canvas.flow().columnCount(), 1);

  setRows(chart(14));
  // Just under the limit for two columns: (591 - 32) / 2 = 279.5, which is less than 280. The same
  // rows got two columns at 1000.
  canvas.layoutAt(591);
  EXPECT_EQ(canvas.flow().columnCount(), 1);
}

TEST_F(CanvasTest, CornerControls_PadTheSingleColumnOrShortenTheLastColumn) {
  canvas.setCornerControls(46, 154, 158);
  canvas.setViewportHeight(800);
  struct Case {
    qreal wideRow;
    qreal height;
  };
  // Both cases fit the viewport of 800 with 700 of rows, so one column is used. The last row
  // decides the padding: 980 reaches past 1000 - 46 = 954 and gives 700 + 158 = 858, while 900
  // stops short of it and adds nothing.
  for (const Case& c : {Case{980, 858}, Case{900, 700}}) {
    std::vector<RowSpec> specs = repeat(7, {300, 100});
    specs[6].width = c.wideRow;  // reaches y 700, past the corner zone's top at 646
    setRows(specs);
    EXPECT_EQ(canvas.layoutAt(1000), c.height) << c.wideRow;
    EXPECT_EQ(canvas.flow().columnCount(), 1);
  }

  listen();
  setRows(repeat(21, {300, 100}));
  canvas.layoutAt(1000);
  // An even split of seven rows each would end the last column at 700, below the limit of 800 -
  // 154 = 646. The first two columns therefore take eight rows each and leave five for the last.
  // Without the controls, the even split returns below.
  EXPECT_EQ(startsAfterLayout(), QList<int>({0, 8, 16}));
  EXPECT_LE(canvas.rowRect(20).bottom(), 800 - 154);
  canvas.setCornerControls(0, 0, 0);
  canvas.layoutAt(1000);
  EXPECT_EQ(startsAfterLayout(), QList<int>({0, 7, 14}));
}

TEST_F(CanvasTest, OnGeometry_AfterTheFrameOnlyWhenChangedAndOnFirstCallback) {
  setRows(repeat(4, {300, 100}));
  canvas.setViewportHeight(250);
  canvas.layoutAt(1000);
  listen();  // the first callback: reported on the next layout
  // The width and the rows are unchanged since the layout before listen(), yet a report is still
  // due because this callback has heard nothing so far.
  canvas.layoutAt(1000);
  EXPECT_TRUE(reports.empty());
  drainEvents();
  ASSERT_EQ(reports.size(), 1u);

  canvas.setRigidContentWidth(10);  // a new layout, the same arrangement
  canvas.layoutAt(1000);
  drainEvents();
  EXPECT_EQ(reports.size(), 1u);

  std::vector<ChartFlowGeometry> second;
  const int layouts = canvas.layoutCount();
  canvas.setOnGeometry([&](const ChartFlowGeometry& g) { second.push_back(g); });
  // The new callback stays silent because the arrangement is one already reported to its
  // predecessor. Only a change, such as the width of 1200 below, reaches it, and the old callback
  // hears no more.
  canvas.layoutAt(1000);
  drainEvents();
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(canvas.layoutCount(), layouts);  // replacing the callback asked for no layout

  canvas.layoutAt(1200);
  drainEvents();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second.back().availableWidth, 1200);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(CanvasTest, Layout_DrySizesForPackingAndOneLayoutPerRowInsideItsColumn) {
  std::vector<RowSpec> specs;
  // Heights cycle through 30, 40, 50 and 60, with a header at the start of each group of four. A
  // group is 180 tall when its header opens a column, so it fits in 200 but leaves no room for the
  // next header.
  for (int i = 0; i < 12; ++i) specs.push_back({250, 30.0 + 10 * (i % 4), i % 4 == 0 ? K::header : K::line});
  setRows(specs);
  canvas.setViewportHeight(200);
  canvas.layoutAt(1000);
  const int columns = canvas.flow().columnCount();
  ASSERT_GT(columns, 1);
  listen();
  canvas.setViewportHeight(201);
  canvas.layoutAt(1000);
  drainEvents();
  ASSERT_EQ(reports.size(), 1u);
  const ChartFlowGeometry& g = reports.back();
  for (size_t i = 0; i < rows_.size(); ++i) {
    // One layout at viewport height 200 and one at 201 make two. Packing has to measure with
    // drySize, because trying arrangements through layout would raise this count.
    EXPECT_EQ(rows_[i]->layouts, 2) << i;  // once per canvas layout
    const QRectF r = canvas.rowRect(i);
    EXPECT_LE(r.bottom(), 201) << i;
    // The row's column is the last one whose start is not after i. With starts {0, 4, 8} and row
    // 5, upper_bound stops at index 2, and subtracting 1 gives column 1.
    const auto column = std::upper_bound(g.columnStarts.begin(), g.columnStarts.end(), static_cast<int>(i)) -
                        g.columnStarts.begin() - 1;
    EXPECT_EQ(r.left(), column * (g.columnWidth + g.gutter)) << i;
    EXPECT_LE(r.width(), g.columnWidth) << i;
  }
  canvas.resize(1000, 400);  // the same width: no new layout
  EXPECT_EQ(rows_[0]->layouts, 2);
}

TEST_F(CanvasTest, HeaderGap_SevenAboveUnlessItOpensAColumn) {
  setRows({{200, 20, K::header}, {200, 30}, {200, 30}, {200, 20, K::header}, {200, 30}});
  // The dry size includes the gap, 20 + 7, whichever way the last flag is set. Whether the header
  // opens a column is settled at layout, which is why row 0 ends up with a gap of 0 further down.
  EXPECT_EQ(canvas.row(0).drySize({0, 1000, 0, kUnbounded, true}).height(), 27);
  EXPECT_EQ(canvas.row(0).drySize({0, 1000, 0, kUnbounded, false}).height(), 27);
  canvas.setViewportHeight(1000);
  EXPECT_EQ(canvas.layoutAt(1000), 20 + 30 + 30 + 27 + 30);
  EXPECT_EQ(static_cast<ChartHeaderGap&>(canvas.row(0)).topGap(), 0);
  EXPECT_EQ(static_cast<ChartHeaderGap&>(canvas.row(3)).topGap(), 7);
  EXPECT_EQ(canvas.rowRect(3).height(), 27);
}

TEST_F(CanvasTest, Reservations_RaiseTheLaidOutHeightButNotThePacking) {
  canvas.setViewportHeight(1000);
  const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
  setRows(repeat(5, {200, 30}));
  // The list may be shorter than the rows. A reservation acts as a minimum height: 50 lifts row 0
  // from 30, while NaN, a negative value, zero and the missing fifth entry leave their rows at 30.
  canvas.setRowOverlayReservations(std::vector<qreal>{50, nan, -5, 0});
  EXPECT_EQ(canvas.layoutAt(800), 50 + 30 * 4);
  EXPECT_EQ(canvas.rowRect(0).height(), 50);
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(canvas.rowRect(i).height(), 30) << i;

  // Packing sees 30: five rows of 30 fit 150 in one column.
  canvas.setViewportHeight(150);
  canvas.setRowOverlayReservations(std::vector<qreal>{50});
  canvas.layoutAt(800);
  // With the reservation the rows stand 170 tall, over the viewport of 150, and two columns of 200
  // would fit in 800. One column therefore shows that packing used the unreserved heights.
  EXPECT_EQ(canvas.flow().columnCount(), 1);
}

TEST(RenderChartColumnFlow, NonFiniteWidthTakesOneColumn) {
  QObject context;
  FixedRow a(300, 100);
  FixedRow b(300, 100);
  RenderChartColumnFlow flow(&context);
  flow.setChildren({&a, &b});
  flow.setRowKinds({K::line, K::line});
  flow.setViewportHeight(100);
  for (qreal w : {std::numeric_limits<qreal>::infinity(), std::numeric_limits<qreal>::quiet_NaN()}) {
    // The rows are 200 tall against a viewport of 100, so height alone would call for a second
    // column. A width that is not finite rules that out, and b is stacked under a at y 100.
    flow.performLayout({0, w, 0, kUnbounded, false});
    EXPECT_EQ(flow.columnCount(), 1);
    EXPECT_EQ(flow.offsetOf(1).y(), 100);
  }
}

// Takes presses on its left half; counts what it got and its paints.
class PressRow final : public ChartRowItem {
 public:
  QSizeF drySize(const ChartHeaderConstraints& c) const override { return c.constrain({200, 40}); }
  qreal maxIntrinsicWidth() const override { return 200; }
  QSizeF layout(const ChartHeaderConstraints& c) override {
    setSize(drySize(c));
    return size();
  }
  void paint(QPainter&) const override { ++paints; }
  bool hitTest(const QPointF& p) const override { return p.x() < 100; }
  void pointerPress(const QPointF& p) override { presses.push_back(p); }
  std::vector<QPointF> presses;
  // Mutable because paint is const and still has to count.
  mutable int paints = 0;
};

TEST(ChartCanvasPointer, PressesGoToTheRowThatTakesThemAndPaintsToExposedRows) {
  ChartCanvas canvas;
  std::vector<std::unique_ptr<ChartRowItem>> rows;
  std::vector<PressRow*> seen;
  for (int i = 0; i < 3; ++i) {
    auto row = std::make_unique<PressRow>();
    seen.push_back(row.get());
    rows.push_back(std::move(row));
  }
  canvas.setRows(std::move(rows), {K::line, K::line, K::line});
  canvas.setViewportHeight(1000);
  canvas.resize(400, 120);

  QMouseEvent taken(QEvent::MouseButtonPress, QPointF(30, 50), QPointF(30, 50), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&canvas, &taken);
  EXPECT_TRUE(taken.isAccepted());
  ASSERT_EQ(seen[1]->presses.size(), 1u);
  // Rows are 40 tall, so y 50 falls in row 1, which starts at 40. The row receives the point in
  // its own coordinates: 50 - 40 = 10.
  EXPECT_EQ(seen[1]->presses[0], QPointF(30, 10));

  QMouseEvent passed(QEvent::MouseButtonPress, QPointF(150, 50), QPointF(150, 50), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
  QCoreApplication::sendEvent(&canvas, &passed);
  // x 150 fails the row's hitTest, so the press stays unaccepted and can go on to whatever lies
  // behind the canvas.
  EXPECT_FALSE(passed.isAccepted());

  QImage image(400, 120, QImage::Format_ARGB32_Premultiplied);
  // The exposed strip runs from y 45 to 55, wholly within row 1 (40 to 80), so its neighbours must
  // not paint.
  canvas.render(&image, QPoint(), QRegion(0, 45, 400, 10));
  EXPECT_EQ(seen[0]->paints, 0);
  EXPECT_EQ(seen[1]->paints, 1);
  EXPECT_EQ(seen[2]->paints, 0);
}

TEST(ChartCanvasAccessibility, OneChildPerElementOfEveryRow) {
  ChartCanvas canvas;
  std::vector<std::unique_ptr<ChartRowItem>> rows;
  ChartTextStyle style;
  style.color = Qt::black;
  rows.push_back(std::make_unique<ChartHeaderGap>(
      std::make_unique<ChartSectionHeading>(QStringLiteral("VERSE"), style, Qt::white)));
  rows.push_back(std::make_unique<FixedRow>(200, 30));  // no element
  rows.push_back(std::make_unique<ChartSectionHeading>(QStringLiteral("CHORUS"), style, Qt::white));
  canvas.setRows(std::move(rows), {K::header, K::line, K::header});
  canvas.setViewportHeight(500);
  canvas.resize(400, 200);
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&canvas);
  ASSERT_NE(iface, nullptr);
  // Children are counted by element, not by row: the heading inside the ChartHeaderGap counts, the
  // FixedRow does not. Child 1 therefore belongs to row 2.
  ASSERT_EQ(iface->childCount(), 2);
  EXPECT_EQ(iface->child(0)->text(QAccessible::Name), QStringLiteral("VERSE"));
  EXPECT_EQ(iface->child(1)->text(QAccessible::Name), QStringLiteral("CHORUS"));
  EXPECT_EQ(iface->indexOfChild(iface->child(1)), 1);
  // Asking twice must give the same interface object, not a fresh one per call.
  EXPECT_EQ(iface->child(1), iface->child(1));
  // The rectangle is in screen coordinates, with the row's fractional edges rounded outwards to
  // whole pixels before mapping. Row 2 is a bare heading without a ChartHeaderGap, so the child
  // starts at the row's own top.
  const QRect second = iface->child(1)->rect();
  EXPECT_EQ(second.topLeft(), canvas.mapToGlobal(canvas.rowRect(2).toAlignedRect().topLeft()));
}

}  // namespace
}  // namespace qv::test
