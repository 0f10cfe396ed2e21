// Real charts as the chart view draws them, written as review images: the
// fixture chart at common window sizes and themes, with each shading, the
// grid chart with its options, a tab block at three widths, and the chart
// fitted by the real probe.
#include "ui/chart/chord_pro_view.h"

#include "chart_view_host.h"
#include "chordpro/chordpro_parser.h"
#include "fixtures/charts/chart_fixtures.h"
#include "settings/app_theme_choice.h"
#include "settings/in_memory_settings_repository.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/chart/tab_block.h"
#include "ui/chart/text_fit.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

namespace qv::test {
namespace {

// The length check stops a missing or cut fixture from passing as a short chart. It is an EXPECT
// because ASSERT macros return without a value and so cannot be used in a function that returns
// one.
ChordProSongPtr shenandoah() {
  const QString text = fixtures::fixtureChart(u"shenandoah.cho");
  EXPECT_GT(text.size(), 2500);
  return parseChordPro(text);
}

// Leaving `size` empty leaves `lyricSize` unset, and the view then picks its default size for the
// width it has. A test that needs a given column layout passes a size.
ChordProViewParams paramsFor(ChordProSongPtr song, std::optional<qreal> size = std::nullopt) {
  ChordProViewParams p;
  p.song = std::move(song);
  p.lyricSize = size;
  p.fontFamily = testFamily();
  return p;
}

// One chart view filling a window of `area` under a theme and a shading.
struct ShownChart {
  ChartViewHost host;
  // Parented to the window inside `host`, which deletes it. The window member must therefore be
  // initialised first, and the declaration order of the two members sees to that.
  ChordProView* view;

  ShownChart(ChordProViewParams params, QSize area, AppThemeChoice theme = AppThemeChoice::backstage,
             ChordShading shading = ChordShading::soft, ChordNotation notation = ChordNotation::standard)
      : host(theme, shading), view(new ChordProView(&host.window)) {
    // Notation, area and size are set before the params, so the view is built once for its final
    // state. The drain then runs what these calls queued, before a test reads the flow.
    runTask(host.notation.setNotation(notation));
    host.window.resize(area);
    view->resize(area);
    view->setParams(std::move(params));
    drainEvents();
  }

  QImage render() const {
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    view->render(&image);
    return image;
  }
  const RenderChartColumnFlow& flow() const { return view->canvas().flow(); }

  // The first row of each column, read from where the flow put the rows.
  QList<int> columnStarts() const {
    // Row 0 opens the first column, and a later row opens a new one when it lies further right
    // than the row before it. Row offsets of 0, 0, 400, 400 give {0, 2}. A chart without rows
    // still gives {0}.
    QList<int> starts{0};
    for (size_t i = 1; i < view->canvas().rowCount(); ++i) {
      if (flow().offsetOf(i).x() > flow().offsetOf(i - 1).x()) starts.append(static_cast<int>(i));
    }
    return starts;
  }

