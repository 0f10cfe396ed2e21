// The tag views' arithmetic for a row and a tile of eight tags with the
// width cache warm, as every visible row of a scroll frame lays out (aim:
// 50 µs each); and a row's rebind to a new width, which lays it out again.
#include "ui/tags/ordered_row_tags.h"
#include "ui/tags/tile_tag_names.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QWidget>
#include <memory>

namespace {

const QStringList kEightTags = {QStringLiteral("Ballad"),  QStringLiteral("Live"), QStringLiteral("Acoustic"),
                                QStringLiteral("Wedding"), QStringLiteral("Slow"), QStringLiteral("Encore"),
                                QStringLiteral("Opener"),  QStringLiteral("Duet")};
const QList<int> kEightColors = {1, 9, 6, 4, 8, 2, 12, 15};

struct TagHost {
  TagHost() {
    window = std::make_unique<QWidget>();
    new qv::ThemeScope(window.get(), qv::buildAppTheme(qv::AppThemeChoice::backstage));
    qv::TextStyle style;
    style.size = 12;
    row = new qv::OrderedRowTags(kEightTags, kEightColors, 260, style, window.get());
    tile = new qv::TileTagNames(kEightTags, kEightColors, true, window.get());
    row->planNow();  // the cache warm
    qv::TileTagNames::planFor(window.get(), kEightTags, 220);
  }
  std::unique_ptr<QWidget> window;
  qv::OrderedRowTags* row;
  qv::TileTagNames* tile;
};

void BM_OrderedRowTagsPlanEightTags(benchmark::State& state) {
  TagHost host;
  for (auto _ : state) benchmark::DoNotOptimize(host.row->planNow());
}
BENCHMARK(BM_OrderedRowTagsPlanEightTags)->Unit(benchmark::kMicrosecond);

void BM_TileTagNamesPlanEightTags(benchmark::State& state) {
  TagHost host;
  for (auto _ : state) benchmark::DoNotOptimize(qv::TileTagNames::planFor(host.window.get(), kEightTags, 220));
}
BENCHMARK(BM_TileTagNamesPlanEightTags)->Unit(benchmark::kMicrosecond);

void BM_OrderedRowTagsRebindToANewWidth(benchmark::State& state) {
  TagHost host;
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    host.row->setTags(kEightTags, kEightColors, wide ? 400 : 120);
  }
}
BENCHMARK(BM_OrderedRowTagsRebindToANewWidth)->Unit(benchmark::kMicrosecond);

}  // namespace
