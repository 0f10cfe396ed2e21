// The band hub's costs, offscreen at 1280 × 800 (two panes), over the real
// library database and repositories, the real shortcut registry, global
// menu and screen shortcuts, scripted auth and in-memory member stores.
// Aims: from the opener's call to the hub's first frame with 20 bands and
// the selected band's 50 members in 50 ms, no step of the UI thread over
// 16 ms (the stall_ms counter: the longest gap between two turns of the
// loop, the hub's post-frame steps included); a rebuild after a band-list
// emission of 200 bands to its frame in 8 ms; one band chip redraw on a
// sync phase change in 1 ms.
#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "core/background_task.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "fakes/fake_auth_service.h"
#include "fakes/fake_timers.h"
#include "fakes/in_memory_remote_stores.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/unsaved_changes_guard.h"
#include "menu/app_shortcuts.h"
#include "menu/global_menu_controller.h"
#include "menu/global_menu_host.h"
#include "menu/menu_states.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "repositories/membership_repository.h"
#include "screens/band_hub/band_screen.h"
#include "support/bench_runner.h"
#include "support/stall_probe.h"
#include "sync/sync_status_controller.h"
#include "ui/band_chip.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/route_observer.h"
#include "ui/library_screen.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

using qv::bench::run;

constexpr int kOpenBands = 20;
constexpr int kSelectedBandMembers = 50;
constexpr int kEmittedBands = 200;
const QString kActiveBand = QStringLiteral("band-000");
const QString kUserId = QStringLiteral("member-000");

QCoro::Task<> hubBenchExec(qv::AppDatabase& db, QString sql, qv::SqlArgs args) {
  auto statement = db.customStatement(std::move(sql), std::move(args), {QStringLiteral("bands")});
  co_await statement;
}

// The real band repository; each list its watch delivers is stamped on the
// way to the hub, so that a rebuild is timed from the emission on.
class StampedBands final : public qv::BandRepository {
 public:
  explicit StampedBands(const qv::BandRepository& real) : real_(real) { clock_.start(); }
  QCoro::Task<std::optional<qv::Band>> getById(QString id) const override { return real_.getById(std::move(id)); }
  qv::Stream<QList<qv::Band>> watchAll() const override {
    return real_.watchAll().map([this](const QList<qv::Band>& bands) {
      emittedAt = clock_.nsecsElapsed();
      return bands;
    });
  }
  QCoro::Task<qv::Band> create(qv::NewBand band) const override { return real_.create(std::move(band)); }
  QCoro::Task<qv::Band> update(qv::Band band) const override { return real_.update(std::move(band)); }
  QCoro::Task<> restore(QString bandId, QString userId) const override {
    return real_.restore(std::move(bandId), std::move(userId));
  }
  QCoro::Task<> setLocalLogoRev(QString bandId, qint64 value, std::optional<qint64> from) const override {
    return real_.setLocalLogoRev(std::move(bandId), value, from);
  }
  qint64 now() const { return clock_.nsecsElapsed(); }

  mutable qint64 emittedAt = -1;

 private:
  const qv::BandRepository& real_;
  QElapsedTimer clock_;
};

class HubBenchRepositories final : public qv::DriftRepositories {
 public:
  explicit HubBenchRepositories(qv::AppDatabase& database)
      : DriftRepositories(database), stamped(DriftRepositories::bands()) {}
  const qv::BandRepository& bands() const override { return stamped; }
  StampedBands stamped;
};

