// The coach overlay of stop 2 at 1920 x 1080 offscreen, built, laid out and
// painted as at every stop change and window resize: under 2 ms. The early
// key dispatcher with five handlers and the tour idle: under 2 µs a key,
// since it sees every key of the application.
#include "keyboard/early_key_handlers.h"
#include "ui/onboarding/coach_mark_overlay.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <memory>
#include <vector>

namespace {

void BM_BuildLayOutAndPaintStopTwoOverlay(benchmark::State& state) {
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  window.resize(1920, 1080);
  window.show();
  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    qv::CoachMarkOverlaySpec spec;
    spec.targetRect = QRectF(1780, 12, 40, 40);
    spec.screenSize = QSizeF(1920, 1080);
    spec.caption = qv::coachMarkCaption(qv::coachMarkStops()[1].caption);
    spec.onSkip = [] {};
    spec.onNext = [] {};
    spec.onBack = [] {};
    spec.stopNumber = 2;
    auto overlay = std::make_unique<qv::CoachMarkOverlay>(std::move(spec), &window);
    overlay->show();
    QPainter painter(&image);
    overlay->render(&painter);
    painter.end();
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_BuildLayOutAndPaintStopTwoOverlay)->Unit(benchmark::kMillisecond);

void BM_EarlyKeyDispatchFiveHandlersTourIdle(benchmark::State& state) {
  qv::installEarlyKeyDispatcher();
  QWidget window;
  window.resize(400, 300);
  auto* focus = new QWidget(&window);
  focus->setFocusPolicy(Qt::StrongFocus);
  window.show();
  focus->setFocus();
  // The idle tour host's handler and four more that answer not handled.
  qv::FirstRunCoachTourHost host(qv::FirstRunCoachTour::instance(), &window);
  std::vector<std::unique_ptr<qv::EarlyKeyHandlerRegistration>> handlers;
  for (int i = 0; i < 4; ++i) {
    handlers.push_back(qv::addEarlyKeyHandler([](QKeyEvent& event) { return event.key() == Qt::Key_F35; }));
  }
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(focus, &press);
    benchmark::DoNotOptimize(press.isAccepted());
  }
}
BENCHMARK(BM_EarlyKeyDispatchFiveHandlersTourIdle)->Unit(benchmark::kMicrosecond);

}  // namespace
