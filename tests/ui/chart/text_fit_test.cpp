// Text fit as scenarios: a probe that fits up to a size, settings behind a
// gate, timers moved by hand.
#include "ui/chart/text_fit.h"

#include "fakes/fake_timers.h"
#include "fakes/library_database_fixture.h"
#include "settings/in_memory_settings_repository.h"
#include "settings/table_setting_controllers.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "ui/foundation/settings_scopes.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <QWidget>
#include <stdexcept>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Settings in memory behind a gate: held reads wait until opened; reads or
// writes can be refused.
class GatedSettings final : public SettingsRepository {
 public:
  QCoro::Task<std::optional<QString>> get(QString key) const override {
    // Logged before the gate, so the list shows the order in which reads were asked for, even
    // while they are held.
    ops.append(QStringLiteral("get ") + key);
    if (hold) {
      // The started promise is parked in the gates and the coroutine suspends on its future until
      // open() finishes it. Shared ownership keeps the promise alive both in the list and in this
      // frame.
      auto gate = std::make_shared<QPromise<void>>();
      gate->start();
      gates.push_back(gate);
      QFuture<void> opened = gate->future();
      co_await opened;
    }
    // Checked after the gate, so a read that was held can still be refused once it is let through.
    if (failReads) throw std::runtime_error("read refused");
    auto reading = store.get(key);
    std::optional<QString> value = co_await reading;
    co_return value;
  }
  QCoro::Task<> set(QString key, QString value) const override {
    // A refused write throws before it is logged, so the two lists contain accepted writes only.
    if (failWrites) throw std::runtime_error("write refused");
    writes.append(key + u'=' + value);
    ops.append(QStringLiteral("set ") + key + u'=' + value);
    auto writing = store.set(key, value);
    co_await writing;
  }
  // The bulk calls go straight to the store: they are neither held nor refused nor logged.
  QCoro::Task<SettingsMap> getMany(QStringList keys) const override { return store.getMany(std::move(keys)); }
  QCoro::Task<> setAll(SettingsMap entries) const override { return store.setAll(std::move(entries)); }

  void open() {
    // The list is moved out first because a resumed reader may ask again and add a new gate, which
    // would invalidate the loop over the member. Only reads already waiting are let through; while
    // hold stays set, later ones wait for another open().
    auto held = std::move(gates);
    for (auto& gate : held) gate->finish();
  }

  InMemorySettingsRepository store;
  bool hold = false;
  bool failReads = false;
  bool failWrites = false;
  // Mutable because the repository interface declares its reads and writes const, yet both have to
  // be recorded.
  mutable std::vector<std::shared_ptr<QPromise<void>>> gates;
  mutable QStringList writes;
  mutable QStringList ops;  // reads and writes in the order they were asked for
};

// fits(s) = s ≤ limit; a held probe waits for its frame until released.
struct ProbeLog {
  qreal limit = 40;
  std::vector<qreal> sizes;
  bool hold = false;
  std::vector<std::shared_ptr<QPromise<void>>> gates;
  void release() {
    auto held = std::move(gates);
    for (auto& gate : held) gate->finish();
  }
};

QCoro::Task<bool> probeOf(ProbeLog* log, qreal size) {
  // Recorded before the wait, so a test can see which size is being tried while the probe is still
  // held.
  log->sizes.push_back(size);
  if (log->hold) {
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    log->gates.push_back(gate);
    QFuture<void> frame = gate->future();
    co_await frame;
  }
  const bool fits = size <= log->limit;
  co_return fits;
}

// The probe keeps a reference to the log, so the log has to outlive the search. Assigning a fresh
// ProbeLog to the same variable is fine, since its address stays the same.
ChartTextFitController::Probe probing(ProbeLog& log) {
  return [&log](qreal size) { return probeOf(&log, size); };
}

class TextFitTest : public ::testing::Test {
 protected:
  // Settings and timers are declared before the controller that uses them, so they are destroyed
  // after it.
  std::shared_ptr<GatedSettings> settings = std::make_shared<GatedSettings>();
  FakeTimers timers;
  ChartTextFitController fit{settings, timers};
  ProbeLog log;

