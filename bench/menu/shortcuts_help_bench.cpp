// The keyboard help of a busy screen (60 rows in 6 sections beside the 16
// universal rows): merging its sections must stay under 100 µs; building the
// help and rendering it for the first time, offscreen, under 30 ms.
#include "keyboard/shortcut_registry.h"
#include "menu/shortcuts_help.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QVBoxLayout>
#include <vector>

namespace {

const QString kScreen = QStringLiteral("Setlist Detail");

std::vector<qv::ShortcutEntry> busyScreenRows() {
  std::vector<qv::ShortcutEntry> rows;
  for (int s = 0; s < 6; ++s) {
    for (int i = 0; i < 10; ++i) {
      qv::ShortcutEntry e;
      e.keysLabel = QStringLiteral("Ctrl+Shift+%1 or Alt+%1").arg(i);
      e.description = QStringLiteral("Action %1 of group %2, described at some length").arg(i).arg(s);
      e.helpSection = QStringLiteral("Group %1").arg(s);
      rows.push_back(std::move(e));
    }
  }
  return rows;
}

void BM_MergeSectionsOfABusyScreen(benchmark::State& state) {
  const std::vector<qv::ShortcutEntry> screen = busyScreenRows();
  const std::vector<qv::ShortcutEntry> universal = qv::AppShortcutRegistry::universal();
  for (auto _ : state) benchmark::DoNotOptimize(qv::mergedShortcutSections(screen, universal, kScreen));
}
BENCHMARK(BM_MergeSectionsOfABusyScreen)->Unit(benchmark::kMicrosecond);

void BM_OpenAndRenderTheHelpOfABusyScreen(benchmark::State& state) {
  QWidget owner;
  qv::AppShortcutRegistry::registerScreen(kScreen, busyScreenRows(), &owner);
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  auto* home = new QWidget;
  auto* navigator = new qv::Navigator(home);
  (new QVBoxLayout(&window))->addWidget(navigator);
  window.resize(1000, 800);
  window.show();
  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  // The help's tasks complete after the loop, when the events are run.
  std::vector<QCoro::Task<>> tasks;
  for (auto _ : state) {
    tasks.push_back(qv::showShortcutsHelp(home, kScreen));
    window.render(&image);
    state.PauseTiming();
    navigator->pop();
    // The popped route goes on a later turn; with it the help-open flag.
    while (qv::shortcutHelpOpen()) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.ResumeTiming();
  }
  QApplication::processEvents();
  qv::AppShortcutRegistry::unregisterScreen(kScreen, &owner);
}
BENCHMARK(BM_OpenAndRenderTheHelpOfABusyScreen)->Unit(benchmark::kMillisecond);

}  // namespace
