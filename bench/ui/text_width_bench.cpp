// Measuring 1,000 short labels (a settings column, a row of chips) must stay
// under 20 ms.
#include "ui/metrics/text_width.h"

#include <benchmark/benchmark.h>
#include <QFontDatabase>
#include <QStringList>

namespace {

void BM_MeasureThousandLabels(benchmark::State& state) {
  const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  // If the font file can't be loaded, the family list is empty and value(0) gives an empty name
  // instead of failing on an index, so Qt's default font is measured.
  QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
  font.setPointSizeF(10);
  QStringList labels;
  for (int i = 0; i < 1000; ++i) labels << QStringLiteral("Label %1").arg(i);
  for (auto _ : state) {
    qreal total = 0;
    // Adding up every width lets the single DoNotOptimize below keep all thousand measurements.
    for (const QString& label : labels) total += qv::measureTextWidth(label, font, qv::TextScaler::none(), true);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_MeasureThousandLabels)->Unit(benchmark::kMillisecond);

}  // namespace
