// Measuring 1,000 short labels (a settings column, a row of chips) must stay
// under 20 ms.
#include "ui/metrics/text_width.h"

#include <benchmark/benchmark.h>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace {

QGuiApplication& application() {
  static int argc = 1;
  static char name[] = "bench_ui_metrics";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication* app = new QGuiApplication(argc, argv);  // lives until the process ends
  return *app;
}

void BM_MeasureThousandLabels(benchmark::State& state) {
  application();
  const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
  font.setPointSizeF(10);
  QStringList labels;
  for (int i = 0; i < 1000; ++i) labels << QStringLiteral("Label %1").arg(i);
  for (auto _ : state) {
    qreal total = 0;
    for (const QString& label : labels) total += qv::measureTextWidth(label, font, qv::TextScaler::none(), true);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_MeasureThousandLabels)->Unit(benchmark::kMillisecond);

}  // namespace