  void load(const QString& song) { runTask(fit.loadFor(song)); }
  void resolve(QSizeF viewport = {1280, 800}) {
    runTask(fit.resolveAuto(ChordPosition::above, QStringLiteral("fp"), probing(log), viewport));
  }
  // Reads the inner store directly, past the gate, the refusals and the logs, so checking a value
  // does not disturb what is being tested.
  std::optional<QString> stored(const QString& song) {
    return runTask(settings->store.get(chartManualSizeSettingKey(song)));
  }
};

TEST_F(TextFitTest, ResolveAuto_BinarySearchOverTheLadderCachedPerKey) {
  struct Case {
    qreal limit;
    qreal result;
    std::vector<qreal> probed;
  };
  // The ladder runs from 12 to 40 in steps of 2, and the search starts in its middle at 26. With a
  // limit of 29, 26 fits, 34 and 30 do not, and 28 does, so 28 wins after four probes. With a
  // limit of 10 even 12 fails, and the lowest rung is used all the same.
  for (const Case& c :
       {Case{40, 40, {26, 34, 38, 40}}, Case{10, 12, {26, 18, 14, 12}}, Case{29, 28, {26, 34, 30, 28}}}) {
    SCOPED_TRACE(c.limit);
    // A song of its own for each case keeps a size cached by the case before from answering the
    // search.
    load(QStringLiteral("song-%1").arg(c.limit));
    log = ProbeLog();
    log.limit = c.limit;
    resolve();
    EXPECT_EQ(fit.autoSize(), c.result);
    EXPECT_EQ(log.sizes, c.probed);
    log.sizes.clear();
    // Same song, viewport, fingerprint and position: the cache answers, so no probe runs and the
    // size stays.
    resolve();
    EXPECT_TRUE(log.sizes.empty());
    EXPECT_EQ(fit.autoSize(), c.result);
  }
  load(QStringLiteral("s1"));
  log = ProbeLog();
  log.limit = 30;
  // The viewport is rounded to whole pixels for the key, 1279.6 to 1280 and 800.4 to 800, so
  // differences of a fraction of a pixel share one cached result.
  resolve({1279.6, 800.4});
  EXPECT_EQ(fit.autoCache().value(QStringLiteral("s1|1280|800|fp|above")), 30);
}

TEST_F(TextFitTest, ResolveAuto_AbandonedSearchOrHandSetSizeAppliesNothing) {
  load(QStringLiteral("s1"));
  log.hold = true;
  auto search = fit.resolveAuto(ChordPosition::above, QStringLiteral("fp"), probing(log), {800, 600});
  // Waits until the first probe is suspended, so that the search is superseded in mid-flight and
  // not before it has begun.
  pumpUntil([&] { return !log.gates.empty(); });
  fit.supersedeAuto();
  log.release();
  runTask(std::move(search));
  // The held probe runs to its end, but no second size is tried. The size stays at the default of
  // 28 and nothing enters the cache.
  EXPECT_EQ(log.sizes.size(), 1u);
  EXPECT_EQ(fit.autoSize(), 28);
  EXPECT_TRUE(fit.autoCache().isEmpty());

  fit.setManual(20);
  // The fresh log also clears the hold, so an unwanted probe would finish and show up in the list
  // instead of blocking the test.
  log = ProbeLog();
  resolve();
  EXPECT_TRUE(log.sizes.empty());
  EXPECT_EQ(fit.size(), 20);
}

TEST(TextFitDispose, DisposeDuringTheSearchAppliesNothing) {
  auto settings = std::make_shared<GatedSettings>();
  FakeTimers timers;
  auto fit = std::make_unique<ChartTextFitController>(settings, timers);
  runTask(fit->loadFor(QStringLiteral("s1")));
  ProbeLog log;
  log.hold = true;
  auto search = fit->resolveAuto(ChordPosition::above, QStringLiteral("fp"), probing(log), {800, 600});
  pumpUntil([&] { return !log.gates.empty(); });
  // Disposes the controller while the search is suspended, but keeps the object alive, because the
  // search still has to finish and the results are read from it afterwards.
  fit->dispose();
  log.release();
  runTask(std::move(search));
  EXPECT_EQ(fit->autoSize(), 28);
  EXPECT_TRUE(fit->autoCache().isEmpty());
}

