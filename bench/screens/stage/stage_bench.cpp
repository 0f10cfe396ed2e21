// The stage view's costs, offscreen at 1280 × 800 over a 300-song setlist of
// 10,000-character charts. Aims: Alt+Right to the first painted frame of
// the next song (derive, layout, paint) at most 16 ms of UI-thread time;
// one frame of a page-turn animation (scroll and repaint of what shows) at
// most 4 ms; one metronome indicator frame (its tick, the tick's update
// and the repaint of the 64 × 64 face and the 4-high beat bar across
// 1280) at most 0.3 ms, with a count of the widgets that repainted.
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "fixtures/charts/chart_fixtures.h"
#include "repositories/drift_repositories.h"
#include "repositories/song_repository.h"
#include "screens/reading/metronome_beat_bar.h"
#include "screens/reading/metronome_indicator.h"
#include "screens/stage/performance_screen.h"
#include "screens/stage/performance_screen_state.h"
#include "screens/stage/performance_stage_area.h"
#include "settings/in_memory_settings_repository.h"
#include "settings/table_setting_controllers.h"
#include "settings/theme_mode_controller.h"
#include "support/bench_runner.h"
#include "support/manual_frame_ticker.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QRegion>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

using qv::bench::run;

QCoro::Task<> stageBenchExec(qv::AppDatabase& db, QString sql, qv::SqlArgs args) {
  auto statement = db.customStatement(std::move(sql), std::move(args));
  co_await statement;
}

// The window a root view gives the stage: theme and display scopes.
struct StageBenchWindow {
  StageBenchWindow()
      : settings(std::make_shared<qv::InMemorySettingsRepository>()),
        shading(settings, qv::ChordShading::soft),
        notation(settings, qv::ChordNotation::standard),
        colours(settings, true),
        mode(qv::AppThemeChoice::backstage, qv::PreferencesSource()) {
    new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
    new qv::ChordShadingScope(&window, shading);
    new qv::SectionColourScope(&window, colours);
    new qv::ThemeModeScope(&window, mode);
    new qv::ChordNotationScope(&window, notation);
    (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0);
    window.resize(1280, 800);
  }
  std::shared_ptr<qv::InMemorySettingsRepository> settings;
  qv::ChordShadingController shading;
  qv::ChordNotationController notation;
  qv::SectionColourController colours;
  qv::ThemeModeController mode;
  QWidget window;
};

// 300 songs of the chart at the limit in one band, as a play context.
struct StageBenchLibrary {
  StageBenchLibrary() {
    qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    repositories = std::make_shared<qv::DriftRepositories>(*db);
    run(stageBenchExec(*db,
                       QStringLiteral("INSERT INTO bands (id, name, band_code, created_at, updated_at, updated_by) "
                                      "VALUES ('b', 'Band', 'C0DE42', 0, 0, 'u')"),
                       {}));
    run(stageBenchExec(*db,
                       QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                      "INSERT INTO songs (id, band_id, title, artist, song_key, tempo, chordpro_body, "
                                      "updated_at, updated_by) SELECT 's' || i, 'b', 'Song ' || i, 'Artist', 'G', 96, "
                                      "?1, 1700000000, 'u' FROM n"),
                       {qv::fixtures::chartAtLimit()}));
    QSet<QString> ids;
    for (int i = 1; i <= 300; ++i) ids.insert(QStringLiteral("s%1").arg(i));
    const QList<qv::Song> songs = run(repositories->songs().getByIds(ids));
    QHash<QString, qv::Song> byId;
    for (const qv::Song& song : songs) byId.insert(song.id, song);
    for (int i = 1; i <= 300; ++i) {
      const qv::Song& song = byId.value(QStringLiteral("s%1").arg(i));
      qv::SetlistEntry entry;
      entry.songId = song.id;
      parts.entries.append({song, entry});
    }
  }
  // One for the process: the database opens once.
  static StageBenchLibrary& shared() {
    static auto* library = new StageBenchLibrary();
    return *library;
  }

  QTemporaryDir dir;
  std::unique_ptr<qv::AppDatabase> db;
  std::shared_ptr<qv::DriftRepositories> repositories;
  qv::SetlistPlayContext::Parts parts;
};

struct StageBenchScreen {
  explicit StageBenchScreen(StageBenchLibrary& library) {
    qv::PerformanceScreenServices services;
    services.makeTicker = [this] {
      auto ticker = std::make_unique<qv::test::ManualFrameTicker>();
      tickers.push_back(ticker.get());
      return std::unique_ptr<qv::FrameTicker>(std::move(ticker));
    };
    qv::PerformanceScreenInputs inputs;
    inputs.repositories = library.repositories;
    inputs.song = library.parts.entries.first().song;
    inputs.playContext = qv::SetlistPlayContext(library.parts);
    screen = new qv::PerformanceScreen(std::move(inputs), services);
    window.window.layout()->addWidget(screen);
    window.window.show();
    qv::bench::turnLoopUntil([this] { return screen->isVisible(); });
    QApplication::processEvents();
  }
  qv::detail::PerformanceScreenState& state() const { return screen->state(); }
  // What the window paints now, into `frame`.
  void paint(QImage& frame) { window.window.render(&frame); }

