// One key-down through the whole keyboard road with three mounted screens:
// two tabs' screens and one pushed over them, so three stranded-focus
// filters see the key, then the pushed screen's layer and the app-wide
// layer. F11 is the app-wide layer's own key (no window is set, so the
// toggle itself does nothing). Aim: under 100 µs.
#include "keyboard/unsaved_changes_guard.h"
#include "menu/app_shortcuts.h"
#include "menu/global_menu_controller.h"
#include "menu/menu_states.h"
#include "menu/screen_shortcuts.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/tab_active.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {

qv::ScreenShortcuts* screen(const char* name, QWidget* content) {
  return new qv::ScreenShortcuts({.screenName = QString::fromLatin1(name)}, content);
}

void BM_KeyDownThroughTheRoadWithThreeScreens(benchmark::State& state) {
  qv::UnsavedChangesGuard leaveChecks;
  QWidget window;
  auto* home = new QWidget;
  auto* tabs = new QStackedWidget(home);
  (new QVBoxLayout(home))->addWidget(tabs);
  for (const char* name : {"Songs", "Setlists"}) {
    auto* tab = new QWidget;
    new qv::TabActive(tab, tabs->count() == 0);
    (new QVBoxLayout(tab))->addWidget(screen(name, new QWidget));
    tabs->addWidget(tab);
  }
  auto* navigator = new qv::Navigator(home);
  navigator->addObserver(qv::routeObserver().link(*navigator));
  auto* app = new qv::AppShortcuts({.menu = &qv::GlobalMenuController::instance(),
                                    .leaveChecks = &leaveChecks,
                                    .band = &qv::BandMenuState::instance(),
                                    .trash = &qv::TrashMenuState::instance(),
                                    .video = &qv::VideoPositionMenuState::instance()},
                                   &window);
  app->setChild(navigator);
  (new QVBoxLayout(&window))->addWidget(app);
  window.resize(1000, 800);
  window.show();
  QApplication::setActiveWindow(&window);

  auto* content = new QWidget;
  content->setFocusPolicy(Qt::StrongFocus);
  navigator->push(screen("Chart View", content));
  content->setFocus();
  QApplication::processEvents();

  // Sent to the window as the platform delivers it; the window hands it to
  // the focus widget, and it bubbles up to the app-wide layer.
  QWindow* handle = window.windowHandle();
  QKeyEvent probe(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
  QApplication::sendEvent(handle, &probe);
  if (window.focusWidget() != content || !probe.isAccepted()) {
    state.SkipWithError("the key did not travel from the pushed screen to the app-wide layer");
    return;
  }
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    benchmark::DoNotOptimize(press.isAccepted());
  }
  state.counters["filters"] = 3;
}
BENCHMARK(BM_KeyDownThroughTheRoadWithThreeScreens)->Unit(benchmark::kMicrosecond);

}  // namespace