TEST_F(TextFitTest, HandSetSize_KeyLoadingClampingAndStaleReads) {
  EXPECT_EQ(chartManualSizeSettingKey(QStringLiteral("s1")), QStringLiteral("performance_manual_size_s1"));
  struct Case {
    QString stored;
    std::optional<qreal> manual;
  };
  // A stored 0 means automatic, and so does text that is not a number. Other values are clamped to
  // the ends of the ladder: 99 becomes 40 and 5 becomes 12.
  for (const Case& c :
       {Case{QStringLiteral("30"), 30.0}, Case{QStringLiteral("0"), std::nullopt},
        Case{QStringLiteral("abc"), std::nullopt}, Case{QStringLiteral("99"), 40.0}, Case{QStringLiteral("5"), 12.0}}) {
    runTask(settings->store.set(chartManualSizeSettingKey(QStringLiteral("s1")), c.stored));
    load(QStringLiteral("s1"));
    EXPECT_EQ(fit.manualSize(), c.manual) << c.stored.toStdString();
    EXPECT_FALSE(fit.loading());
  }

  log = ProbeLog();
  log.limit = 34;
  runTask(settings->store.set(chartManualSizeSettingKey(QStringLiteral("s2")), QStringLiteral("0")));
  load(QStringLiteral("s2"));
  resolve();
  EXPECT_EQ(fit.autoSize(), 34);
  runTask(settings->store.set(chartManualSizeSettingKey(QStringLiteral("old")), QStringLiteral("36")));
  settings->hold = true;
  // Both loads have to be waiting at the gate before open(), which finishes only the gates that
  // exist by then. The first read then delivers 36 for a song that is no longer current, and this
  // value must not be applied.
  auto stale = fit.loadFor(QStringLiteral("old"));
  EXPECT_EQ(fit.autoSize(), 28);  // every load starts automatic at 28
  EXPECT_TRUE(fit.loading());
  auto current = fit.loadFor(QStringLiteral("s2"));
  settings->open();
  runTask(std::move(stale));
  runTask(std::move(current));
  EXPECT_EQ(fit.songId(), QStringLiteral("s2"));
  EXPECT_EQ(fit.manualSize(), std::nullopt);
}

TEST_F(TextFitTest, HandSetSize_FailingReadLeavesTheSongAutomatic) {
  // The refusal sits in the wrapper's get(), so the value can still be placed directly in the
  // inner store. A size of 30 does exist, and only the failing read keeps it from being used.
  settings->failReads = true;
  runTask(settings->store.set(chartManualSizeSettingKey(QStringLiteral("s1")), QStringLiteral("30")));
  load(QStringLiteral("s1"));
  EXPECT_EQ(fit.manualSize(), std::nullopt);
  EXPECT_FALSE(fit.loading());
  EXPECT_EQ(fit.size(), 28);
}

TEST_F(TextFitTest, Stepping_StoresTheLastValueOnceAfterTheQuietTime) {
  load(QStringLiteral("s1"));
  int notices = 0;
  QObject::connect(&fit, &ChartTextFitController::changed, [&] { ++notices; });
  // Stepping from the automatic 28 goes one rung up to 30 and makes the size a hand-set one.
  fit.step(+1);
  EXPECT_EQ(fit.manualSize(), 30);
  timers.advance(199ms);
  EXPECT_TRUE(settings->writes.isEmpty());
  // Completes the 200 ms of quiet. The write itself runs as a coroutine, so the events are drained
  // before the log is read.
  timers.advance(1ms);
  drainEvents();
  EXPECT_EQ(settings->writes, QStringList{QStringLiteral("performance_manual_size_s1=30")});

  settings->writes.clear();
  // The size goes 30, 32, 34, 32, 34, and each step starts the quiet time again. By the last step
  // 200 ms have passed in total but never in one stretch, so only the final 34 is written.
  fit.step(+1);
  timers.advance(100ms);
  fit.step(+1);
  timers.advance(100ms);
  fit.step(-1);
  fit.step(+1);
  timers.advance(200ms);
  drainEvents();
  EXPECT_EQ(settings->writes, QStringList{QStringLiteral("performance_manual_size_s1=34")});

  fit.setManual(40);
  // Lets the write of 40 go out first. Otherwise it would still be pending at the end and hide
  // whether the step at the top rung had queued one.
  timers.advance(200ms);
  notices = 0;
  // Already on the highest rung: the size does not change, so there is neither a notice nor a
  // write.
  fit.step(+1);
  EXPECT_EQ(fit.manualSize(), 40);
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(fit.hasPendingWrite());
}

