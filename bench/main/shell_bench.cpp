// The application shell through the real start-up, offscreen, in a fresh
// data folder each time:
//   first launch of a fresh install, from the start of the sequence to the
//   revealed library, the welcome dialog confirmed as soon as it shows, with
//   a seeding of three bands and the six sample songs (aim: under 2 s,
//   against the 10 s warm-up limit), and with the bundled libraries;
//   a band switch to a fresh tab shell with 4,000 songs in the band, to the
//   new shell's first painted frame (aim: under 200 ms; the tab pages are
//   the stand-ins until the library screens land).
#include "band/active_band_controller.h"
#include "core/process_state.h"
#include "db/app_database.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "import/tour_library.h"
#include "main/platform/widget_window_controller.h"
#include "main/screens/window_screens.h"
#include "main/shell/app_home.h"
#include "main/shell/app_tab_shell.h"
#include "main/startup/artwork_slots.h"
#include "main/startup/player_slots.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/settings_slots.h"
#include "main/startup/shell_slots.h"
#include "main/startup/startup_context.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "repositories/song_repository.h"
#include "support/bench_runner.h"
#include "ui/qv_dialog.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/window/app_window.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTemporaryDir>
#include <memory>

namespace {

using qv::bench::run;
using qv::bench::turnLoopUntil;

constexpr int kSampleSongs = 6;
constexpr int kBigBandSongs = 4000;

QCoro::Task<qv::Band> localBand(const qv::Repositories& repositories, QString name) {
  QCoro::Task<qv::Band> creating = repositories.bands().create(
      qv::NewBand{.bandCode = QStringLiteral("LOCAL1"), .name = std::move(name), .updatedBy = {}, .id = {}});
  qv::Band band = co_await std::move(creating);
  co_return band;
}

// The first-run library of the measurement: the three bands, the six sample
// songs in the sample band, and no artwork.
QCoro::Task<qv::FirstRunBands> seedThreeBandsAndSixSongs(const qv::Repositories& repositories, QString authorId) {
  QCoro::Task<qv::Band> own = localBand(repositories, QStringLiteral("My Band"));
  co_await std::move(own);
  QCoro::Task<qv::Band> tour = localBand(repositories, QStringLiteral("Quorvella Tour"));
  co_await std::move(tour);
  QCoro::Task<qv::Band> making = localBand(repositories, QStringLiteral("Sample Band"));
  const qv::Band sample = co_await std::move(making);
  for (int i = 1; i <= kSampleSongs; ++i) {
    qv::NewSong song{.bandId = sample.id,
                     .title = QStringLiteral("Sample %1").arg(i),
                     .artist = QStringLiteral("Quorvella"),
                     .updatedBy = authorId,
                     .chordproBody = QStringLiteral("{title: Sample %1}\n[G]Hello [C]world\n").arg(i)};
    QCoro::Task<qv::Song> creating = repositories.songs().create(std::move(song));
    co_await std::move(creating);
  }
  co_return qv::FirstRunBands{.sampleBand = sample, .songCount = kSampleSongs, .attachArt = {}};
}

// The library as a later launch finds it: seeded before, one band of its
// own and one with 4,000 songs. Left in `big` (the band id) before the root
// view is built.
QCoro::Task<> seededWithBigBand(qv::StartupSlot build, qv::StartupContext* context, QString* big) {
  qv::SettingsMap seeded;
  seeded.set(QStringLiteral("first_run_tour_seeded"), QStringLiteral("true"));
  seeded.set(QStringLiteral("first_run_tour_seed_version"), QStringLiteral("5"));
  QCoro::Task<> writing = context->repositories->settings().setAll(std::move(seeded));
  co_await std::move(writing);
  QCoro::Task<qv::Band> own = localBand(*context->repositories, QStringLiteral("My Band"));
  const qv::Band first = co_await std::move(own);
  QCoro::Task<qv::Band> making = localBand(*context->repositories, QStringLiteral("Big Band"));
  const qv::Band band = co_await std::move(making);
  *big = band.id;
  QCoro::Task<qv::StatementResult> songs = context->database->customStatement(
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                     "INSERT INTO songs (id, band_id, title, artist, tags_json, chordpro_body, updated_at, "
                     "updated_by) SELECT 's' || i, ?, 'Song ' || i, 'Artist', '[]', '[G]la', 1700000000, 'u' FROM n"),
      {qint64(kBigBandSongs), band.id}, {QStringLiteral("songs")});
  co_await std::move(songs);
  context->activeBand->choose(first.id);
  QCoro::Task<> building = build(*context);
  co_await std::move(building);
}

