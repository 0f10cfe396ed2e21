// The theme is rebuilt at every theme switch; each of the nine must build
// in under 1 ms, the seeded scheme included.
#include "ui/theme/app_theme.h"

#include <benchmark/benchmark.h>

namespace {

void BM_BuildAppTheme(benchmark::State& state) {
  const auto choice = qv::kAppThemeChoices[static_cast<size_t>(state.range(0))];
  state.SetLabel(qv::valueName(choice).toStdString());
  for (auto _ : state) benchmark::DoNotOptimize(qv::buildAppTheme(choice));
}
BENCHMARK(BM_BuildAppTheme)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

}  // namespace
