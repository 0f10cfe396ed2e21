// Opening the global menu of a busy screen (40 items, among them two runs
// of compact tiles and a stepper, and 5 footer tiles): from the build of
// the overlay to its first full paint, offscreen, under 16 ms. The opening
// animation is run to its end before the paint, so the paint draws every
// row rather than a panel at opacity 0.
#include "menu/global_menu_controller.h"
#include "menu/global_menu_host.h"
#include "support/immediate_timers.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <vector>

namespace {

using qv::bench::ImmediateTimers;

std::vector<qv::GlobalMenuItem> busyMenu() {
  using qv::MenuSection;
  const MenuSection sections[] = {MenuSection::look, MenuSection::playback, MenuSection::view, MenuSection::annotate,
                                  MenuSection::share};
  std::vector<qv::GlobalMenuItem> items;
  for (int i = 0; i < 40; ++i) {
    qv::GlobalMenuItem item;
    item.label = QStringLiteral("Action %1 of the screen, described at some length").arg(i);
    item.section = sections[i / 8];
    item.icon = qv::ViewIcon::editOutlined;
    item.compact = (i >= 8 && i < 12) || (i >= 24 && i < 27);
    if (i % 3 == 0) item.keysLabel = QStringLiteral("Ctrl+Shift+%1").arg(i % 10);
    if (i % 5 == 1) item.valueText = QStringLiteral("Auto");
    if (i == 20) {
      qv::MenuStepperConfig stepper;
      stepper.valueLabel = [] { return QStringLiteral("+2"); };
      stepper.onDecrement = [] {};
      stepper.onIncrement = [] {};
      item.stepper = stepper;
    }
    item.onSelected = [] {};
    items.push_back(std::move(item));
  }
  for (const char* name : {"Trash", "Band Hub", "Video", "Shortcuts", "Support"}) {
    qv::GlobalMenuItem tile;
    tile.label = QString::fromLatin1(name);
    tile.section = MenuSection::app;
    tile.icon = qv::ViewIcon::groups;
    tile.keysLabel = QStringLiteral("F1");
    tile.onSelected = [] {};
    items.push_back(std::move(tile));
  }
  return items;
}

void BM_OpenABusyMenuToFirstPaint(benchmark::State& state) {
  qv::GlobalMenuController& controller = qv::GlobalMenuController::instance();
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  ImmediateTimers timers;
  auto* host = new qv::GlobalMenuHost(controller, new QLabel(QStringLiteral("The screen")), nullptr, timers);
  (new QVBoxLayout(&window))->addWidget(host);
  window.resize(1000, 800);
  window.show();
  const std::vector<qv::GlobalMenuItem> items = busyMenu();
  controller.bind(&window, QStringLiteral("Chart View"), [&items] { return items; }, {});
  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    controller.open();
    timers.fireAll();
    window.render(&image);
    state.PauseTiming();
    controller.close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  controller.resetForTesting();
}
BENCHMARK(BM_OpenABusyMenuToFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