// Cloud bands "band-000" … in the database; the first, the active one,
// has 50 members, the signed-in user among them.
struct HubBenchLibrary {
  HubBenchLibrary() {
    qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    repositories = std::make_shared<HubBenchRepositories>(*db);
    withBands(kOpenBands);
    for (int i = 0; i < kSelectedBandMembers; ++i) {
      const QString user = QStringLiteral("member-%1").arg(i, 3, 10, QLatin1Char('0'));
      run(repositories->memberships().create(
          qv::NewMembership{.bandId = kActiveBand,
                            .userId = user,
                            .displayName = QStringLiteral("Member %1 of the band").arg(i),
                            .role = i == 1 ? qv::MembershipRole::Leader : qv::MembershipRole::Member,
                            .updatedBy = user}));
    }
  }
  static HubBenchLibrary& shared() {
    static auto* library = new HubBenchLibrary();
    return *library;
  }
  // Exactly `count` bands, named out of id order so that the list sorts.
  void withBands(int count) {
    run(hubBenchExec(*db,
                     QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) "
                                    "INSERT OR IGNORE INTO bands (id, name, band_code, created_at, updated_at, "
                                    "updated_by) SELECT printf('band-%03d', i), 'Band ' || ((i * 37) % 997), "
                                    "printf('C%05d', i), 0, 0, 'u' FROM n"),
                     {count}));
    run(hubBenchExec(*db, QStringLiteral("DELETE FROM bands WHERE id >= printf('band-%03d', ?1)"), {count}));
  }
  // Moves one band's updated_at on, so that the bands watch emits again.
  void touchBand(const QString& id) {
    run(hubBenchExec(*db, QStringLiteral("UPDATE bands SET updated_at = updated_at + 1 WHERE id = ?"), {id}));
  }

  QTemporaryDir dir;
  std::unique_ptr<qv::AppDatabase> db;
  std::shared_ptr<HubBenchRepositories> repositories;
};

qv::UnsavedChangesGuard& hubBenchLeaveChecks() {
  static auto* guard = new qv::UnsavedChangesGuard;
  return *guard;
}

