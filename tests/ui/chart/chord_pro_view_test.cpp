// The chart view: sizes, colours and chords resolved per build, the column
// flow's configuration, the geometry report and its loop guard, scope
// changes, scrolling, the offstage probe, the bundled chart fonts and the
// review images.
#include "ui/chart/chord_pro_view.h"

#include "chart_view_host.h"
#include "chordpro/chordpro_parser.h"
#include "fixtures/charts/chart_fixtures.h"
#include "settings/app_theme_choice.h"
#include "settings/chart_font_choice.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/test_image.h"

#include <gtest/gtest.h>
#include <QFontInfo>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace qv::test {
namespace {

// Puts a ChordProView into a ChartViewHost window, feeds it through setParams and reads back the
// styles, look, flow and scroll range that the build leaves. Shown does this for most tests and
// then drains the event queue, so that queued work has run before anything is checked. Costs are
// tested as differences between two readings of the build, layout and text-measurement counters,
// since those keep counting. The chart here mixes sections, chord lines with and without lyrics,
// plain text, a tab and three kinds of comment, so one song reaches many kinds of row.
const char* const kChart =
    "{start_of_verse}\n[A]Hello [D]world\n[G] [C]\nplain words\n\n{comment: A comment}\n{end_of_verse}\n"
    "{start_of_chorus}\n[F]Chorus [G]line\n{end_of_chorus}\n"
    "{start_of_tab}\ne|--0--2--|\nB|--1--3--|\n{end_of_tab}\n"
    "{start_of_bridge}\n[Em]Bridge [D]line\n{comment_box: Boxed}\n{comment_italic: Slanted}\n{end_of_bridge}\n";

// A null size leaves the choice to the style or the view's default. The family is fixed so that
// text widths come from the test font.
ChordProViewParams paramsFor(const QString& chart, std::optional<qreal> size = 20) {
  ChordProViewParams p;
  p.song = parseChordPro(chart);
  p.lyricSize = size;
  p.fontFamily = testFamily();
  return p;
}

// The host is declared before the view because members are built in that order and the view needs
// the window as its parent. The window then owns the view and deletes it.
struct Shown {
  std::unique_ptr<ChartViewHost> host = std::make_unique<ChartViewHost>();
  ChordProView* view = new ChordProView(&host->window);

