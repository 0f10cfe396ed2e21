// The sign-in controls' costs, offscreen. Aim: one frame with 100 provider
// marks of one kind at 44 pixels (a 10 × 10 grid of the real mark views,
// drawn as a paint of their window draws them) in 2 ms, for each of the G,
// the apple and the envelope.
#include "ui/band_hub_marks.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QWidget>
#include <functional>

namespace {

constexpr int kMarksPerSide = 10;
constexpr qreal kMarkSize = 44;

void paintHundredMarks(benchmark::State& state, const std::function<QWidget*()>& make) {
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  auto* grid = new QGridLayout(&window);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  for (int i = 0; i < kMarksPerSide * kMarksPerSide; ++i) grid->addWidget(make(), i / kMarksPerSide, i % kMarksPerSide);
  const int side = static_cast<int>(kMarkSize) * kMarksPerSide;
  window.resize(side, side);
  window.show();
  QApplication::processEvents();
  QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    frame.fill(Qt::transparent);
    window.render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
}

void BM_Paint100GoogleMarksAt44(benchmark::State& state) {
  paintHundredMarks(state, [] { return new qv::GoogleGLogo(kMarkSize); });
}
BENCHMARK(BM_Paint100GoogleMarksAt44)->Unit(benchmark::kMillisecond);

void BM_Paint100AppleMarksAt44(benchmark::State& state) {
  paintHundredMarks(state, [] { return new qv::AppleLogo(kMarkSize); });
}
BENCHMARK(BM_Paint100AppleMarksAt44)->Unit(benchmark::kMillisecond);

void BM_Paint100EmailMarksAt44(benchmark::State& state) {
  paintHundredMarks(state, [] { return new qv::EmailMark(kMarkSize); });
}
BENCHMARK(BM_Paint100EmailMarksAt44)->Unit(benchmark::kMillisecond);

}  // namespace
