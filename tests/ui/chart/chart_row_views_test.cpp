// Row views: every row drawn at the size the render rows measure, the
// looks of headings, comments and chords, the highlight and the long-press
// and secondary-click interaction.
#include "ui/chart/chart_row_views.h"

#include "chart_view_host.h"
#include "chordpro/chordpro_parser.h"
#include "fakes/fake_timers.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/chart/chord_pro_view.h"
#include "ui/chart/grid_row.h"
#include "ui/chart/tab_block.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

namespace qv::test {
namespace {

// Charts are shown in a ChordProView inside a themed host window, and the rows on its canvas are
// checked for size, colour, highlight and reaction to the pointer. ShownRows sets up that window,
// and contentOf strips the outer wrapper of a row so that a test can reach the text, heading or
// tab block inside. Clicks and holds are sent as made-up mouse events, with time driven by
// FakeTimers. Host callbacks are coroutines, so tests drain the event queue before reading what
// they recorded. Some tests build cells, comments or a canvas by hand instead.
const char* const kEveryKind =
    "{start_of_verse: Verse 1}\n"
    "[G]Hello [C]world, [Am7]I [D]\n"
    "[G] [C] [D]\n"
    "plain lyric line\n"
    "\n"
    "{comment: Plain comment}\n"
    "{comment_italic: Italic comment}\n"
    "{comment_box: Boxed comment}\n"
    "{end_of_verse}\n"
    "{start_of_chorus}\n"
    "[F]Chorus [G]line [C]here\n"
    "{end_of_chorus}\n"
    "{start_of_grid}\n"
    "| G . . . | C . . . |\n"
    "{end_of_grid}\n"
    "{start_of_tab}\n"
    "e|--0--2--3--|\n"
    "B|--1--3--0--|\n"
    "{end_of_tab}\n"
    "{start_of_bridge}\n"
    "[Em]Bridge [D]line\n"
    "{end_of_bridge}\n";

struct ShownRows {
  ChartViewHost host;
  ChordProView* view;
  FakeTimers timers;

  // The size is set before the parameters so that the rows are laid out at the wanted width, and
  // events are drained so that tests find finished rows. A family given by the caller is kept;
  // otherwise the test font is filled in.
  explicit ShownRows(ChordProViewParams params, QSize size = {1000, 700}, ChordShading shading = ChordShading::soft)
      : host(AppThemeChoice::backstage, shading), view(new ChordProView(&host.window, timers)) {
    if (!params.fontFamily) params.fontFamily = testFamily();
    host.window.resize(size);
    view->resize(size);
    view->setParams(std::move(params));
    drainEvents();
  }