// One start of the program in its own data folder, on a real window.
class Launch {
 public:
  explicit Launch(qv::StartupNeighbours neighbours, std::function<void(qv::StartupSlots&)> adjust = {}) {
    qv::dataDirectoryProviders().environmentProvider = [path = data_.path()] {
      return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), path}};
    };
    window_.resize(1280, 800);
    qv::setAppWindowController(&controller_);
    qv::StartupEnvironment environment;
    environment.window = &controller_;
    environment.presenter = &screens_;
    environment.messages = &messages_;
    environment.databaseSchema = [] { return qv::quorvellaSchema(); };
    qv::fillSettingsSlots(environment.hooks);
    qv::fillArtworkSlots(environment.hooks);
    qv::fillPlayerSlots(environment.hooks);
    qv::fillShellSlots(environment.hooks, std::move(neighbours), &window_);
    if (adjust) adjust(environment.hooks);
    startup_ = std::make_unique<qv::QuorvellaStartup>(std::move(environment));
  }
  ~Launch() {
    // The orderly close of the window: the teardown closes the database.
    window_.close();
    turnLoopUntil([this] { return !window_.isVisible(); });
    // The root goes before the process state it uses is put back.
    delete window_.takeCentralWidget();
    startup_.reset();
    qv::setAppWindowController(nullptr);
    qv::resetProcessStateForTesting();
  }

  void start() {
    run(startup_->run());
    if (startup_->state() != qv::QuorvellaStartup::State::Running) qv::bench::failRun(QStringLiteral("not running"));
  }
  qv::detail::AppHome* home() const { return window_.findChild<qv::detail::AppHome*>(); }

 private:
  QTemporaryDir data_;
  QMainWindow window_;
  qv::WidgetWindowController controller_{&window_};
  qv::MessageBarHost messages_{&window_};
  qv::WindowScreens screens_{&window_, &messages_};
  std::unique_ptr<qv::QuorvellaStartup> startup_;
};

// One first launch per round with `seed` as the first-run seeding.
void firstLaunches(benchmark::State& state,
                   const std::function<QCoro::Task<qv::FirstRunBands>(const qv::Repositories&, QString)>& seed) {
  for (auto _ : state) {
    qv::StartupNeighbours neighbours;
    neighbours.seedFirstRunBands = seed;
    Launch launch(std::move(neighbours));
    QElapsedTimer clock;
    clock.start();
    launch.start();
    qv::QvDialog* welcome = nullptr;
    turnLoopUntil([&] {
      qv::detail::AppHome* home = launch.home();
      welcome = home ? home->window()->findChild<qv::QvDialog*>() : nullptr;
      return welcome != nullptr;
    });
    welcome->confirm();
    turnLoopUntil([&] { return launch.home()->phase() == qv::detail::AppHome::Phase::revealed; });
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
  }
}

void BM_FirstLaunchToRevealedLibrary(benchmark::State& state) { firstLaunches(state, seedThreeBandsAndSixSongs); }
QV_BENCHMARK(BM_FirstLaunchToRevealedLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with the bundled sample and tour libraries, as the program seeds.
void BM_FirstLaunchWithTheBundledLibraries(benchmark::State& state) {
  firstLaunches(state, [](const qv::Repositories& repositories, QString authorId) {
    return qv::seedFirstRunBands(repositories, std::move(authorId));
  });
}
QV_BENCHMARK(BM_FirstLaunchWithTheBundledLibraries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Notes the first paint inside a tab shell of one band.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QString bandId) : bandId_(std::move(bandId)) { qApp->installEventFilter(this); }
  ~FirstPaint() override { qApp->removeEventFilter(this); }
  bool painted() const { return painted_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (painted_ || event->type() != QEvent::Paint) return false;
    for (QObject* o = watched; o; o = o->parent()) {
      if (auto* shell = dynamic_cast<qv::detail::AppTabShell*>(o)) {
        painted_ = shell->bandId() == bandId_;
        break;
      }
    }
    return false;
  }

 private:
  QString bandId_;
  bool painted_ = false;
};

void BM_BandSwitchToFreshTabShellOf4000Songs(benchmark::State& state) {
  qv::StartupContext* context = nullptr;
  QString big;
  Launch launch({}, [&](qv::StartupSlots& hooks) {
    hooks.rootView = [build = hooks.rootView, &context, &big](qv::StartupContext& c) {
      context = &c;
      return seededWithBigBand(build, &c, &big);
    };
  });
  launch.start();
  const QString first = *context->activeBand->value();
  const auto showing = [&](const QString& bandId) {
    auto* shell = dynamic_cast<qv::detail::AppTabShell*>(launch.home()->currentTabShell());
    return shell && shell->bandId() == bandId;
  };
  for (auto _ : state) {
    state.PauseTiming();
    context->activeBand->choose(first);
    turnLoopUntil([&] { return showing(first); });
    FirstPaint painted(big);
    state.ResumeTiming();
    context->activeBand->choose(big);
    turnLoopUntil([&] { return painted.painted(); });
  }
}
QV_BENCHMARK(BM_BandSwitchToFreshTabShellOf4000Songs)->Unit(benchmark::kMillisecond);

}  // namespace