  StageBenchWindow window;
  std::vector<qv::test::ManualFrameTicker*> tickers;
  qv::PerformanceScreen* screen = nullptr;
};

void BM_StageNextSong(benchmark::State& state) {
  StageBenchScreen stage(StageBenchLibrary::shared());
  QImage frame(QSize(1280, 800), QImage::Format_ARGB32_Premultiplied);
  stage.paint(frame);
  int position = 0;
  qv::ChordProView* view = stage.screen->stage().chordProView();
  const int buildsBefore = view->buildCount();
  int steps = 0;
  for (auto _ : state) {
    position = (position + 1) % 300;
    stage.state().playthrough().goToIndex(position);
    // The loop turn before the frame, where the screen lays out once.
    QCoreApplication::sendPostedEvents();
    stage.paint(frame);
    ++steps;
  }
  state.counters["columns"] = view->canvas().flow().columnCount();
  state.counters["builds_per_step"] = static_cast<double>(view->buildCount() - buildsBefore) / steps;
}
QV_BENCHMARK(BM_StageNextSong)->Unit(benchmark::kMillisecond);

void BM_StagePageTurnFrame(benchmark::State& state) {
  StageBenchScreen stage(StageBenchLibrary::shared());
  // One column at the largest text, so that the chart scrolls far.
  stage.state().autoFit().textFit().setManual(40);
  QApplication::processEvents();
  QScrollBar* bar = stage.screen->stage().chordProView()->scrollArea()->verticalScrollBar();
  if (bar->maximum() <= 0) qv::bench::failRun(QStringLiteral("the chart fits; nothing turns"));
  auto& ticker = static_cast<qv::test::ManualFrameTicker&>(stage.state().pageTurnTicker());
  QWidget* area = stage.screen->stage().chartArea();
  QImage frame(area->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    if (!ticker.active()) {
      state.PauseTiming();
      if (bar->value() >= bar->maximum()) bar->setValue(0);
      stage.state().pageTurn(qv::PageTurnDirection::advance);
      state.ResumeTiming();
    }
    ticker.advance(std::chrono::microseconds(16667));
    area->render(&frame);
  }
  state.counters["max_scroll"] = bar->maximum();
}
QV_BENCHMARK(BM_StagePageTurnFrame)->Unit(benchmark::kMillisecond);

// Counts the paints each widget receives.
class StagePaintCounter final : public QObject {
 public:
  QHash<QObject*, int> paints;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints[watched];
    return false;
  }
};

void BM_MetronomeIndicatorFrame(benchmark::State& state) {
  StageBenchWindow window;
  qv::MetronomeTick tick;
  auto* bar = new qv::MetronomeBeatBar(tick, 4, &window.window);
  bar->setGeometry(0, 0, 1280, 4);
  auto owned = std::make_unique<qv::test::ManualFrameTicker>();
  qv::test::ManualFrameTicker* ticker = owned.get();
  qv::MetronomeIndicatorInputs inputs;
  inputs.bpm = 120;
  inputs.tick = &tick;
  auto* indicator = new qv::MetronomeIndicator(inputs, std::move(owned), qv::systemTimers(), &window.window);
  indicator->move(1200, 600);
  window.window.show();
  qv::bench::turnLoopUntil([&] { return !indicator->state().arming(); });
  QApplication::processEvents();
  StagePaintCounter counter;
  QApplication::instance()->installEventFilter(&counter);
  int frames = 0;
  for (auto _ : state) {
    ticker->advance(std::chrono::microseconds(16667));
    // The frame's repaint of what the tick marked dirty: the two
    // rectangles, not the 1280 × 664 box that would hold them both.
    window.window.repaint(QRegion(indicator->geometry()) + bar->geometry());
    ++frames;
  }
  QApplication::instance()->removeEventFilter(&counter);
  int otherPaints = 0;
  for (auto it = counter.paints.cbegin(); it != counter.paints.cend(); ++it) {
    if (it.key() != bar && it.key() != indicator->face() && it.key() != &window.window && it.key() != indicator) {
      otherPaints += it.value();
    }
  }
  state.counters["face_paints_per_frame"] = static_cast<double>(counter.paints.value(indicator->face())) / frames;
  state.counters["bar_paints_per_frame"] = static_cast<double>(counter.paints.value(bar)) / frames;
  state.counters["other_paints"] = otherPaints;
}
QV_BENCHMARK(BM_MetronomeIndicatorFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