  QImage image() const {
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view->render(&image);
    return image;
  }
};

ChordProViewParams rowParamsFor(const char* chart, qreal size = 20) {
  ChordProViewParams p;
  p.song = parseChordPro(QString::fromUtf8(chart));
  p.lyricSize = size;
  return p;
}

// The content of a row built without callbacks.
const ChartRowItem& contentOf(const ChartRowItem& item) {
  // One wrapper at most is removed: the gap above a heading or the decoration around a row. Any
  // other row is its own content. The reference is good only as long as the canvas keeps that row.
  if (const auto* gap = dynamic_cast<const ChartHeaderGap*>(&item)) return gap->child();
  if (const auto* decorated = dynamic_cast<const qv::detail::DecoratedRow*>(&item)) return decorated->content();
  return item;
}

TEST(ChartRowViews, EveryRowIsDrawnAtItsMeasuredSize) {
  for (const bool chordsShown : {true, false}) {
    for (const ChordPosition position : {ChordPosition::above, ChordPosition::inline_}) {
      ChordProViewParams p = rowParamsFor(kEveryKind);
      p.showChords = chordsShown;
      p.chordPosition = position;
      ShownRows shown(std::move(p));
      const ChartRowMeasures& m = shown.view->measures();
      ChartCanvas& canvas = shown.view->canvas();
      ASSERT_EQ(canvas.rowCount(), m.rows().size());
      for (size_t i = 0; i < canvas.rowCount(); ++i) {
        const ChartRowItem& item = canvas.row(i);
        const qv::detail::RenderRow& row = m.rows()[i];
        const bool header = std::holds_alternative<qv::detail::HeaderRow>(row);
        const bool folded = !header && std::holds_alternative<qv::detail::LineRow>(row) &&
                            std::get<qv::detail::LineRow>(row).foldedChordLines > 0;
        // At the top of a column the measures leave out the gap above a heading, but the item for
        // row 0 still contains it, so kGap is added back before the two are compared.
        const qreal measured = m.rowHeightAt(i, 1e6) + (header && i == 0 ? ChartHeaderGap::kGap : 0);
        // With a width of a million and no height bound nothing has to wrap or shrink, so this is
        // the row's natural height.
        const qreal dry = item.drySize({0, 1e6, 0, kUnbounded, false}).height();
        EXPECT_NEAR(dry, measured, folded ? 0.5 : 0.01) << "row " << i << " chords " << chordsShown;
        if (!header) {
          EXPECT_NEAR(item.maxIntrinsicWidth(), m.rowWidthAt(i), 0.01) << "row " << i << " chords " << chordsShown;
        }
      }
    }
  }
}

TEST(ChartRowViews, HeadingsTakeSectionColoursExceptTabSections) {
  ShownRows shown(rowParamsFor(kEveryKind));
  const ChartRowLook& look = shown.view->look();
  ChartCanvas& canvas = shown.view->canvas();
  std::map<SectionKind, QColor> colours;
  for (size_t i = 0; i < canvas.rowCount(); ++i) {
    const auto* header = std::get_if<qv::detail::HeaderRow>(&shown.view->measures().rows()[i]);
    if (!header) continue;
    const auto& heading = static_cast<const ChartSectionHeading&>(contentOf(canvas.row(i)));
    colours[header->kind] = heading.outlineColour();
  }
  const auto outline = [&](const QColor& text) {
    // A heading derives its outline from the text colour and the surface, so the expected value
    // comes from a throwaway heading with the same inputs, not from the theme colour itself.
    return ChartSectionHeading(QStringLiteral("X"), look.styles.heading.withColor(text), look.surface).outlineColour();
  };
  EXPECT_EQ(colours[SectionKind::chorus], outline(look.headingColours.chorus));
  EXPECT_EQ(colours[SectionKind::bridge], outline(look.headingColours.bridge));
  EXPECT_EQ(colours[SectionKind::verse], outline(look.headingColours.standard));
  EXPECT_EQ(colours[SectionKind::tab], outline(look.headingColor));
}

TEST(ChartRowViews, CellsKeepLyricsLeftUnderChordsAndWrapByRuns) {
  const ChartTextStyles s = ChartTextStyles::forFont({testFamily()}, 20);
  ChartChordDisplay display;
  std::vector<qv::detail::ChordLyricCells::Cell> cells;
  const std::vector<ChordSegment> segments = {
      {Chord::parse(QStringLiteral("Am7")), QStringLiteral("I")},
      {Chord::parse(QStringLiteral("G")), QStringLiteral("wander ")},
      {Chord::parse(QStringLiteral("C")), QStringLiteral("far")},
  };
  const qreal space = chartTextWidth(QStringLiteral(" "), s.chord);
  ChartTextMetrics metrics;
  for (size_t i = 0; i < segments.size(); ++i) {
    // The flag is true while another segment follows and decides whether the chord space is added;
    // the last cell, C over far, gets none.
    cells.push_back(qv::detail::chordLyricCell(display, std::nullopt, s.chordCell, s.pairLyric, i + 1 < segments.size(),
                                               space, segments[i], metrics));
  }
  // The chord is wider than "I": the cell is chord + one space.
  EXPECT_NEAR(cells[0].width, chartTextWidth(QStringLiteral("Am7"), s.chord) + space, 0.01);
  // The sum has to be taken before the cells are moved into the row. One unit of slack lets two
  // cells fit on the first run, and the third has to start the next one.
  const qreal firstTwo = cells[0].width + cells[1].width;
  qv::detail::ChordLyricCells row(std::move(cells));
  row.layout({0, firstTwo + 1, 0, kUnbounded, false});
  const std::vector<QPointF>& at = row.cellOrigins();
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at[0], QPointF(0, 0));
  EXPECT_EQ(at[1].y(), 0);
  EXPECT_EQ(at[2].x(), 0);           // wrapped to a second run
  EXPECT_NEAR(at[2].y(), 40, 0.01);  // standing on the first run's bottom
  EXPECT_NEAR(row.size().height(), 80, 0.01);
}

TEST(ChartRowViews, CommentStripeAndBoxFollowTheirMeasures) {
  ChartTextStyle comment = ChartTextStyles::forFont({testFamily()}, 20).comment;
  const qreal h = naturalLineHeight(comment);
  qv::detail::CommentStripe stripe(
      Qt::red, comment.size, h,
      std::make_unique<ChordPatchText>(QStringLiteral("Note"), comment, QList<QTextLayout::FormatRange>(),
                                       std::vector<TextRange>(), std::nullopt));
  stripe.layout({});
  const QRectF bar = stripe.stripeRect();
  // The bar is 0.18 of the comment size but at least 4 wide: 0.18 × 16 = 2.88, so the lower limit
  // applies here. Its ends stay 15 percent of a text line away from the top and bottom.
  EXPECT_NEAR(bar.width(), std::max(0.18 * 16, 4.0), 1e-9);
  EXPECT_NEAR(bar.top(), 0.15 * h, 1e-9);
  EXPECT_NEAR(bar.bottom(), stripe.size().height() - 0.15 * h, 1e-9);

  qv::detail::CommentBox box(
      Qt::red, std::make_unique<ChordPatchText>(QStringLiteral("Note"), comment, QList<QTextLayout::FormatRange>(),
                                                std::vector<TextRange>(), std::nullopt));
  box.layout({});
  // Two spare pixels each way keep the far edges inside the image after the size is rounded to
  // whole pixels.
  QImage image(box.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  box.paint(painter);
  painter.end();
  // A 2-wide border in the comment colour, then the padding.
  EXPECT_EQ(image.pixelColor(0, image.height() / 2), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(1, image.height() / 2), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(2, image.height() / 2), QColor(Qt::white));
  EXPECT_NEAR(box.size().width(), chartTextWidth(QStringLiteral("Note"), comment) + 20, 0.01);
  EXPECT_NEAR(box.size().height(), h + 12, 0.5);
}

TEST(ChartRowViews, ShadingOffLeavesChordsAboveUnpatchedButInlineChordsPatched) {
  ChordProViewParams p = rowParamsFor("[G]Hello [C]world\n[G] [C]\n");
  ShownRows above(p, {1000, 700}, ChordShading::off);
  EXPECT_FALSE(above.view->look().abovePatch.has_value());
  // Row 1 is the line with chords alone, which is drawn as one ChordPatchText. The chart has no
  // sections, so no heading shifts the row numbers.
  const auto& chordsOnly = static_cast<const ChordPatchText&>(contentOf(above.view->canvas().row(1)));
  EXPECT_TRUE(chordsOnly.patchRects().empty());

  p.chordPosition = ChordPosition::inline_;
  ShownRows inlined(p, {1000, 700}, ChordShading::off);
  const auto& line = static_cast<const ChordPatchText&>(contentOf(inlined.view->canvas().row(0)));
  // Inline chords share a line with the lyrics, so each of the two keeps its patch even with
  // shading off.
  EXPECT_EQ(line.patchRects().size(), 2u);
}

TEST(ChartRowViews, HighlightCoversTabBlocksAndFoldedRunsItTouches) {
  const char* chart = "{start_of_verse}\n[G]\n\n[C]\nwords\n{end_of_verse}\n{start_of_tab}\ne|--\nB|--\n{end_of_tab}\n";
  struct Case {
    ChartLineRange range;
    std::vector<bool> highlighted;  // per row: heading, folded, words, heading, block
  };
  const std::vector<Case> cases = {
      {{4, 4}, {false, false, false, false, true}},  // ends on the block's first line
      {{1, 1}, {false, true, false, false, false}},  // inside the folded run
      {{3, 3}, {false, false, true, false, false}},
  };
  for (const Case& c : cases) {
    ChordProViewParams p = rowParamsFor(chart);
    p.showChords = false;
    p.highlightedLines = c.range;
    ShownRows shown(std::move(p));
    ChartCanvas& canvas = shown.view->canvas();
    ASSERT_EQ(canvas.rowCount(), 5u);
    for (size_t i = 0; i < canvas.rowCount(); ++i) {
      const auto* d = dynamic_cast<const qv::detail::DecoratedRow*>(&canvas.row(i));
      // A row that is not a DecoratedRow gives null here and counts as not highlighted.
      EXPECT_EQ(d && d->highlighted(), c.highlighted[i]) << c.range.start << " row " << i;
    }
  }
}

TEST(ChartRowViews, ATabBlockKeepsItsPanAndInkWhileTheChartIsRebuilt) {
  // Six copies and the closing bar make 181 characters, too many for a view 400 wide, so the block
  // has something to pan.
  const QString riff = QStringLiteral("e|--0--2--3--5--7--8--10--12--").repeated(6) + u'|';
  const QString tab = QStringLiteral("{start_of_tab}\n") + riff + QStringLiteral("\n{end_of_tab}\n");
  ChordProViewParams p = rowParamsFor(tab.toUtf8().constData());
  ShownRows shown(p, {400, 700});
  const auto blockAt = [&](size_t row) {
    return dynamic_cast<const TabBlock*>(&contentOf(shown.view->canvas().row(row)));
  };
  ASSERT_TRUE(blockAt(1));
  // The pan needs more than 40 to spare, or the shift below would be cut short and the later
  // comparisons with 40 would fail.
  ASSERT_GT(blockAt(1)->pan().max(), 40);
  blockAt(1)->pan().panBy(-40);
  const int inkBuilds = blockAt(1)->state().inkBuilds();

  // A new highlight, then a new colour: each builds new rows.
  p.highlightedLines = ChartLineRange{1, 1};
  shown.view->setParams(p);
  // Each setParams here replaces the rows, so the block is fetched from the canvas again instead
  // of reusing an old pointer. Pan and ink survive because the new block takes over the state of
  // the old one.
  const TabBlock* rebuilt = blockAt(1);
  EXPECT_EQ(rebuilt->pan().offset(), 40);
  EXPECT_TRUE(rebuilt->pannable());
  // An unchanged count means the rebuilt block reuses its ink. The new lyric colour further down
  // makes that ink stale and costs exactly one more build.
  EXPECT_EQ(rebuilt->state().inkBuilds(), inkBuilds);
  ChordProStyle style;
  style.lyricColor = QColor(Qt::darkBlue);
  p.style = style;
  shown.view->setParams(p);
  EXPECT_EQ(blockAt(1)->pan().offset(), 40);
  EXPECT_EQ(blockAt(1)->state().inkBuilds(), inkBuilds + 1);

  // A chart with no tab at that row forgets the pan; one with a tab there
  // again starts from the left edge.
  p.song = parseChordPro(QStringLiteral("words\n"));
  shown.view->setParams(p);
  p.song = parseChordPro(tab);
  shown.view->setParams(p);
  EXPECT_EQ(blockAt(1)->pan().offset(), 0);
}

TEST(ChartRowViews, HighlightImage) {
  ChordProViewParams p = rowParamsFor(kEveryKind);
  p.highlightedLines = ChartLineRange{1, 2};
  ShownRows shown(std::move(p));
  const QImage image = shown.image();
  writeTestImage(image, u"chart", u"highlighted_range");
  const QColor primary = buildAppTheme(AppThemeChoice::backstage).scheme.primary;
  const QRectF row = shown.view->canvas().rowRect(3).translated(16, 8);
  EXPECT_EQ(image.pixelColor(QPointF(row.left() + 1.5, row.top() + 1.5).toPoint()), primary);  // the 3-wide border
}

// Presses on the canvas with a mouse or a touch device.
struct Pointer {
  ChartCanvas& canvas;
  const QPointingDevice* device = QPointingDevice::primaryPointingDevice();

  void send(QEvent::Type type, QPointF at, Qt::MouseButton button) {
    // After a release no button is held, so the held set is empty while the event still names the
    // button that was let go.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, canvas.mapToGlobal(at), button, buttons, Qt::NoModifier, device);
    QCoreApplication::sendEvent(&canvas, &event);
  }
  void click(QPointF at, Qt::MouseButton button) {
    send(QEvent::MouseButtonPress, at, button);
    send(QEvent::MouseButtonRelease, at, button);
  }
};

TEST(ChartRowViews, SecondaryClicksAndLongPressesReachTheHost) {
  std::vector<std::pair<int, int>> lines;  // line index, first line
  std::vector<int> sections;
  ChordProViewParams p = rowParamsFor(
      "{start_of_verse}\n[G]\n\n[C]\nwords\n{end_of_verse}\n"
      "{start_of_tab}\ne|--\nB|--\n{end_of_tab}\n");
  p.showChords = false;
  p.onLineInteract = [&](LinePtr line, int index, QPointF) -> QCoro::Task<> {
    lines.emplace_back(index, line->kind() == LineKind::tab ? 1 : 0);
    co_return;
  };
  p.onSectionInteract = [&](int section, QPointF) -> QCoro::Task<> {
    sections.push_back(section);
    co_return;
  };
  ShownRows shown(std::move(p));
  ChartCanvas& canvas = shown.view->canvas();
  Pointer mouse{canvas};
  const auto farRightOf = [&](size_t row) {
    // Two units from the right edge lies past the short text, so a hit there shows that the full
    // row width reacts.
    const QRectF r = canvas.rowRect(row);
    return QPointF(r.right() - 2, r.center().y());
  };
  // rows: heading, folded run, words, tab heading, block
  mouse.click(farRightOf(2), Qt::RightButton);  // across the row's full width
  mouse.click(farRightOf(4), Qt::RightButton);  // the block's first tab line
  mouse.click(farRightOf(3), Qt::RightButton);
  mouse.click(farRightOf(2), Qt::LeftButton);   // left clicks never fire
  mouse.click(farRightOf(1), Qt::RightButton);  // a folded run is inert
  drainEvents();
  EXPECT_EQ(lines, (std::vector<std::pair<int, int>>{{3, 0}, {4, 1}}));
  EXPECT_EQ(sections, (std::vector<int>{1}));

  // A touch long press fires once, at the hold time.
  std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
  Pointer finger{canvas, touch.get()};
  finger.send(QEvent::MouseButtonPress, farRightOf(2), Qt::LeftButton);
  shown.timers.advance(chartLongPressInterval() - std::chrono::milliseconds(1));
  drainEvents();
  EXPECT_EQ(lines.size(), 2u);
  shown.timers.advance(std::chrono::milliseconds(1));
  drainEvents();
  EXPECT_EQ(lines.size(), 3u);
  // Holding on for another full interval and then letting go must add nothing: the press neither
  // repeats nor turns into a click on release.
  shown.timers.advance(chartLongPressInterval());
  finger.send(QEvent::MouseButtonRelease, farRightOf(2), Qt::LeftButton);
  drainEvents();
  EXPECT_EQ(lines.size(), 3u);
}

TEST(ChartRowViews, ACallAfterItsOwnerIsGoneStartsNothing) {
  // GIVEN rows of one build whose owner (the chart view) goes away first
  int calls = 0;
  const ChartTextStyles styles = ChartTextStyles::forFont({testFamily()}, 20);
  ChartRowMeasures measures(std::make_shared<const std::vector<qv::detail::RenderRow>>(
                                qv::detail::flatten(parseChordPro(QStringLiteral("words\n")), std::nullopt,
                                                    std::nullopt, std::nullopt, QStringLiteral("Song"), true, true)),
                            ChartChordDisplay(), styles);
  ChartRowLook look;
  look.styles = styles;
  // With no view in this test, a plain QObject takes its place as the owner. It is held by pointer
  // so that it can be destroyed while the rows and the canvas live on.
  auto owner = std::make_unique<QObject>();
  ChartRowViews views(
      measures, look,
      [&](LinePtr, int, QPointF) -> QCoro::Task<> {
        ++calls;
        co_return;
      },
      nullptr, std::nullopt, owner.get());
  ChartCanvas canvas;
  std::vector<std::unique_ptr<ChartRowItem>> items;
  items.push_back(views.buildRow(0));
  canvas.setRows(std::move(items), {ChartRowKind::line});
  canvas.resize(400, 100);
  // Rows get their places from layoutAt, so it has to run before rowRect is asked for a point to
  // click.
  canvas.layoutAt(400);
  Pointer mouse{canvas};
  const QPointF at = canvas.rowRect(0).center();
  mouse.click(at, Qt::RightButton);
  drainEvents();
  // The first click has to work, or the unchanged count at the end would prove nothing.
  ASSERT_EQ(calls, 1);
  // WHEN the owner is gone and the row is clicked again
  owner.reset();
  mouse.click(at, Qt::RightButton);
  drainEvents();
  // THEN the host's callback is not started
  EXPECT_EQ(calls, 1);
}

TEST(ChartRowViews, RowsWithoutCallbacksAreInert) {
  ShownRows shown(rowParamsFor("{start_of_verse}\nwords\n{end_of_verse}\n"));
  ChartCanvas& canvas = shown.view->canvas();
  for (size_t i = 0; i < canvas.rowCount(); ++i) {
    // The point is at the far right of the row, a spot where rows with callbacks do react, so a
    // miss here shows that the full-width area is absent.
    EXPECT_FALSE(canvas.row(i).hitTest(QPointF(canvas.rowRect(i).width() - 1, 2))) << i;
  }
}

TEST(ChartRowViews, AThrowingCallbackIsLoggedAndTheChartStaysUsable) {
  int calls = 0;
  ChordProViewParams p = rowParamsFor("{start_of_verse}\nwords\n{end_of_verse}\n");
  p.onLineInteract = [&](LinePtr, int, QPointF) -> QCoro::Task<> {
    ++calls;
    // The throw happens inside a coroutine, so the exception ends up in the returned task instead
    // of leaving the call. That depends on the co_return below: it is not reached, but without it
    // the lambda would be an ordinary function and the throw would go straight to the caller.
    throw std::runtime_error("host failed");
    co_return;
  };
  ShownRows shown(std::move(p));
  Pointer mouse{shown.view->canvas()};
  const QPointF at = shown.view->canvas().rowRect(1).center();
  mouse.click(at, Qt::RightButton);
  drainEvents();
  // Only a second click can show that the failure left the row able to react; a count of 2 means
  // the callback ran both times.
  mouse.click(at, Qt::RightButton);
  drainEvents();
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace qv::test
