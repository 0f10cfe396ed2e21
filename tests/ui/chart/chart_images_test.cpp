// Real charts on a canvas, written as review images: the fixture chart at
// common window sizes and themes, with each shading, its tab block at three
// widths, and fitted by the real probe.
#include "ui/chart/chart_canvas.h"

#include "chordpro/chordpro_parser.h"
#include "fixtures/charts/chart_fixtures.h"
#include "fixtures/charts/fixture_rows.h"
#include "settings/app_theme_choice.h"
#include "settings/in_memory_settings_repository.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/chart/section_heading.h"
#include "ui/chart/tab_block.h"
#include "ui/chart/text_fit.h"
#include "ui/theme/app_theme.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace qv::test {
namespace {

using fixtures::ChartLook;

constexpr qreal kPadX = 16;
constexpr qreal kPadTop = 8;
constexpr qreal kPadBottom = 16;

ChordProSongPtr shenandoah() {
  const QString text = fixtures::fixtureChart(u"shenandoah.cho");
  EXPECT_GT(text.size(), 2500);
  return parseChordPro(text);
}

qreal lyricSizeFor(int width) { return width >= 1400 ? 28 : width >= 800 ? 22 : 16; }

ChartLook lookFor(AppThemeChoice choice, ChordShading shading, qreal size) {
  const AppTheme theme = buildAppTheme(choice);
  const ColorScheme& s = theme.scheme;
  ChartLook look;
  look.families = testFont(20).families();
  look.lyricSize = size;
  look.background = s.surface;
  look.lyric = s.onSurface;
  look.chord = theme.chordAccent();
  look.comment = QColor::fromRgba(softenedCommentColor(chartCommentColor(choice), s.onSurface.rgba()));
  const SectionHeadingColours& colours =
      SectionHeadingColours::resolve(look.chord, s.onSurface, s.onSurfaceVariant, s.surface, valueName(choice));
  look.heading = colours.standard;
  look.chorusHeading = colours.chorus;
  look.bridgeHeading = colours.bridge;
  look.shading = shading;
  return look;
}

// One chart laid out on a canvas inside the chart area's padding.
struct ShownChart {
  ChartCanvas canvas;
  ChartFlowGeometry geometry;
  ChartLook look;

  ShownChart(const ChordProSong& song, const ChartLook& chartLook, QSize area, bool cornerControls = false)
      : look(chartLook) {
    if (cornerControls) canvas.setCornerControls(46, 154, 158);
    fixtures::FixtureRows rows = fixtures::buildFixtureRows(song, look);
    canvas.setRows(std::move(rows.rows), std::move(rows.kinds));
    canvas.setRigidContentWidth(rows.rigidContentWidth);
    canvas.setViewportHeight(area.height() - kPadTop - kPadBottom);
    QColor divider = look.lyric;
    divider.setAlphaF(0.15);
    canvas.setDividerColor(divider);
    canvas.setOnGeometry([this](const ChartFlowGeometry& g) { geometry = g; });
    const qreal width = area.width() - 2 * kPadX;
    const qreal height = canvas.layoutAt(width);
    canvas.resize(static_cast<int>(width), static_cast<int>(std::ceil(height)));
    drainEvents();
  }

  QImage render(QSize area) {
    QImage image(area, QImage::Format_ARGB32_Premultiplied);
    image.fill(look.background);
    canvas.render(&image, QPoint(static_cast<int>(kPadX), static_cast<int>(kPadTop)), QRegion(), QWidget::DrawChildren);
    return image;
  }