// The window root the shell builds: theme and hints, the navigator under
// the global menu host and the app-wide shortcut layer; the band hub opener
// bound as start-up binds it, building a hub of the library's services.
struct HubBenchRoot {
  explicit HubBenchRoot(HubBenchLibrary& library) {
    qv::GlobalMenuController::instance().useTimers(timers);
    new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
    new qv::KeyboardHintsScope(&window);
    home = new QWidget;
    navigator = new qv::Navigator(home);
    navigator->addObserver(qv::routeObserver().link(*navigator));
    auto* menuHost = new qv::GlobalMenuHost(qv::GlobalMenuController::instance(), navigator, nullptr, timers);
    auto* app = new qv::AppShortcuts({.menu = &qv::GlobalMenuController::instance(),
                                      .leaveChecks = &hubBenchLeaveChecks(),
                                      .band = &qv::BandMenuState::instance(),
                                      .trash = &qv::TrashMenuState::instance(),
                                      .video = &qv::VideoPositionMenuState::instance()},
                                     &window);
    app->setChild(menuHost);
    auto* fill = new QVBoxLayout(&window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(app);
    window.resize(1280, 800);

    const qv::SettingsRepository& settings = library.repositories->settings();
    auth->send(qv::AuthUser{.uid = kUserId, .displayName = QStringLiteral("Member 0 of the band")});
    activeBand->setValue(kActiveBand);
    inputs.repositories = library.repositories;
    inputs.activeBand = activeBand;
    inputs.auth = auth;
    inputs.unsyncedBands = std::make_shared<qv::UnsyncedBandsController>();
    inputs.syncFailedBands = std::make_shared<qv::SyncFailedBandsController>(settings);
    inputs.erasedBands = std::make_shared<qv::ErasedBandsController>(settings);
    inputs.deletedBands = std::make_shared<qv::DeletedBandsController>(settings);
    inputs.carryOverFailures = std::make_shared<qv::CarryOverFailuresController>();
    inputs.syncStatus = std::make_shared<qv::SyncStatusController>();
    inputs.memberStoreFactory = [] { return std::make_shared<qv::test::InMemoryMemberStore>(); };
    qv::BandMenuState::instance().bindOpener([this](QWidget* view) {
      qv::runDetached(view, QStringLiteral("Band hub"), qv::pushLibraryScreen(view, [this]() -> QWidget* {
                        return new qv::BandScreen(inputs, {}, &timers);
                      }));
    });
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }
  ~HubBenchRoot() { qv::BandMenuState::instance().resetForTesting(); }

  // Opens the hub through the opener and turns the loop until it shows
  // `bands` bands and the selected band's members.
  qv::BandScreen* open(int bands) {
    qv::BandMenuState::instance().open(home);
    qv::BandScreen* hub = nullptr;
    qv::bench::turnLoopUntil([&] {
      hub = qobject_cast<qv::BandScreen*>(navigator->currentRoute());
      return hub && hub->state().bands.size() == bands &&
             hub->state().selectedMemberships.size() == kSelectedBandMembers;
    });
    return hub;
  }
  // The turn before the frame, where the rebuilt body lays out, and the
  // frame the window's backing store paints, as the running program does.
  void paint() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents();
  }
  void close() {
    navigator->pop();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  qv::test::FakeTimers timers;
  QWidget window;
  QWidget* home = nullptr;
  qv::Navigator* navigator = nullptr;
  std::shared_ptr<qv::ActiveBandController> activeBand = std::make_shared<qv::ActiveBandController>();
  std::shared_ptr<qv::test::ScriptedAuthStates> auth = std::make_shared<qv::test::ScriptedAuthStates>();
  qv::BandScreenInputs inputs;
};

void BM_HubOpenToFirstFrame(benchmark::State& state) {
  HubBenchLibrary& library = HubBenchLibrary::shared();
  library.withBands(kOpenBands);
  HubBenchRoot root(library);
  double stall = 0;
  for (auto _ : state) {
    qv::bench::StallProbe probe;
    root.open(kOpenBands);
    root.paint();
    state.PauseTiming();
    // The post-frame steps run on the UI thread too.
    QApplication::processEvents();
    stall = std::max(stall, probe.longestMs());
    root.close();
    state.ResumeTiming();
  }
  state.counters["stall_ms"] = stall;
}
QV_BENCHMARK(BM_HubOpenToFirstFrame)->Unit(benchmark::kMillisecond);

QDateTime updatedAtShown(const qv::BandScreen& hub, const QString& id) {
  for (const qv::Band& band : hub.state().bands)
    if (band.id == id) return band.updatedAt;
  return {};
}

// Timed from the emission of the watch (after the write and its query) to
// the rebuilt hub's frame; write_to_frame_ms is the whole road, the
// database's part included.
void BM_HubRebuildAfterABandListEmission(benchmark::State& state) {
  HubBenchLibrary& library = HubBenchLibrary::shared();
  library.withBands(kEmittedBands);
  HubBenchRoot root(library);
  qv::BandScreen* hub = root.open(kEmittedBands);
  root.paint();
  QApplication::processEvents();
  const StampedBands& bands = library.repositories->stamped;
  double road = 0;
  int touched = 0;
  for (auto _ : state) {
    const QString id = QStringLiteral("band-%1").arg(touched++ % kEmittedBands, 3, 10, QLatin1Char('0'));
    const QDateTime shown = updatedAtShown(*hub, id);
    const qint64 written = bands.now();
    library.touchBand(id);
    qv::bench::turnLoopUntil([&] { return updatedAtShown(*hub, id) != shown; });
    root.paint();
    const qint64 painted = bands.now();
    state.SetIterationTime(double(painted - bands.emittedAt) / 1e9);
    road += double(painted - written) / 1e6;
  }
  state.counters["write_to_frame_ms"] = road / double(state.iterations());
  root.close();
  library.withBands(kOpenBands);
}
QV_BENCHMARK(BM_HubRebuildAfterABandListEmission)->Unit(benchmark::kMillisecond)->UseManualTime();

// A labelled cloud band chip whose phase flips between idle and offline:
// `fullRender` draws the whole chip again into an image; without it the
// window's backing store repaints what the dot marked dirty, as the running
// program does.
void chipRedraw(benchmark::State& state, bool fullRender) {
  qv::SyncStatusController status;
  qv::BandChipData data;
  data.bandName = QStringLiteral("The Late Shift");
  data.isCloudBand = true;
  data.band.id = kActiveBand;
  data.band.name = data.bandName;
  data.syncStatus = &status;
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  auto* chip = new qv::BandChip(data, false, true, 160, {});
  (new QVBoxLayout(&window))->addWidget(chip, 0, Qt::AlignLeft);
  window.resize(320, 80);
  window.show();
  QApplication::processEvents();
  QImage image(chip->size(), QImage::Format_ARGB32_Premultiplied);
  bool offline = false;
  for (auto _ : state) {
    offline = !offline;
    status.reportOffline(offline, &status);
    if (fullRender) {
      chip->render(&image);
    } else {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
  }
  benchmark::DoNotOptimize(chip->dot());
}

void BM_ChipRedrawOnAPhaseChange(benchmark::State& state) { chipRedraw(state, false); }
QV_BENCHMARK(BM_ChipRedrawOnAPhaseChange)->Unit(benchmark::kMicrosecond);

void BM_ChipFullRenderOnAPhaseChange(benchmark::State& state) { chipRedraw(state, true); }
QV_BENCHMARK(BM_ChipFullRenderOnAPhaseChange)->Unit(benchmark::kMicrosecond);

}  // namespace
