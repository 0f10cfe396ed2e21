// The sync engine's push, over the library database and the cloud side in
// memory:
//   one sweep over 4,000 dirty songs, from the engine's start to its four
//   groups started (aim: 20 ms, longest loop stall 16 ms);
//   4,000 dirty songs drained, counting commits and read-backs (aim: 16 and
//   16, 2 s);
//   500 edited songs pushed in two groups of 250 (aim: 300 ms, stall 16 ms);
//   payloads and sizes of 313 songs with 3,000-character charts (aim: 5 ms).
#include "core/background_task.h"
#include "fakes/in_memory_remote_stores.h"
#include "records/local_identity.h"
#include "records/song_fields.h"
#include "repositories/settings_repository.h"
#include "repositories/song_sync_store.h"
#include "support/bench_runner.h"
#include "sync/merge.h"
#include "sync/sync_bench_library.h"
#include "sync/sync_engine.h"
#include "sync/sync_status_controller.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

namespace {

using qv::Value;
using qv::ValueMap;
using qv::bench::run;
using qv::test::InMemoryRemoteStore;
using qv::test::RemoteOperation;

// The same n gives the same text each time, so a song built again for the server equals the base
// in the library.
QString pushBenchChart(int n) {
  QString body = QStringLiteral("{title: Song %1}\n{key: G}\n").arg(n);
  int line = 0;
  while (body.size() < 3000) body += QStringLiteral("[G]Line %1 of song %2 [D]goes [C]on\n").arg(++line).arg(n);
  return body;
}

ValueMap pushBenchSong(int n) {
  return qv::songToFields(qv::Song{.title = QStringLiteral("Song %1").arg(n),
                                   .artist = QStringLiteral("Artist"),
                                   .chordproBody = pushBenchChart(n),
                                   .updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
                                   .updatedBy = QStringLiteral("u2")});
}

// `count` songs of band "b1", pending; with a base (edits) or without (creates).
void storePending(qv::bench::SyncBenchLibrary& library, int count, bool edits) {
  QList<qv::MergedWrite> writes;
  for (int n = 0; n < count; ++n) {
    const ValueMap base = pushBenchSong(n);
    ValueMap local = base;
    if (edits) local.set(QStringLiteral("title"), Value(QStringLiteral("Edited %1").arg(n)));
    // A base is given in both cases; for creates it is removed again below.
    writes.push_back(qv::MergedWrite{.id = QStringLiteral("song-%1").arg(n),
                                     .fields = local,
                                     .base = base,
                                     .pendingSync = true,
                                     .expectedLocal = {}});
  }
  run(library.repositories->songSync().applyMergedBatch(QStringLiteral("b1"), writes));
  // A create is a pending row without a base. The update has no condition because the fresh
  // library holds no songs but these.
  if (!edits) {
    run(library.db->customStatement(QStringLiteral("UPDATE songs SET sync_base_json = NULL"), {},
                                    {QStringLiteral("songs")}));
  }
}

// The caller keeps the library alive for as long as the engine: the row store works on its
// database, and the settings pointer has no ownership. Only the sweep passes a push of its own;
// drain leaves it empty and counts the calls that reach the remote.
qv::SyncEngineStores pushBenchStores(qv::bench::SyncBenchLibrary& library, std::shared_ptr<InMemoryRemoteStore> remote,
                                     std::shared_ptr<qv::SyncStatusController> status,
                                     std::function<QCoro::Task<>(QStringList)> push = {}) {
  return qv::SyncEngineStores{.remote = std::move(remote),
                              .store = qv::syncRowsOf(library.repositories->songSync()),
                              .settings = std::shared_ptr<const qv::SettingsRepository>(
                                  std::shared_ptr<void>(), &library.repositories->settings()),
                              .status = std::move(status),
                              .timers = nullptr,
                              .monotonic = {},
                              .sweep = {},
                              .push = std::move(push),
                              .writeIds = {}};
}

// The longest gap between two ticks of a 1 ms timer while it runs.
struct StallProbe {
  // The clock starts before the timer, so the first tick already measures a valid gap. The
  // callback holds this, and the connection ends with the timer, which is a member. QTimer cannot
  // be copied, so the probe cannot be either and the pointer stays valid.
  StallProbe() {
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [this] { longest = std::max(longest, sinceTick.restart()); });
    sinceTick.start();
    timer.start();
  }
  QTimer timer;
  QElapsedTimer sinceTick;
  // In whole milliseconds, as restart returns them.
  qint64 longest = 0;
};

// The counter is a parameter, so the coroutine frame holds its own share of it. A lambda that was
// itself the coroutine would reach its captures through the closure object, which may be gone
// after a suspension. The co_await makes this function a coroutine.
QCoro::Task<> countPush(std::shared_ptr<int> started) {
  ++*started;
  co_await qv::completedTask();
}