  explicit Shown(ChordProViewParams params, QSize size = {1000, 700}) {
    host->window.resize(size);
    // The size is set before the parameters, so the first build already knows its width and
    // height.
    view->resize(size);
    view->setParams(std::move(params));
    drainEvents();
  }
  QImage image() const {
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    // render draws the widget into the image without its window being shown.
    view->render(&image);
    return image;
  }
  QScrollBar* bar() const { return view->scrollArea()->verticalScrollBar(); }
};

TEST(ChordProView, SizesFollowTheStyleTheParametersAndTheWindow) {
  ChordProViewParams bare = paramsFor(QString::fromUtf8(kChart), std::nullopt);
  Shown shown(bare);
  const ChartTextStyles& s = shown.view->styles();
  // With no size given the lyrics are 22, and the rest follow from it: chords 0.85 (18.7),
  // comments 0.8 (17.6), headings 0.75 (16.5).
  EXPECT_EQ(s.lyric.size, 22);
  EXPECT_NEAR(s.chord.size, 18.7, 1e-9);
  EXPECT_NEAR(s.comment.size, 17.6, 1e-9);
  EXPECT_NEAR(s.heading.size, 16.5, 1e-9);
  EXPECT_EQ(shown.view->padding(), QMarginsF(16, 8, 16, 16));

  ChordProViewParams styled = paramsFor(QString::fromUtf8(kChart), 20);
  styled.style = ChordProStyle{.fontSize = 30, .padding = QMarginsF(20, 8, 20, 46)};
  shown.view->setParams(styled);
  // The style's font size of 30 wins over the lyricSize of 20.
  EXPECT_EQ(shown.view->styles().lyric.size, 30);
  EXPECT_EQ(shown.view->padding(), QMarginsF(20, 8, 20, 46));
  // For padding it is the other way round: a value in the parameters wins over the style's.
  styled.padding = QMarginsF(4, 4, 4, 4);
  shown.view->setParams(styled);
  EXPECT_EQ(shown.view->padding(), QMarginsF(4, 4, 4, 4));

  // Notes take three quarters of the lyric size, held between 12 and 24: 12 would give 9 and
  // becomes 12, 22 gives 16.5, and 40 would give 30 and becomes 24.
  EXPECT_EQ(ChordProView::noteSizeFor(12), 12);
  EXPECT_EQ(ChordProView::noteSizeFor(22), 16.5);
  EXPECT_EQ(ChordProView::noteSizeFor(40), 24);
}

TEST(ChordProView, ColoursTakeTheStyleThenTheTheme) {
  const AppTheme theme = buildAppTheme(AppThemeChoice::backstage);
  Shown plain(paramsFor(QString::fromUtf8(kChart)));
  const ChartRowLook& look = plain.view->look();
  EXPECT_EQ(look.lyricColor, theme.scheme.onSurface);
  EXPECT_EQ(look.surface, theme.scheme.surface);
  // The comment colour is not used raw: it is softened against the lyric colour, here the theme's
  // onSurface.
  EXPECT_EQ(look.commentColor, QColor::fromRgba(softenedCommentColor(chartCommentColor(AppThemeChoice::backstage),
                                                                     theme.scheme.onSurface.rgba())));
  EXPECT_EQ(look.styles.chord.color,
            ChordPatch::textColor(theme.chordAccent(), ChordShading::soft, theme.scheme.surface));

  ChordProViewParams p = paramsFor(QString::fromUtf8(kChart));
  p.style = ChordProStyle{.lyricColor = QColor(Qt::white),
                          .chordColor = QColor(Qt::yellow),
                          .commentColor = QColor(Qt::cyan),
                          .headingColor = QColor(Qt::green),
                          .backgroundColor = QColor(Qt::black)};
  plain.view->setParams(p);
  const ChartRowLook& styled = plain.view->look();
  EXPECT_EQ(styled.lyricColor, QColor(Qt::white));
  EXPECT_EQ(styled.surface, QColor(Qt::black));
  EXPECT_EQ(styled.headingColor, QColor(Qt::green));
  // The softening now works against the style's white lyrics, so a styled lyric colour also shifts
  // the comments.
  EXPECT_EQ(styled.commentColor,
            QColor::fromRgba(softenedCommentColor(QColor(Qt::cyan).rgba(), QColor(Qt::white).rgba())));
  EXPECT_EQ(styled.styles.chord.color, ChordPatch::textColor(Qt::yellow, ChordShading::soft, Qt::black));

  // Without a theme-mode scope the comment colour is the theme's secondary.
  QWidget bare;
  // Only the theme scope is placed here, so the view has to manage without the shading, notation
  // and mode scopes too.
  new ThemeScope(&bare, theme);
  auto* view = new ChordProView(&bare);
  view->setParams(paramsFor(QString::fromUtf8(kChart)));
  EXPECT_EQ(view->look().commentColor,
            QColor::fromRgba(softenedCommentColor(theme.scheme.secondary.rgba(), theme.scheme.onSurface.rgba())));
}

TEST(ChordProView, ChordsFollowTheCapoAndTheChart) {
  struct Case {
    int capo;
    int declared;
    const char* shown;
  };
  // The written chord is A. A capo at 2 shows the shape two semitones lower, G; a declared capo of
  // 2 with none set shows it two semitones higher, B.
  for (const Case& c : std::vector<Case>{{2, 0, "G"}, {0, 2, "B"}}) {
    ChordProViewParams p = paramsFor(QString::fromUtf8(kChart));
    p.capo = c.capo;
    p.declaredCapo = c.declared;
    Shown shown(p);
    EXPECT_EQ(shown.view->look().display.chordText(Chord::parse(QStringLiteral("A"))), QString::fromUtf8(c.shown));
  }
  Shown chordless(paramsFor(QStringLiteral("{start_of_verse}\none\ntwo\n{end_of_verse}\n")));
  EXPECT_FALSE(chordless.view->look().display.shown);
  // Without chords no row may keep the gap that goes with a chord and lyric pair.
  for (size_t i = 0; i < chordless.view->measures().rows().size(); ++i) {
    EXPECT_EQ(chordless.view->measures().pairGapAt(i), 0);
  }
}

TEST(ChordProView, FlowIsConfiguredForTheChartArea) {
  ChordProViewParams p = paramsFor(QString::fromUtf8(kChart));
  Shown shown(p);
  // A reference into the canvas, so the checks after later setParams calls read the new
  // configuration.
  const RenderChartColumnFlow& flow = shown.view->canvas().flow();
  EXPECT_EQ(flow.maxColumns(), 6);
  EXPECT_EQ(flow.gutter(), 32);
  EXPECT_EQ(flow.minColumnWidth(), 500);
  // The flow gets the view's height less the top and bottom padding, 676 here.
  EXPECT_EQ(flow.viewportHeight(), 700 - 8 - 16);
  QColor divider = shown.view->look().lyricColor;
  divider.setAlphaF(0.15);
  EXPECT_EQ(flow.dividerColor(), divider);
  EXPECT_EQ(flow.trailingCornerWidth(), 0);
  EXPECT_EQ(flow.trailingCornerBottomReserve(), 0);
  EXPECT_EQ(flow.singleColumnBottomPadding(), 0);
  EXPECT_TRUE(dynamic_cast<ChartHeaderGap*>(&shown.view->canvas().row(0)));

  struct Case {
    QMarginsF padding;
    qreal width;
    qreal reserve;
  };
  // The corner is measured from the view's edge, so the padding counts towards it: 46 + 16 and 42
  // + 20 both give 62 across, 154 + 16 and 124 + 46 both give 170 down.
  for (const Case& c : std::vector<Case>{{{16, 8, 16, 16}, 46, 154}, {{20, 8, 20, 46}, 42, 124}}) {
    p.reserveTrailingCorner = true;
    p.padding = c.padding;
    shown.view->setParams(p);
    EXPECT_EQ(flow.trailingCornerWidth(), c.width);
    EXPECT_EQ(flow.trailingCornerBottomReserve(), c.reserve);
    EXPECT_EQ(flow.singleColumnBottomPadding(), 158);
  }
}

TEST(ChordProView, InAScrollingParentTheChartIsOneColumnOfItsFullLength) {
  // The same chart stands in columns when the view is the window.
  const QString fixture = fixtures::fixtureChart(u"shenandoah.cho");
  Shown alone(paramsFor(fixture, 20), {1920, 1080});
  // Makes sure the chart is long enough for columns; otherwise the single column below would prove
  // nothing.
  ASSERT_GT(alone.view->canvas().flow().columnCount(), 1);

  ChartViewHost host;
  auto* outer = new QScrollArea(&host.window);
  outer->setFrameShape(QFrame::NoFrame);
  outer->setWidgetResizable(true);
  // Created without a parent, because setWidget hands the view over to the scroll area.
  auto* view = new ChordProView;
  outer->setWidget(view);
  view->setParams(paramsFor(fixture, 20));
  host.window.resize(1920, 1080);
  outer->resize(1920, 1080);
  // The window is shown so that the scroll area really lays out its widget.
  host.window.show();
  drainEvents();
  ASSERT_TRUE(view->inScrollingParent());
  // A parent that scrolls sets no limit on height, and with no page to fill there is no reason to
  // start a second column.
  EXPECT_TRUE(std::isinf(view->canvas().flow().viewportHeight()));
  EXPECT_EQ(view->canvas().flow().columnCount(), 1);
  // The scrolling parent sized the view to its height for its width, and
  // the parent scrolls, not the view.
  EXPECT_EQ(view->width(), outer->viewport()->width());
  EXPECT_EQ(view->height(), view->heightForWidth(view->width()));
  EXPECT_GT(view->height(), 1080);
  EXPECT_GT(outer->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(view->maxScrollExtent(), 0);

  // Taken out of it, the view is bounded by its own height again.
  view->setParent(&host.window);
  view->resize(1920, 1080);
  // Laid out by hand, since no events are drained after the change of parent.
  view->layoutChart();
  EXPECT_FALSE(view->inScrollingParent());
  EXPECT_EQ(view->canvas().flow().viewportHeight(), 1080 - 8 - 16);
  EXPECT_GT(view->canvas().flow().columnCount(), 1);
}

TEST(ChordProView, NotesOffLeaveTheFlowWithoutReservationsOrGeometryReports) {
  Shown off(paramsFor(QString::fromUtf8(kChart)));
  EXPECT_FALSE(off.view->canvas().flow().rowOverlayReservations().has_value());
  EXPECT_FALSE(off.view->canvas().flow().hasOnGeometry());
  const int builds = off.view->buildCount();
  // With notes off a geometry report must not cause a rebuild, even one with two columns.
  off.view->receiveGeometry(ChartFlowGeometry{2, 400, 32, 300, 968, {0, 5}});
  EXPECT_EQ(off.view->buildCount(), builds);  // stored only

  ChordProViewParams p = paramsFor(QString::fromUtf8(kChart));
  // An empty list still means notes are on; only a null one turns them off.
  p.notes = std::vector<ResolvedNote>();
  Shown on(p);
  EXPECT_TRUE(on.view->canvas().flow().rowOverlayReservations().has_value());
  EXPECT_TRUE(on.view->canvas().flow().hasOnGeometry());
}

TEST(ChordProView, GeometryFromAnotherWidthIsIgnoredUntilTheFlowReportsAgain) {
  ChordProViewParams p = paramsFor(QString::fromUtf8(kChart));
  Shown shown(p, {600, 300});
  // The chart's width is the view's less 16 of padding on each side, and a report has to carry
  // this value to be accepted.
  const qreal width = 600 - 32;
  const std::vector<qv::detail::RenderRow>& rows = shown.view->measures().rows();
  // The search starts after row 0 and stops at the first section heading, which kChart is sure to
  // have.
  int heading = 1;
  while (!std::holds_alternative<qv::detail::HeaderRow>(rows[heading])) ++heading;
  // A report for another width: the heading keeps its gap.
  shown.view->receiveGeometry(ChartFlowGeometry{2, 300, 32, 300, width + 100, {0, heading}});
  shown.view->layoutChart();
  const qreal before = shown.view->measures().rowHeightAt(heading, 300);
  // With the right width the report counts: the heading now starts the second column, so it gives
  // up the gap above it.
  shown.view->receiveGeometry(ChartFlowGeometry{2, 300, 32, 300, width, {0, heading}});
  shown.view->layoutChart();
  EXPECT_EQ(shown.view->measures().rowHeightAt(heading, 300), before - ChartHeaderGap::kGap);
}

TEST(ChordProView, AlternatingGeometriesRebuildThreeTimesThenRest) {
  ChordProViewParams p = paramsFor(QString::fromUtf8(kChart));
  p.notes = std::vector<ResolvedNote>();
  Shown shown(p);
  shown.view->setParams(p);  // arms afresh after the flow's own first report
  drainEvents();
  // Both describe the same chart width: one column of 968, or two of 468 with a gutter of 32.
  const ChartFlowGeometry a{1, 968, 32, 300, 968, {0}};
  const ChartFlowGeometry b{2, 468, 32, 300, 968, {0, 6}};
  const int builds = shown.view->buildCount();
  // Each report differs from the one before, so without the guard all eight would rebuild. The
  // last index, 7, is odd, which makes b the one left stored.
  for (int i = 0; i < 8; ++i) shown.view->receiveGeometry(i % 2 ? b : a);
  drainEvents();
  EXPECT_EQ(shown.view->buildCount() - builds, ChordProView::kMaxGeometryRebuilds);
  EXPECT_EQ(*shown.view->geometry(), b);  // later ones are still stored

  shown.view->setParams(p);  // a parameter change re-arms the guard
  // Read after setParams, so that its own build is not counted as the report's.
  const int rearmed = shown.view->buildCount();
  shown.view->receiveGeometry(a);
  EXPECT_EQ(shown.view->buildCount(), rearmed + 1);
}

TEST(ChordProView, ScopeChangesRedrawWithoutTheHost) {
  Shown shown(paramsFor(QStringLiteral("[Bb]x\n")));
  EXPECT_EQ(shown.view->look().display.chordText(Chord::parse(QStringLiteral("Bb"))), QStringLiteral("Bb"));
  // The parameters stay as they are from here on; each change reaches the view through a scope
  // alone. In German notation B flat is written B.
  runTask(shown.host->notation.setNotation(ChordNotation::german));
  drainEvents();
  EXPECT_EQ(shown.view->look().display.chordText(Chord::parse(QStringLiteral("Bb"))), QStringLiteral("B"));

  runTask(shown.host->shading.setShading(ChordShading::off));
  drainEvents();
  EXPECT_FALSE(shown.view->look().abovePatch.has_value());
  runTask(shown.host->colours.setEnabled(false));
  drainEvents();
  EXPECT_FALSE(shown.view->look().sectionColours);
  shown.host->theme->setTheme(buildAppTheme(AppThemeChoice::greenRoom));
  drainEvents();
  EXPECT_EQ(shown.view->look().surface, buildAppTheme(AppThemeChoice::greenRoom).scheme.surface);
}

TEST(ChordProView, OpenNoteClosesOnANewSongAScrollOrNotesOff) {
  ChordProViewParams p = paramsFor(fixtures::chartAtLimit());
  p.notes = std::vector<ResolvedNote>();
  Shown shown(p);
  shown.view->setOpenNoteId(QStringLiteral("n1"));
  shown.view->setParams(p);  // the same song object
  EXPECT_EQ(shown.view->openNoteId(), QStringLiteral("n1"));
  // Parsing the same text again gives another song object, and that alone closes the note:
  // identity decides, not content.
  p.song = parseChordPro(fixtures::chartAtLimit());
  shown.view->setParams(p);
  EXPECT_FALSE(shown.view->openNoteId());
  shown.view->setOpenNoteId(QStringLiteral("n1"));
  // Needs a chart longer than the view, as the bar would otherwise hold its value at the maximum
  // and never move.
  shown.bar()->setValue(shown.bar()->value() + 1);  // a scroll start closes the card
  EXPECT_FALSE(shown.view->openNoteId());
  shown.view->setOpenNoteId(QStringLiteral("n1"));
  p.notes.reset();
  shown.view->setParams(p);
  EXPECT_FALSE(shown.view->openNoteId());
}

TEST(ChordProView, ScrollingKeepsItsOffsetAndCostsNothing) {
  ChordProViewParams p = paramsFor(fixtures::chartAtLimit(), 28);
  Shown shown(p, {1280, 800});
  QScrollBar* bar = shown.bar();
  // Gives the offsets below, 600 here and up to 792 in the loop, room on the bar.
  ASSERT_GT(bar->maximum(), 800);
  const int w = static_cast<int>(shown.view->canvas().width());
  EXPECT_EQ(w, 1280 - 32);  // the bar lies over the padding

  bar->setValue(600);
  p.capo = 2;
  shown.view->setParams(p);  // a host rebuild keeps the offset
  EXPECT_EQ(bar->value(), 600);
  p.song = parseChordPro(QStringLiteral("short\n"));
  shown.view->setParams(p);
  // The short song cannot hold an offset of 600, so the bar falls back to its new maximum.
  EXPECT_EQ(bar->value(), bar->maximum());

  p = paramsFor(fixtures::chartAtLimit(), 28);
  shown.view->setParams(p);
  // Drawn once before the counters are read, so work done on a first paint is not charged to
  // scrolling.
  shown.image();
  const int builds = shown.view->buildCount();
  const int layouts = shown.view->canvas().layoutCount();
  const int measured = chartTextMeasurements();
  for (int i = 0; i < 100; ++i) {
    bar->setValue(i * 8);
    shown.image();
  }
  EXPECT_EQ(shown.view->buildCount(), builds);
  EXPECT_EQ(shown.view->canvas().layoutCount(), layouts);
  EXPECT_EQ(chartTextMeasurements(), measured);
}

TEST(ChordProView, ANewViewBuildsOnceAndMeasuresEachTextOnce) {
  // A build measures each text once, so a chart whose lines come back
  // four times measures no more than one copy of them.
  const auto measuredBy = [](const QString& chart) {
    // A new host and view on each call, so no shapings are left over from the chart measured
    // before.
    ChartViewHost host;
    auto* view = new ChordProView(&host.window);
    view->resize(1000, 700);
    const int before = chartTextMeasurements();
    view->setParams(paramsFor(chart));
    // No events are drained, so setParams itself has to build, and just once.
    EXPECT_EQ(view->buildCount(), 1);
    return chartTextMeasurements() - before;
  };
  const QString once = QString::fromUtf8(kChart);
  EXPECT_EQ(measuredBy(once + once + once + once), measuredBy(once));
}

TEST(ChordProView, ARebuildMeasuresOnlyTheTextsTheLastBuildDidNotHave) {
  ChartViewHost host;
  auto* view = new ChordProView(&host.window);
  view->resize(1000, 700);
  ChordProViewParams p = paramsFor(QString::fromUtf8(kChart));
  int before = chartTextMeasurements();
  view->setParams(p);
  const int fresh = chartTextMeasurements() - before;
  // Guards the comparisons below, which would mean nothing if the first build had measured
  // nothing.
  ASSERT_GT(fresh, 0);

  // A highlight changes no text; a capo changes only the chords.
  p.highlightedLines = ChartLineRange{0, 1};
  before = chartTextMeasurements();
  view->setParams(p);
  EXPECT_EQ(chartTextMeasurements(), before);
  p.capo = 2;
  before = chartTextMeasurements();
  view->setParams(p);
  // The lyrics, headings and tabs are reused, so only the transposed chords can cost anything.
  EXPECT_LT(chartTextMeasurements() - before, fresh);
  // Three calls of setParams made three builds: measurements are saved, not the build itself.
  EXPECT_EQ(view->buildCount(), 3);
}

TEST(ChordProView, GridRowsMeasureTheirTextsWithTheRestOfTheChart) {
  const QString grid =
      QStringLiteral("{start_of_grid}\n| D . A/C# . | Bm . G . |\n|: G . :| D . A . |.\n{end_of_grid}\n");
  ChartViewHost host;
  auto* view = new ChordProView(&host.window);
  view->resize(1000, 700);
  int before = chartTextMeasurements();
  view->setParams(paramsFor(grid));
  const int once = chartTextMeasurements() - before;
  ASSERT_GT(once, 0);
  // The same grid again (a section of its own) measures nothing new, and
  // neither does a rebuild for a highlight.
  ChordProViewParams twice = paramsFor(grid + grid);
  // Counted from after the first grid's build, whose texts the doubled chart can reuse for both of
  // its sections.
  before = chartTextMeasurements();
  view->setParams(twice);
  EXPECT_EQ(chartTextMeasurements(), before);
  twice.highlightedLines = ChartLineRange{0, 0};
  view->setParams(twice);
  EXPECT_EQ(chartTextMeasurements(), before);
}

TEST(ChordProView, OffstageProbeAnswersAsAShownView) {
  const ChordProViewParams p = paramsFor(fixtures::chartAtLimit(), 20);
  ChordProViewParams reserved = p;
  reserved.reserveTrailingCorner = true;
  reserved.lyricSize = 24;
  Shown shown(reserved, {1280, 800});
  // The probe gets the plain parameters, with neither the reserved corner nor size 24, yet after
  // rebuildAt it must reach the scroll extent of a view that has both.
  ChordProProbeChart probe(p, std::nullopt, {1280, 800}, &shown.host->window);
  probe.rebuildAt(24);
  drainEvents();
  ASSERT_TRUE(probe.maxScrollExtent());
  EXPECT_EQ(*probe.maxScrollExtent(), *shown.view->maxScrollExtent());
  // Its parent is the host's window, so the probe must keep itself hidden.
  EXPECT_FALSE(probe.view().isVisible());
}

TEST(ChordProView, BadInputDrawsWithoutFault) {
  // Ten thousand letters without a space leave no place for an ordinary line break.
  const QString longLine = QStringLiteral("[G]") + QString(10000, u'x');
  // Half of a surrogate pair is not valid UTF-16 and has to pass through parsing, shaping and
  // drawing.
  const QString surrogate = QStringLiteral("[G]a") + QChar(0xD800) + QStringLiteral("b\n");
  for (const QString& chart : {QString(), surrogate, longLine}) {
    Shown shown(paramsFor(chart));
    shown.image();
    // At size zero the padding is wider than the view, so the canvas width must stop at 0 instead
    // of going negative.
    shown.view->resize(0, 0);
    shown.view->layoutChart();
    EXPECT_EQ(shown.view->canvas().width(), 0);
  }
}

// The test machines have neither family installed: the chart draws in it
// because resolving the choice registers the bundled files.
TEST(ChordProView, BundledChartFontsDrawInTheirOwnFacesWhateverTheSystemHas) {
  struct Case {
    ChartFontChoice choice;
    QString family;
    QString markerFace;  // none: no italic is bundled
  };
  for (const Case& c : {Case{ChartFontChoice::atkinsonHyperlegible, QStringLiteral("Atkinson Hyperlegible"), QString()},
                        Case{ChartFontChoice::bitter, QStringLiteral("Bitter"), QStringLiteral("Italic")}}) {
    ChordProViewParams p = paramsFor(QString::fromUtf8(kChart));
    // fontFamilyOf has to run before the view builds, because it registers the font files that the
    // styles then look up.
    p.fontFamily = fontFamilyOf(c.choice);
    Shown shown(p);
    const ChartTextStyles& s = shown.view->styles();
    // QFontInfo reports the font actually matched, not the one asked for, so a fallback would show
    // up as another family.
    const QFontInfo lyric(s.lyric.font());
    const QFontInfo chord(s.chord.font());
    EXPECT_EQ(lyric.family(), c.family);
    EXPECT_EQ(lyric.styleName(), QStringLiteral("Regular")) << c.family.toStdString();
    EXPECT_EQ(chord.family(), c.family);
    EXPECT_EQ(chord.styleName(), QStringLiteral("Bold")) << c.family.toStdString();
    if (!c.markerFace.isEmpty()) {
      EXPECT_EQ(QFontInfo(s.marker.font()).styleName(), c.markerFace);
    }
  }
}

TEST(ChordProView, ReviewImages) {
  ChordProViewParams p = paramsFor(QString::fromUtf8(kChart), 22);
  Shown above(p);
  writeTestImage(above.image(), u"chart", u"view_every_row_kind");
  p.chordPosition = ChordPosition::inline_;
  Shown inlined(p);
  writeTestImage(inlined.image(), u"chart", u"view_inline_chords");

  const QString fixture = fixtures::fixtureChart(u"shenandoah.cho");
  // Stops the test if the fixture is missing or cut short, before images of a nearly empty chart
  // are written.
  ASSERT_GT(fixture.size(), 2500);
  Shown columns(paramsFor(fixture, 20), {1920, 1080});
  EXPECT_GT(columns.view->canvas().flow().columnCount(), 1);
  writeTestImage(columns.image(), u"chart", u"view_fixture_columns_1920");

  ChordProViewParams stage = paramsFor(fixture, 20);
  // The style's size of 26 replaces the 20 given to paramsFor.
  stage.style = ChordProStyle{.fontSize = 26,
                              .lyricColor = QColor(0xF2, 0xF2, 0xF2),
                              .chordColor = QColor(0xFF, 0xC8, 0x3D),
                              .commentColor = QColor(0x9A, 0xD0, 0xFF),
                              .backgroundColor = QColor(Qt::black),
                              .padding = QMarginsF(20, 8, 20, 46)};
  stage.reserveTrailingCorner = true;
  Shown staged(stage, {1280, 800});
  writeTestImage(staged.image(), u"chart", u"view_stage_style");
}

}  // namespace
}  // namespace qv::test