TEST_F(TextFitTest, ResetSwitchAndDispose_WriteWhatIsPending) {
  load(QStringLiteral("s1"));
  fit.step(+1);
  // Resetting replaces the pending 30 and writes 0 without waiting for the quiet time. The 500 ms
  // that follow show that the dropped write does not come late.
  fit.resetToAuto();
  drainEvents();
  EXPECT_EQ(settings->writes, QStringList{QStringLiteral("performance_manual_size_s1=0")});
  timers.advance(500ms);
  drainEvents();
  EXPECT_EQ(settings->writes.size(), 1);
  EXPECT_EQ(fit.manualSize(), std::nullopt);

  settings->ops.clear();
  fit.step(-1);
  load(QStringLiteral("s2"));
  // The pending size of the old song, 28 less one rung, has to be written before the new song's
  // setting is read. The combined log is used because it keeps writes and reads in one order.
  EXPECT_EQ(settings->ops, QStringList({QStringLiteral("set performance_manual_size_s1=26"),
                                        QStringLiteral("get performance_manual_size_s2")}));

  settings->writes.clear();
  // Two rungs up from the 28 that the newly loaded song starts with gives 32. Disposing writes it
  // at once and leaves no timer behind.
  fit.step(+2);
  fit.dispose();
  drainEvents();
  EXPECT_EQ(settings->writes, QStringList{QStringLiteral("performance_manual_size_s2=32")});
  EXPECT_EQ(timers.pending(), 0);
}

TEST_F(TextFitTest, FailingWriteIsLoggedAndNotRetried) {
  load(QStringLiteral("s1"));
  settings->failWrites = true;
  fit.step(+1);
  timers.advance(200ms);
  drainEvents();
  // The store stays empty, while the size on screen keeps the user's choice of 30. With no timer
  // pending, nothing will try the write again.
  EXPECT_EQ(stored(QStringLiteral("s1")), std::nullopt);
  EXPECT_EQ(fit.manualSize(), 30);
  EXPECT_EQ(timers.pending(), 0);
}

class ProbeChart final : public AutoFitProbeChart {
 public:
  void rebuildAt(qreal size) override { sizes.push_back(size); }
  // Before the first rebuild there is no layout and hence no extent. Afterwards 0 means that the
  // last size fits, and 40 stands for some overflow.
  std::optional<qreal> maxScrollExtent() const override {
    if (sizes.empty()) return std::nullopt;
    return sizes.back() <= limit ? 0 : 40;
  }
  qreal limit = 32;
  std::vector<qreal> sizes;
};

// A chart screen: its fingerprint and suspension, its rebuilds and probes.
class FakeScreen final : public ChartAutoFitHooks {
 public:
  QString autoFitLayoutFingerprint() const override { return fingerprint; }
  bool autoFitSuspended() const override { return suspended; }
  void rebuildForAutoFit() override { ++rebuilds; }
  std::unique_ptr<AutoFitProbe> buildAutoFitProbe() override {
    // Counted before the check for noProbe, so a request that yields no probe still counts as one.
    ++probesBuilt;
    if (noProbe) return nullptr;
    // The probes all drive the one chart owned by the screen, so its list collects the sizes of
    // successive runs until a test clears it.
    return std::make_unique<AutoFitProbe>(chart);
  }
  QString fingerprint = QStringLiteral("fp");
  bool suspended = false;
  bool noProbe = false;
  int rebuilds = 0;
  int probesBuilt = 0;
  ProbeChart chart;
};

class AutoFitHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both scopes are set on the widget that the host receives. The host's cache keys then carry
    // the notation and position of these controllers.
    new ChordPositionScope(&widget, position);
    new ChordNotationScope(&widget, notation);
  }
  // Returns at once from the wait if the host is idle already, so a run has to be scheduled first.
  // The final drain delivers what the run itself has posted.
  void settle() {
    pumpUntil([&] { return host.runState() == ChartAutoFitHost::RunState::idle; });
    drainEvents();
  }
  std::shared_ptr<InMemorySettingsRepository> settings = std::make_shared<InMemorySettingsRepository>();
  ChordPositionController position{settings, ChordPosition::above};
  ChordNotationController notation{settings, ChordNotation::standard};
  QWidget widget;
  FakeScreen screen;
  FakeTimers timers;
  // Declared last and so destroyed first, while the widget, screen, settings and timers it refers
  // to still exist.
  ChartAutoFitHost host{&widget, screen, settings, timers};
};

