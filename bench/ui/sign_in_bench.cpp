// The sign-in controls' costs, offscreen. Aims: one frame with 100 provider
// marks of one kind at 44 pixels (a 10 × 10 grid of the real mark views,
// drawn as a paint of their window draws them) in 2 ms, for each of the G,
// the apple and the envelope; the band hub's signed-out account strip and
// its sign-in popover content each built, laid out and drawn in 5 ms; no
// step of the UI thread over 16 ms (stall_ms) through a Google sign-in run
// on the hub whose scripted service answers a turn later.
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "fakes/sign_ins_refused.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "screens/band_hub/account_strip.h"
#include "screens/band_hub/band_screen.h"
#include "screens/band_hub/sign_in_popover.h"
#include "support/bench_runner.h"
#include "support/stall_probe.h"
#include "ui/band_hub_marks.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotimer.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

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

// A themed window of `size` holding `content`, laid out and drawn once.
void buildAndDraw(const std::function<QWidget*(QWidget* parent)>& content, QSize size) {
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(content(&window), 0, Qt::AlignTop);
  window.resize(size);
  window.show();
  QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
  window.render(&frame);
  benchmark::DoNotOptimize(frame.constBits());
}

void BM_BuildTheSignedOutStrip(benchmark::State& state) {
  for (auto _ : state) {
    buildAndDraw(
        [](QWidget* parent) {
          auto* strip = new qv::detail::AccountStrip(parent);
          qv::detail::AccountStripInputs inputs;
          inputs.availableHeight = 800;
          inputs.onSignInGoogle = [] {};
          inputs.onSignInApple = [] {};
          inputs.onSignInEmail = [](QWidget*) {};
          strip->setInputs(std::move(inputs));
          return strip;
        },
        QSize(1280, 120));
  }
}
BENCHMARK(BM_BuildTheSignedOutStrip)->Unit(benchmark::kMillisecond);

void BM_BuildThePopoverContent(benchmark::State& state) {
  for (auto _ : state) {
    buildAndDraw(
        [](QWidget* parent) {
          return new qv::detail::SignInPopoverContent({.onConsentChanged = [](bool) {},
                                                       .beforeEach = [] {},
                                                       .onGoogle = [] {},
                                                       .onApple = [] {},
                                                       .onEmail = [] {}},
                                                      parent);
        },
        QSize(300, 240));
  }
}
BENCHMARK(BM_BuildThePopoverContent)->Unit(benchmark::kMillisecond);

// Turns the loop for `ms` milliseconds.
void turnLoopFor(qint64 ms) {
  QElapsedTimer clock;
  clock.start();
  qv::bench::turnLoopUntil([&] { return clock.elapsed() >= ms; });
}

// Google signs in as "bench-user" a turn of the loop later; sign-out forgets the user.
class AnsweringAuth final : public qv::test::SignInsRefused {
 public:
  std::optional<qv::AuthUser> currentUser() const override { return user; }
  qv::Stream<std::optional<qv::AuthUser>> authStateChanges() const override { return states.stream(); }
  QCoro::Task<std::optional<QString>> getIdToken() override { co_return std::nullopt; }
  QCoro::Task<qv::AuthUser> signInWithGoogle(qv::SignInCancellation*) override {
    // The browser answers on a later turn of the loop, never in the one
    // that asked.
    auto browser = QCoro::sleepFor(std::chrono::milliseconds(1));
    co_await browser;
    user = qv::AuthUser{.uid = QStringLiteral("bench-user"), .email = QStringLiteral("bench@example.com")};
    states.add(user);
    co_return *user;
  }
  QCoro::Task<> signOut() override {
    user.reset();
    states.add(user);
    co_return;
  }

  std::optional<qv::AuthUser> user;
  mutable qv::StreamController<std::optional<qv::AuthUser>> states;
};

// The hub over a fresh library with one local band, signed out, at 1280 ×
// 800; each run signs in with Google and the next iteration starts signed
// out again.
void BM_LongestStepOfASignInRun(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
  std::unique_ptr<qv::AppDatabase> db = qv::AppDatabase::connect(qv::quorvellaSchema());
  auto repositories = std::make_shared<qv::DriftRepositories>(*db);
  qv::bench::run(repositories->bands().create(
      qv::NewBand{.bandCode = QStringLiteral("LOCAL1"), .name = QStringLiteral("The Band"), .updatedBy = {}}));
  auto auth = std::make_shared<AnsweringAuth>();
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  qv::BandScreenInputs inputs;
  inputs.repositories = repositories;
  inputs.auth = auth;
  auto* hub = new qv::BandScreen(inputs, {}, nullptr, &window);
  (new QVBoxLayout(&window))->addWidget(hub);
  window.resize(1280, 800);
  window.show();
  qv::bench::turnLoopUntil([&] { return !hub->state().bands.isEmpty(); });
  double stall = 0;
  for (auto _ : state) {
    qv::bench::StallProbe probe;
    // The probe's first tick comes before the run and its last after it.
    turnLoopFor(2);
    qv::bench::run(hub->signInWithGoogle(false));
    QApplication::processEvents();
    turnLoopFor(2);
    stall = std::max(stall, probe.longestMs());
    state.PauseTiming();
    qv::bench::run(auth->signOut());
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["stall_ms"] = stall;
  delete hub;
}
QV_BENCHMARK(BM_LongestStepOfASignInRun)->Unit(benchmark::kMillisecond);

}  // namespace
