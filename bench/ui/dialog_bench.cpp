// Opening a form dialog with a 20-field body (route push, layout and the
// first offscreen paint) must stay under 16 ms; placing a link tooltip among
// 20 obstacles under 20 µs.
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/url_links.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFormLayout>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>
#include <vector>

namespace {

// The timed part runs from building the body to the first render; closing the dialog is done with
// the timer paused, so every iteration opens over an otherwise empty navigator.
void BM_OpenFormDialogWithTwentyFields(benchmark::State& state) {
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  auto* navigator = new qv::Navigator(new QWidget);
  (new QVBoxLayout(&window))->addWidget(navigator);
  window.resize(1000, 800);
  window.show();
  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  // The routes' tasks complete after the loop, when the events are run.
  std::vector<QCoro::Task<std::optional<bool>>> tasks;
  for (auto _ : state) {
    auto* body = new QWidget;
    auto* form = new QFormLayout(body);
    for (int i = 0; i < 20; ++i) form->addRow(QStringLiteral("Field %1").arg(i), new QLineEdit);
    // Filled in by the builder passed to showDialogRoute, which must have run before dismiss is
    // called below. The builder holds a reference to it, so it must not run after the iteration
    // ends.
    std::optional<qv::DialogCloser<bool>> closer;
    tasks.push_back(qv::showDialogRoute<bool>(navigator, [&closer, body](qv::DialogCloser<bool> c) {
      closer.emplace(c);
      return new qv::QvDialog({.title = QStringLiteral("Twenty fields"),
                               .content = body,
                               .confirmLabel = QStringLiteral("Save"),
                               .confirmKey = qv::DialogConfirmKey::ctrlEnter});
    }));
    window.render(&image);
    state.PauseTiming();
    closer->dismiss();
    // Deletes widgets queued with deleteLater now; no event loop turns between iterations, so they
    // would otherwise pile up and slow later ones.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  // Runs while the window and navigator still exist, since the tasks finishing here belong to
  // routes shown in them.
  QApplication::processEvents();
}
BENCHMARK(BM_OpenFormDialogWithTwentyFields)->Unit(benchmark::kMillisecond);

void BM_PlaceLinkTooltipAmongTwentyObstacles(benchmark::State& state) {
  std::vector<QRectF> obstacles;
  // Boxes 24 wide every 30 pixels leave gaps of 6, too narrow for the 80-pixel tooltip. Their tops
  // cycle through 40, 50 and 60; the last spans 570 to 594, inside the 600-pixel bounds.
  for (int i = 0; i < 20; ++i) obstacles.emplace_back(i * 30.0, 40 + (i % 3) * 10.0, 24, 30);
  const QRectF bounds(0, 0, 600, 400);
  const QRectF anchor(200, 20, 60, 16);
  for (auto _ : state) {
    // The gap search and the placement are timed together, so the reported time is their sum.
    benchmark::DoNotOptimize(qv::linkTooltipGaps(bounds, obstacles, 40, 64));
    benchmark::DoNotOptimize(qv::linkTooltipPosition(anchor, bounds, obstacles, {80, 24}, 400));
  }
}
BENCHMARK(BM_PlaceLinkTooltipAmongTwentyObstacles)->Unit(benchmark::kMicrosecond);

}  // namespace