TEST_F(AutoFitHostTest, FirstLayoutRunsAfterTheFrameAndTheFollowUpHitsTheCache) {
  host.enterSongAutoFit(QStringLiteral("s1"));
  drainEvents();
  // The first layout needs no quiet time: the run is scheduled straight away, but no probe is
  // built inside this call.
  host.scheduleAutoFit({1279.6, 800.4});
  EXPECT_EQ(host.runState(), ChartAutoFitHost::RunState::scheduled);
  EXPECT_EQ(screen.probesBuilt, 0);
  settle();
  EXPECT_EQ(host.textFit().autoSize(), 32);
  // With a limit of 32 the search takes 26 (fits), 34 (too large), 30 (fits) and 32 (fits).
  EXPECT_EQ(screen.chart.sizes, (std::vector<qreal>{26, 34, 30, 32}));
  // The key holds the rounded viewport, and the host adds the notation to the screen's own
  // fingerprint.
  EXPECT_EQ(host.textFit().autoCache().value(QStringLiteral("s1|1280|800|fp|standard|above")), 32);
  EXPECT_EQ(screen.probesBuilt, 2);  // the follow-up run found the cached size
  EXPECT_FALSE(host.autoFitDue());
  EXPECT_EQ(host.probe(), nullptr);
}

TEST_F(AutoFitHostTest, SizeChangesRunOnly200msAfterTheLastOne) {
  host.enterSongAutoFit(QStringLiteral("s1"));
  host.scheduleAutoFit({1280, 800});
  settle();
  const int built = screen.probesBuilt;
  host.scheduleAutoFit({1200, 800});
  timers.advance(150ms);
  host.scheduleAutoFit({1100, 800});
  // By now 300 ms have passed since the first change but only 150 ms since the second, so nothing
  // may run yet. Another 50 ms complete the quiet time, and the width of 1100 is the one searched.
  timers.advance(150ms);
  drainEvents();
  EXPECT_EQ(screen.probesBuilt, built);
  EXPECT_EQ(host.runState(), ChartAutoFitHost::RunState::idle);
  timers.advance(50ms);
  EXPECT_EQ(host.runState(), ChartAutoFitHost::RunState::scheduled);
  settle();
  EXPECT_GT(screen.probesBuilt, built);
  EXPECT_TRUE(host.textFit().autoCache().contains(QStringLiteral("s1|1100|800|fp|standard|above")));
}

TEST_F(AutoFitHostTest, PositionFingerprintOrNotationForceANewSearchAtTheSameSize) {
  host.enterSongAutoFit(QStringLiteral("s1"));
  host.scheduleAutoFit({1280, 800});
  settle();
  const auto changes = std::vector<std::function<void()>>{
      [&] { runTask(position.setPosition(ChordPosition::inline_)); },
      [&] { screen.fingerprint = QStringLiteral("fp2"); },
      [&] { runTask(notation.setNotation(ChordNotation::german)); },
  };
  // The changes add up: the last search runs with all three in force, as the key checked at the
  // end shows.
  for (const auto& change : changes) {
    screen.chart.sizes.clear();
    change();
    host.scheduleAutoFit({1280, 800});
    settle();
    // A full search needs four probes at this limit, whereas a cache hit would leave the list
    // empty.
    EXPECT_EQ(screen.chart.sizes.size(), 4u);
  }
  EXPECT_TRUE(host.textFit().autoCache().contains(QStringLiteral("s1|1280|800|fp2|german|inline")));
}

