#include "keyboard/key_caps_text.h"
#include "keyboard/shortcut_registry.h"

#include <benchmark/benchmark.h>
#include <QObject>

using namespace Qt::StringLiterals;

namespace {

// A screen of 40 rows on distinct combinations, as a busy screen registers.
void registerBusyScreen(const QObject& owner) {
  constexpr qv::Intent kScreenIntent{"ScreenIntent"};
  std::vector<qv::ShortcutEntry> rows;
  for (int i = 0; i < 40; ++i) {
    qv::ShortcutEntry e;
    const auto key = static_cast<Qt::Key>(Qt::Key_A + i % 26);
    e.activators = {{.key = key, .ctrl = i >= 26, .shift = i % 2 == 1}};
    e.keysLabel = QString::number(i);
    e.description = u"Row "_s + QString::number(i);
    e.intent = kScreenIntent;
    rows.push_back(e);
  }
  qv::AppShortcutRegistry::registerScreen(u"Songs"_s, rows, &owner);
}

// Rebuilt on every build of a screen's shortcut scope; must stay under 50 us.
void BM_ShortcutMapFor(benchmark::State& state) {
  QObject owner;
  registerBusyScreen(owner);
  for (auto _ : state) benchmark::DoNotOptimize(qv::AppShortcutRegistry::shortcutMapFor(u"Songs"_s));
  qv::AppShortcutRegistry::resetForTesting();
}
BENCHMARK(BM_ShortcutMapFor);

// All sixteen universal labels split once; must stay under 50 us.
void BM_SplitUniversalLabels(benchmark::State& state) {
  QStringList labels;
  for (const auto& row : qv::AppShortcutRegistry::universal()) labels << row.keysLabel;
  for (auto _ : state) {
    for (const QString& label : labels) benchmark::DoNotOptimize(qv::splitKeyCaps(label));
  }
}
BENCHMARK(BM_SplitUniversalLabels);

}  // namespace
