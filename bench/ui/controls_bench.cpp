// A nine-option setting row in grid mode must lay out again, text measuring
// included, in under 1 ms; parsing both Lucide glyphs in under 50 µs; one
// glyph paint at 42 in under 0.2 ms.
#include "ui/lucide_icons.h"
#include "ui/setting_choice_row.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The row is built and shown once; the loop times only placeContent, at a fixed width of 640.
void BM_NineOptionGridRowRelayout(benchmark::State& state) {
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  qv::SettingChoiceRowOptions options;
  options.label = QStringLiteral("Theme");
  for (int i = 0; i < 9; ++i) options.options << QStringLiteral("Theme %1").arg(i + 1);
  options.selectedIndex = 0;
  options.gridMode = true;
  options.equalWidths = true;
  auto* row = new qv::SettingChoiceRow(options);
  (new QVBoxLayout(&window))->addWidget(row);
  window.resize(700, 300);
  window.show();
  // Delivers the show and first layout events before the timing starts, so that their cost stays
  // out of the loop.
  QApplication::processEvents();
  for (auto _ : state) benchmark::DoNotOptimize(row->placeContent(640, true));
}
BENCHMARK(BM_NineOptionGridRowRelayout)->Unit(benchmark::kMicrosecond);

// One iteration covers both glyphs, the fetching of their path data included, so the reported time
// is for the pair.
void BM_ParseBothLucideGlyphs(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::parseSvgPathData(qv::lucideGlyphPathData(qv::LucideGlyph::turtle)));
    benchmark::DoNotOptimize(qv::parseSvgPathData(qv::lucideGlyphPathData(qv::LucideGlyph::rabbit)));
  }
}
BENCHMARK(BM_ParseBothLucideGlyphs)->Unit(benchmark::kMicrosecond);

void BM_PaintLucideGlyphAt42(benchmark::State& state) {
  QImage image(42, 42, QImage::Format_ARGB32_Premultiplied);
  const qv::LucidePainter painter{qv::LucideGlyph::rabbit, Qt::black, 2};
  for (auto _ : state) {
    // Clears the last glyph, whose soft edges would otherwise darken with each pass. The fill is
    // part of the measured time.
    image.fill(Qt::transparent);
    // Lives for one iteration, so that painting on the image has ended before the next fill
    // touches it.
    QPainter p(&image);
    painter.paint(p, QSizeF(42, 42));
  }
}
BENCHMARK(BM_PaintLucideGlyphAt42)->Unit(benchmark::kMicrosecond);

}  // namespace