TEST_F(AutoFitHostTest, NoRunWhileSuspendedOrHandSet) {
  host.enterSongAutoFit(QStringLiteral("s1"));
  screen.suspended = true;
  // A suspended screen does not even get a run scheduled, but the run remains due so that it can
  // be caught up later.
  host.scheduleAutoFit({1280, 800});
  drainEvents();
  EXPECT_EQ(host.runState(), ChartAutoFitHost::RunState::idle);
  EXPECT_TRUE(host.autoFitDue());
  EXPECT_EQ(screen.probesBuilt, 0);

  screen.suspended = false;
  host.textFit().setManual(20);
  host.scheduleAutoFit({1280, 800});
  EXPECT_EQ(host.runState(), ChartAutoFitHost::RunState::scheduled);
  settle();
  EXPECT_EQ(screen.probesBuilt, 0);  // scheduled, then back to idle without a run

  // Going back to automatic brings about a run by itself, with no new layout call from the test.
  host.resetChartTextToAuto();
  settle();
  EXPECT_GT(screen.probesBuilt, 0);
  EXPECT_EQ(host.textFit().size(), 32);
}

TEST_F(AutoFitHostTest, AMissingProbeEndsTheSearchAndLeavesARunDue) {
  host.enterSongAutoFit(QStringLiteral("s1"));
  screen.noProbe = true;
  host.scheduleAutoFit({1280, 800});
  settle();
  // Without a probe the size remains at the default of 28, and nothing is cached that would stop a
  // later attempt.
  EXPECT_EQ(host.textFit().autoSize(), 28);
  EXPECT_TRUE(host.textFit().autoCache().isEmpty());
  EXPECT_TRUE(host.autoFitDue());
  EXPECT_EQ(screen.probesBuilt, 1);

  screen.noProbe = false;
  host.scheduleAutoFit({1280, 800});  // the next layout takes the due run
  settle();
  EXPECT_EQ(host.textFit().autoSize(), 32);
}

TEST_F(AutoFitHostTest, ChartTextChangeForgetsTheCacheAndDisposeStopsEverything) {
  host.enterSongAutoFit(QStringLiteral("s1"));
  host.scheduleAutoFit({1280, 800});
  settle();
  // The viewport does not change, so a kept cache entry would bring back 32. Arriving at 20 proves
  // that the search ran again.
  screen.chart.limit = 20;
  host.chartBodyChangedAutoFit();
  settle();
  EXPECT_EQ(host.textFit().autoSize(), 20);

  // A new size leaves a run waiting for its quiet time. Disposing must cancel it, so that a full
  // second on the timers starts nothing.
  host.scheduleAutoFit({1000, 800});
  host.disposeChartAutoFit();
  timers.advance(1s);
  drainEvents();
  EXPECT_EQ(host.runState(), ChartAutoFitHost::RunState::idle);
}

// The stored size round-trips under exactly the song's key, whatever the
// id holds, through the real settings table.
class TextFitDatabaseTest : public LibraryDatabaseTest {};

TEST_F(TextFitDatabaseTest, SongIdWithQuotesAndWildcardsKeepsItsOwnKey) {
  auto settings = std::make_shared<DriftSettingsRepository>(db());
  runTask(settings->set(QStringLiteral("performance_manual_size_x"), QStringLiteral("18")));
  // This key and the one before are neighbours that a loosely matched or badly quoted id could
  // hit. Their values of 18 and 22 must be neither read nor overwritten.
  runTask(settings->set(QStringLiteral("performance_manual_size_xa%_b\""), QStringLiteral("22")));
  FakeTimers timers;
  const QString id = QStringLiteral("x'%_\"");
  {
    ChartTextFitController fit(settings, timers);
    runTask(fit.loadFor(id));
    EXPECT_EQ(fit.manualSize(), std::nullopt);
    fit.setManual(36);
    timers.advance(200ms);
    drainEvents();
    // After the quiet time the write still has to finish in the database, so the test waits until
    // the row is there before the controller goes out of scope.
    pumpUntil([&] { return storedSetting(chartManualSizeSettingKey(id)).has_value(); });
  }
  EXPECT_EQ(storedSetting(chartManualSizeSettingKey(id)), QStringLiteral("36"));
  EXPECT_EQ(storedSetting(QStringLiteral("performance_manual_size_x")), QStringLiteral("18"));
  EXPECT_EQ(storedSetting(QStringLiteral("performance_manual_size_xa%_b\"")), QStringLiteral("22"));
  // A second controller starts without any state from the first, so the 36 can only come from the
  // table.
  ChartTextFitController again(settings, timers);
  runTask(again.loadFor(id));
  EXPECT_EQ(again.manualSize(), 36);
}

}  // namespace
}  // namespace qv::test
