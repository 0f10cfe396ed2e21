// The settings dialog over the root's scopes: opening it up to its first
// offscreen paint must stay under 100 ms, a tab switch under 16 ms and the
// repaint after a theme change under 50 ms.
#include "settings/in_memory_settings_repository.h"
#include "settings/table_setting_controllers.h"
#include "settings/theme_mode_controller.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/settings_dialog/settings_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace {

// A window with the display-settings scopes the dialog reads.
struct SettingsWindow {
  // Comes first because members are initialised in order of declaration and the controllers below
  // are constructed from it.
  std::shared_ptr<qv::InMemorySettingsRepository> settings = std::make_shared<qv::InMemorySettingsRepository>();
  qv::ThemeModeController theme{qv::AppThemeChoice::backstage, qv::PreferencesSource()};
  qv::ChartFontController font{settings, qv::ChartFontChoice::system};
  qv::ChordNotationController notation{settings, qv::ChordNotation::standard};
  qv::ChordPositionController position{settings, qv::ChordPosition::above};
  qv::ChordShadingController shading{settings, qv::ChordShading::off};
  qv::SectionColourController colour{settings, false};
  // Placed after the controllers, so it is destroyed before them and the scopes in its tree don't
  // outlive the controllers they were given.
  QWidget window;
  qv::Navigator* navigator = nullptr;
  qv::ThemeScope* themeScope = nullptr;

  SettingsWindow() {
    // Built from the controller's value, so the scope and the controller start with the same
    // theme. The pointer is kept for later theme changes.
    themeScope = new qv::ThemeScope(&window, qv::buildAppTheme(theme.value()));
    new qv::ChordShadingScope(&window, shading);
    new qv::SectionColourScope(&window, colour);
    new qv::ThemeModeScope(&window, theme);
    new qv::ChartFontScope(&window, font);
    new qv::ChordNotationScope(&window, notation);
    new qv::ChordPositionScope(&window, position);
    navigator = new qv::Navigator(new QWidget);
    (new QVBoxLayout(&window))->addWidget(navigator);
    window.resize(1280, 720);
    window.show();
  }

  // Searches the window's tree at each call and gives null while no dialog is open, so callers use
  // it only between showing and popping.
  qv::SettingsDialog* dialog() const { return window.findChild<qv::SettingsDialog*>(); }
};

void press(QWidget* target, Qt::Key key, const QString& text) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &event);
}

void BM_OpenSettingsDialogToFirstPaint(benchmark::State& state) {
  SettingsWindow w;
  QImage image(w.window.size(), QImage::Format_ARGB32_Premultiplied);
  // Holds the task of every opening until the end, so none is dropped while its dialog is still
  // open.
  std::vector<QCoro::Task<>> tasks;
  for (auto _ : state) {
    tasks.push_back(qv::showSettingsDialog(w.navigator, w.settings));
    QApplication::processEvents();
    w.window.render(&image);
    // Closing is kept out of the figure: only opening, the event pass and the first render are
    // timed.
    state.PauseTiming();
    w.navigator->pop();
    QApplication::processEvents();
    // processEvents alone doesn't carry out a deleteLater posted at the same loop level. Sending
    // these events here keeps closed widgets from piling up in the window over the iterations.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  QApplication::processEvents();
}
BENCHMARK(BM_OpenSettingsDialogToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_SwitchSettingsTab(benchmark::State& state) {
  SettingsWindow w;
  QCoro::Task<> showing = qv::showSettingsDialog(w.navigator, w.settings);
  QApplication::processEvents();
  QImage image(w.window.size(), QImage::Format_ARGB32_Premultiplied);
  int tab = 0;
  for (auto _ : state) {
    // Starts at 0, so the first pass moves to tab 1, and after the last tab the count wraps to 0.
    tab = (tab + 1) % qv::kSettingsTabCount;
    // Tab indexes start at 0 and the keys at 1: index 2 sends Key_3 with the text "3". Qt's digit
    // key codes are consecutive, so the addition works for up to nine tabs.
    press(w.dialog(), static_cast<Qt::Key>(Qt::Key_1 + tab), QString::number(tab + 1));
    w.dialog()->flushRefresh();
    w.window.render(&image);
  }
  // Pops the dialog while the window and the settings still live, and the event pass then lets the
  // pending task run on.
  w.navigator->pop();
  QApplication::processEvents();
}
BENCHMARK(BM_SwitchSettingsTab)->Unit(benchmark::kMillisecond);

void BM_RepaintSettingsAfterThemeChange(benchmark::State& state) {
  SettingsWindow w;
  QCoro::Task<> showing = qv::showSettingsDialog(w.navigator, w.settings);
  QApplication::processEvents();
  QImage image(w.window.size(), QImage::Format_ARGB32_Premultiplied);
  bool light = false;
  for (auto _ : state) {
    // Flips on every pass, so each iteration is a real change. The window opens with backstage, so
    // the first pass goes to acoustic.
    light = !light;
    const qv::AppThemeChoice next = light ? qv::AppThemeChoice::acoustic : qv::AppThemeChoice::backstage;
    // The task is held to the end of the pass but not awaited, so the repaint doesn't wait for the
    // setting to be stored.
    QCoro::Task<bool> storing = w.theme.setTheme(next);
    // The benchmark passes the new theme to the scope itself, next to the controller, so both hold
    // the same choice before the render.
    w.themeScope->setTheme(qv::buildAppTheme(next));
    w.dialog()->flushRefresh();
    w.window.render(&image);
  }
  w.navigator->pop();
  QApplication::processEvents();
}
BENCHMARK(BM_RepaintSettingsAfterThemeChange)->Unit(benchmark::kMillisecond);

}  // namespace