  // Each divider in the middle of its gutter, one per gap.
  void expectDividersInGutters() const {
    const std::vector<qreal>& dividers = canvas.flow().dividerOffsets();
    ASSERT_EQ(static_cast<int>(dividers.size()), geometry.columnCount - 1);
    for (size_t i = 0; i < dividers.size(); ++i) {
      EXPECT_DOUBLE_EQ(dividers[i], (i + 1) * (geometry.columnWidth + geometry.gutter) - geometry.gutter / 2);
    }
  }
};

struct ImageCase {
  QSize area;
  AppThemeChoice theme;
  int columns;
  QList<int> starts;
};

TEST(ChartImages, FixtureChartAtWindowSizesAndThemes) {
  const ChordProSongPtr song = shenandoah();
  const std::vector<ImageCase> cases = {
      {{1920, 1080}, AppThemeChoice::backstage, 3, {0, 24, 46}},
      {{1920, 1080}, AppThemeChoice::warmUp, 3, {0, 24, 46}},
      // At the default sizes for these widths the chart is too long for
      // columns: one scrolling column.
      {{1280, 800}, AppThemeChoice::backstage, 1, {0}},
      {{1280, 800}, AppThemeChoice::warmUp, 1, {0}},
      {{800, 1200}, AppThemeChoice::backstage, 1, {0}},
      {{800, 1200}, AppThemeChoice::warmUp, 1, {0}},
      {{600, 800}, AppThemeChoice::backstage, 1, {0}},
      {{600, 800}, AppThemeChoice::warmUp, 1, {0}},
  };
  for (const ImageCase& c : cases) {
    const QString name =
        QStringLiteral("shenandoah-%1x%2-%3").arg(c.area.width()).arg(c.area.height()).arg(valueName(c.theme));
    SCOPED_TRACE(name.toStdString());
    ShownChart chart(*song, lookFor(c.theme, ChordShading::soft, lyricSizeFor(c.area.width())), c.area);
    writeTestImage(chart.render(c.area), u"chart", name);
    EXPECT_EQ(chart.geometry.columnCount, c.columns);
    EXPECT_EQ(chart.geometry.columnStarts, c.starts);
    chart.expectDividersInGutters();
  }
}

TEST(ChartImages, FixtureChartWithEachShading) {
  const ChordProSongPtr song = shenandoah();
  const QSize area(1920, 1080);
  for (ChordShading shading : {ChordShading::off, ChordShading::soft, ChordShading::strong}) {
    ShownChart chart(*song, lookFor(AppThemeChoice::warmUp, shading, 28), area);
    writeTestImage(chart.render(area), u"chart", QStringLiteral("shenandoah-shading-%1").arg(valueName(shading)));
    EXPECT_EQ(chart.geometry.columnCount, 3);
    EXPECT_EQ(chart.geometry.columnStarts, QList<int>({0, 24, 46}));
    chart.expectDividersInGutters();
  }
}

TEST(ChartImages, GridChartWithShadingHiddenChordsCapoAndGermanNames) {
  const ChordProSongPtr song = parseChordPro(fixtures::fixtureChart(u"grids.cho"));
  const QSize area(1280, 1000);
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
    ChartLook look = lookFor(c.theme, c.shading, 22);
    look.capo = c.capo;
    look.notation = c.notation;
    look.showChords = c.showChords;
    ShownChart chart(*song, look, area);
    writeTestImage(chart.render(area), u"chart", QStringLiteral("grids-%1").arg(QLatin1String(c.name)));
    EXPECT_GE(chart.geometry.columnCount, 1);
  }
}