  // One divider per gap, each between the columns it parts.
  void expectDividersInGutters() const {
    // A failing ASSERT leaves only this function, so the calling test goes on to its next case.
    // With one column the check comes down to no dividers and one start, and the loop does not
    // run.
    const QList<int> starts = columnStarts();
    const std::vector<qreal>& dividers = flow().dividerOffsets();
    ASSERT_EQ(static_cast<int>(dividers.size()), flow().columnCount() - 1);
    ASSERT_EQ(starts.size(), flow().columnCount());
    // Stops one short of the last column, which has no gap to its right.
    for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
      // The widest row decides where the column ends, so the right edge is the maximum over its
      // rows, from its start up to the row before the next start.
      qreal right = 0;
      for (int row = starts[i]; row < starts[i + 1]; ++row) {
        right = std::max(right, view->canvas().rowRect(static_cast<size_t>(row)).right());
      }
      EXPECT_GE(dividers[static_cast<size_t>(i)], right);
      EXPECT_LE(dividers[static_cast<size_t>(i)], view->canvas().rowRect(static_cast<size_t>(starts[i + 1])).left());
    }
  }
};

// `columns` is the exact number expected, so a change in the default sizes or in the column rule
// shows up here as a failure and not just as a different picture.
struct ImageCase {
  QSize area;
  AppThemeChoice theme;
  int columns;
};

TEST(ChartImages, FixtureChartAtWindowSizesAndThemes) {
  const ChordProSongPtr song = shenandoah();
  // At the default size for each width (28 from 1400, 22 from 800, else 16)
  // the chart with its chords above is too long for columns: one scrolling
  // column.
  const std::vector<ImageCase> cases = {
      {{1920, 1080}, AppThemeChoice::backstage, 1}, {{1920, 1080}, AppThemeChoice::warmUp, 1},
      {{1280, 800}, AppThemeChoice::backstage, 1},  {{1280, 800}, AppThemeChoice::warmUp, 1},
      {{800, 1200}, AppThemeChoice::backstage, 1},  {{800, 1200}, AppThemeChoice::warmUp, 1},
      {{600, 800}, AppThemeChoice::backstage, 1},   {{600, 800}, AppThemeChoice::warmUp, 1},
  };
  for (const ImageCase& c : cases) {
    const QString name =
        QStringLiteral("shenandoah-%1x%2-%3").arg(c.area.width()).arg(c.area.height()).arg(valueName(c.theme));
    SCOPED_TRACE(name.toStdString());
    ShownChart chart(paramsFor(song), c.area, c.theme);
    writeTestImage(chart.render(), u"chart", name);
    EXPECT_EQ(chart.flow().columnCount(), c.columns);
    chart.expectDividersInGutters();
  }
}

TEST(ChartImages, FixtureChartWithEachShading) {
  const ChordProSongPtr song = shenandoah();
  for (ChordShading shading : {ChordShading::off, ChordShading::soft, ChordShading::strong}) {
    SCOPED_TRACE(valueName(shading).toStdString());
    // Size 16 is given because the default for this width, 28, would leave the chart in one
    // column. Several columns are needed here so that the divider check has real gaps to look at.
    ShownChart chart(paramsFor(song, 16), {1920, 1080}, AppThemeChoice::warmUp, shading);
    writeTestImage(chart.render(), u"chart", QStringLiteral("shenandoah-shading-%1").arg(valueName(shading)));
    EXPECT_GT(chart.flow().columnCount(), 1);
    chart.expectDividersInGutters();
  }
}

TEST(ChartImages, GridChartWithShadingHiddenChordsCapoAndGermanNames) {
  const ChordProSongPtr song = parseChordPro(fixtures::fixtureChart(u"grids.cho"));
  // `name` serves as both the trace text and the image suffix. The images carry the result of this
  // test: its one assertion, at least one column, says nothing about shading, capo or names.
  struct Case {
    const char* name;
    AppThemeChoice theme;
    ChordShading shading;
    int capo;
    ChordNotation notation;
    bool showChords;
  };
  const std::vector<Case> cases = {
      {"shading-off", AppThemeChoice::warmUp, ChordShading::off, 0, ChordNotation::standard, true},
      {"shading-soft", AppThemeChoice::warmUp, ChordShading::soft, 0, ChordNotation::standard, true},
      {"shading-strong", AppThemeChoice::backstage, ChordShading::strong, 0, ChordNotation::standard, true},
      {"chords-hidden", AppThemeChoice::warmUp, ChordShading::soft, 0, ChordNotation::standard, false},
      {"capo-2", AppThemeChoice::backstage, ChordShading::soft, 2, ChordNotation::standard, true},
      {"german", AppThemeChoice::warmUp, ChordShading::soft, 0, ChordNotation::german, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChordProViewParams p = paramsFor(song, 22);
    p.capo = c.capo;
    p.showChords = c.showChords;
    ShownChart chart(p, {1280, 1000}, c.theme, c.shading, c.notation);
    writeTestImage(chart.render(), u"chart", QStringLiteral("grids-%1").arg(QLatin1String(c.name)));
    EXPECT_GE(chart.flow().columnCount(), 1);
  }
}

TEST(ChartImages, TabBlockFittingScaledAndPanned) {
  const QStringList lines = {QStringLiteral("e|-----------------5--7--9--7--5--------5--7--5----|"),
                             QStringLiteral("B|--5--7--8--7--5-------------------8--------------|"),
                             QStringLiteral("G|-------------------------------------------------|")};
  const ChartTextStyle style = TabBlock::textStyle(18, Qt::black);
  qreal u = 0;
  // The widest line sets the block's natural width. It is measured with the style and size the
  // block is built with, or the widths derived from `u` below would not give the expected scales.
  for (const QString& l : lines) u = std::max(u, chartTextWidth(l, style));
  struct Case {
    const char* name;
    qreal width;
    qreal scale;
    bool pan;
  };
  // The scales follow from 20 of the width not being available to the text. Take u = 600: width
  // 660 leaves 640, so the scale stays at 1; width 420 leaves 400, and 400 / 600 is 0.667; width
  // 220 leaves 200, which would need 0.333, so the scale stops at 0.55 and the rest is reached by
  // panning.
  for (const Case& c : {Case{"tab-fits", u + 60, 1, false}, Case{"tab-scaled-0.667", u / 1.5 + 20, 1 / 1.5, false},
                        Case{"tab-scaled-0.55-panned-halfway", u / 3 + 20, 0.55, true}}) {
    SCOPED_TRACE(c.name);
    TabBlock block(lines, 18, Qt::black);
    // The height is left unbounded, so the returned size holds the height the block itself needs
    // at this width, and the image is sized from it.
    const QSizeF size = block.layout({0, c.width, 0, kUnbounded});
    drainEvents();
    EXPECT_NEAR(block.scale(), c.scale, 1e-9);
    EXPECT_EQ(block.pannable(), c.pan);
    if (c.pan) {
      // Done after the layout, since how far the block can pan depends on the width it was given.
      block.pan().panBy(-block.pan().max() / 2);
    }
    // The extra 20 is a margin of 10 on each side, matched by the translate below. The casts drop
    // fractions, and the margin takes up that loss.
    QImage image(QSize(static_cast<int>(c.width) + 20, static_cast<int>(size.height()) + 20),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      // The inner scope ends the painter before the image is written.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.translate(10, 10);
      block.paint(painter);
    }
    writeTestImage(image, u"chart", QString::fromLatin1(c.name));
  }
}

TEST(ChartImages, TheProbeSettlesOnTheLargestSizeThatDoesNotScroll) {
  const ChordProSongPtr song = shenandoah();
  for (QSize area : {QSize(1920, 1080), QSize(1280, 800)}) {
    SCOPED_TRACE(area.width());
    // Gives the probe chart a window with the same kind of surroundings as a shown chart, without
    // showing one.
    ChartViewHost scopes;
    ChordProProbeChart chart(paramsFor(song), std::nullopt, area, &scopes.window);
    AutoFitProbe probe(chart);
    auto settings = std::make_shared<InMemorySettingsRepository>();
    ChartTextFitController fit(settings, systemTimers());
    runTask(fit.loadFor(QStringLiteral("shenandoah")));
    runTask(fit.resolveAuto(
        ChordPosition::above, QStringLiteral("fixture"), [&probe](qreal s) { return probe.probe(s); }, area));
    const qreal fitted = fit.autoSize();
    EXPECT_TRUE(runTask(probe.probe(fitted)));
    // The two probes pin the result from both sides: the fitted size must fit and the next step, 2
    // larger, must not. At the maximum there is no larger size to try, so only the first half
    // applies.
    if (fitted < ChartTextFitController::kMaxSize) {
      EXPECT_FALSE(runTask(probe.probe(fitted + 2)));
    }

    // A second, real view is built at the fitted size to prove that the probe and the view agree.
    // It must have nothing to scroll even with the trailing corner reserved.
    ChordProViewParams shownParams = paramsFor(song, fitted);
    shownParams.reserveTrailingCorner = true;
    ShownChart shown(shownParams, area);
    EXPECT_EQ(shown.view->maxScrollExtent(), 0);
    writeTestImage(shown.render(), u"chart",
                   QStringLiteral("shenandoah-fitted-%1x%2").arg(area.width()).arg(area.height()));
    shown.expectDividersInGutters();
  }
}

}  // namespace
}  // namespace qv::test