void BM_SweepOf4000DirtySongs(benchmark::State& state) {
  qv::LocalIdentity::instance().setUid(QStringLiteral("u1"));
  qint64 longestStall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    qv::bench::SyncBenchLibrary library;
    // Rows with a base, each with a changed title. They stay dirty, as the replaced push sends
    // nothing.
    storePending(library, 4000, true);
    auto started = std::make_shared<int>(0);
    auto remote = std::make_shared<InMemoryRemoteStore>(QStringLiteral("songs"));
    // Pushes that only count: the sweep is what is measured.
    qv::SyncEngine engine(qv::bench::songEngineConfig(),
                          pushBenchStores(library, remote, std::make_shared<qv::SyncStatusController>(),
                                          [started](QStringList) { return countPush(started); }));
    state.ResumeTiming();
    QElapsedTimer wall;
    wall.start();
    // Made before the engine starts, so work done inside start counts towards the stall.
    StallProbe probe;
    engine.start();
    // At least four, not exactly four: several pushes can start before the condition is looked at
    // again.
    qv::bench::turnLoopUntil([&] { return *started >= 4; });
    state.SetIterationTime(static_cast<double>(wall.nsecsElapsed()) / 1e9);
    longestStall = std::max(longestStall, probe.longest);
    state.PauseTiming();
    // Stopped while the library and the remote still exist, and after the time has been taken.
    engine.stop();
    state.ResumeTiming();
  }
  state.counters["longest_stall_ms"] = static_cast<double>(longestStall);
}
QV_BENCHMARK(BM_SweepOf4000DirtySongs)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Pushes the pending songs until none is left; reports the wall time.
void drain(benchmark::State& state, int songs, bool edits) {
  // The songs carry "u2" as their last editor, while the pushing user is "u1".
  qv::LocalIdentity::instance().setUid(QStringLiteral("u1"));
  qint64 longestStall = 0;
  // Overwritten on each iteration and not added up. The remote store is new each time, so the
  // counters show the calls of the last drain.
  int commits = 0;
  int readBacks = 0;
  for (auto _ : state) {
    qv::bench::SyncBenchLibrary library;
    storePending(library, songs, edits);
    auto remote = std::make_shared<InMemoryRemoteStore>(QStringLiteral("songs"));
    // Edits build on documents the server holds.
    if (edits) {
      // The server gets exactly the base of each row, so the title edit is the one difference and
      // no other device's change gets in the way. For creates the remote starts empty.
      for (int n = 0; n < songs; ++n) {
        remote->writeAsAnotherDevice(QStringLiteral("b1"), QStringLiteral("song-%1").arg(n), pushBenchSong(n));
      }
    }
    // Starts at the full count and not at 0, or the wait below would end before the first report
    // of the watch.
    qint64 pending = songs;
    qv::Subscription dirty =
        library.repositories->songSync().watchDirtyCount(QStringLiteral("b1")).listen([&](const qint64& count) {
          pending = count;
        });
    qv::SyncEngine engine(qv::bench::songEngineConfig(),
                          pushBenchStores(library, remote, std::make_shared<qv::SyncStatusController>()));
    QElapsedTimer wall;
    wall.start();
    StallProbe probe;
    engine.start();
    // The count comes from the library and not from the remote, so the time runs until the rows
    // are no longer dirty there, past the commits themselves.
    qv::bench::turnLoopUntil([&] { return pending == 0; });
    state.SetIterationTime(static_cast<double>(wall.nsecsElapsed()) / 1e9);
    longestStall = std::max(longestStall, probe.longest);
    // With groups of 250, 4,000 songs make 16 batches and 500 songs make 2.
    commits = remote->calls(RemoteOperation::Batch);
    readBacks = remote->calls(RemoteOperation::GroupReadBack);
    engine.stop();
    // The listener writes to pending by reference, so it is cancelled before that variable goes
    // out of scope.
    dirty.cancel();
  }
  state.counters["longest_stall_ms"] = static_cast<double>(longestStall);
  state.counters["commits"] = commits;
  state.counters["read_backs"] = readBacks;
}

void BM_DrainOf4000DirtySongs(benchmark::State& state) { drain(state, 4000, false); }
QV_BENCHMARK(BM_DrainOf4000DirtySongs)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_PushOf500Edits(benchmark::State& state) { drain(state, 500, true); }
QV_BENCHMARK(BM_PushOf500Edits)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PayloadsOf313Songs(benchmark::State& state) {
  qv::bench::SyncBenchLibrary library;
  auto remote = std::make_shared<InMemoryRemoteStore>(QStringLiteral("songs"));
  // This engine is never started. It is there because changedFields is called on it, and the rows
  // are handed over directly without being stored in the library.
  qv::SyncEngine engine(qv::bench::songEngineConfig(),
                        pushBenchStores(library, remote, std::make_shared<qv::SyncStatusController>()));
  QList<qv::SyncRow> rows;
  for (int n = 0; n < 313; ++n) {
    const ValueMap base = pushBenchSong(n);
    ValueMap local = base;
    // The added line makes the chart the changed field, so each payload has to carry a text of
    // more than 3,000 characters.
    local.set(QStringLiteral("chordproBody"), Value(pushBenchChart(n) + QStringLiteral("[Am]One more line\n")));
    rows.push_back(
        qv::SyncRow{.id = QStringLiteral("song-%1").arg(n), .fields = local, .base = base, .pendingSync = true});
  }
  for (auto _ : state) {
    // Summing the sizes uses the result of each call, so none of the work can be optimized away.
    qint64 total = 0;
    for (const qv::SyncRow& row : rows) total += qv::SyncEngine::payloadSize(engine.changedFields(row));
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_PayloadsOf313Songs)->Unit(benchmark::kMillisecond);

}  // namespace