TEST(ChartImages, TabBlockFittingScaledAndPanned) {
  const QStringList lines = {QStringLiteral("e|-----------------5--7--9--7--5--------5--7--5----|"),
                             QStringLiteral("B|--5--7--8--7--5-------------------8--------------|"),
                             QStringLiteral("G|-------------------------------------------------|")};
  const ChartTextStyle style = TabBlock::textStyle(18, Qt::black);
  qreal u = 0;
  for (const QString& l : lines) u = std::max(u, chartTextWidth(l, style));
  struct Case {
    const char* name;
    qreal width;
    qreal scale;
    bool pan;
  };
  for (const Case& c : {Case{"tab-fits", u + 60, 1, false}, Case{"tab-scaled-0.667", u / 1.5 + 20, 1 / 1.5, false},
                        Case{"tab-scaled-0.55-panned-halfway", u / 3 + 20, 0.55, true}}) {
    SCOPED_TRACE(c.name);
    TabBlock block(lines, 18, Qt::black);
    const QSizeF size = block.layout({0, c.width, 0, kUnbounded});
    drainEvents();
    EXPECT_NEAR(block.scale(), c.scale, 1e-9);
    EXPECT_EQ(block.pannable(), c.pan);
    if (c.pan) {
      block.pan().panBy(-block.pan().max() / 2);
    }
    QImage image(QSize(static_cast<int>(c.width) + 20, static_cast<int>(size.height()) + 20),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.translate(10, 10);
      block.paint(painter);
    }
    writeTestImage(image, u"chart", QString::fromLatin1(c.name));
  }
}

// The offstage chart of a probe: fixture rows on a canvas in a scroll area
// of the chart area's size, with the corner controls reserved.
class CanvasProbeChart final : public AutoFitProbeChart {
 public:
  CanvasProbeChart(ChordProSongPtr song, ChartLook look, QSize area) : song_(std::move(song)), look_(std::move(look)) {
    area_.setWidgetResizable(true);
    area_.setFrameShape(QFrame::NoFrame);
    area_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_.setAttribute(Qt::WA_DontShowOnScreen);
    area_.resize(area);
    canvas_ = new ChartCanvas;
    canvas_->setCornerControls(46, 154, 158);
    area_.setWidget(canvas_);
    area_.show();
  }
  void rebuildAt(qreal size) override {
    look_.lyricSize = size;
    fixtures::FixtureRows rows = fixtures::buildFixtureRows(*song_, look_);
    canvas_->setRows(std::move(rows.rows), std::move(rows.kinds));
    canvas_->setRigidContentWidth(rows.rigidContentWidth);
    canvas_->setViewportHeight(area_.viewport()->height());
  }
  std::optional<qreal> maxScrollExtent() const override { return area_.verticalScrollBar()->maximum(); }

 private:
  ChordProSongPtr song_;
  ChartLook look_;
  QScrollArea area_;
  ChartCanvas* canvas_ = nullptr;
};

TEST(ChartImages, TheProbeSettlesOnTheLargestSizeThatDoesNotScroll) {
  const ChordProSongPtr song = shenandoah();
  for (QSize area : {QSize(1280, 800), QSize(1024, 600)}) {
    SCOPED_TRACE(area.width());
    const ChartLook look = lookFor(AppThemeChoice::backstage, ChordShading::soft, 28);
    CanvasProbeChart chart(song, look, area - QSize(2 * kPadX, kPadTop + kPadBottom));
    AutoFitProbe probe(chart);
    auto settings = std::make_shared<InMemorySettingsRepository>();
    ChartTextFitController fit(settings, systemTimers());
    runTask(fit.loadFor(QStringLiteral("shenandoah")));
    runTask(fit.resolveAuto(
        ChordPosition::inline_, QStringLiteral("fixture"), [&probe](qreal s) { return probe.probe(s); }, area));
    const qreal fitted = fit.autoSize();
    EXPECT_TRUE(runTask(probe.probe(fitted)));
    if (fitted < 40) {
      EXPECT_FALSE(runTask(probe.probe(fitted + 2)));
    }

    ShownChart shown(*song, lookFor(AppThemeChoice::backstage, ChordShading::soft, fitted), area, true);
    EXPECT_LE(shown.canvas.height(), area.height() - kPadTop - kPadBottom);
    writeTestImage(shown.render(area), u"chart",
                   QStringLiteral("shenandoah-fitted-%1x%2").arg(area.width()).arg(area.height()));
    EXPECT_GE(shown.geometry.columnCount, 1);
    shown.expectDividersInGutters();
  }
}

}  // namespace
}  // namespace qv::test
