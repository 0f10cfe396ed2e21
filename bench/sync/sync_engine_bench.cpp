// The sync engine's pull:
//   a 4,000-song full set (24 fields, 3,000-character charts, every song
//   changed on the server, 10 % with pending local edits) from a remote
//   store in memory into the library database's song sync store: from the
//   batch's arrival to its one batch write committed (aim: 1 s), with the
//   longest stall of the event loop seen by a 1 ms probe timer (aim: 16 ms);
//   the status fold over three engines and the launch guard, 1,000 reports
//   (aim: 1 µs a report).
#include "core/background_task.h"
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
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <memory>

namespace {

using qv::Value;
using qv::ValueMap;
using qv::bench::run;

constexpr int kEngineBenchSongs = 4000;

// One band's songs on a server held in memory: each watch gets the whole
// set as its first batch, queued, and reports itself online.
class FullSetRemote final : public qv::RemoteEntityStore {
 public:
  explicit FullSetRemote(QList<ValueMap> documents) : documents_(std::move(documents)) {}

  QString storeName() const override { return QStringLiteral("FullSetRemote"); }
  // Ignores the band id and sends the full set to each listener. Delivery is posted to the event
  // loop, so the batch arrives after the listen call has returned. With context_ as the receiver,
  // Qt drops a pending delivery if this object is destroyed first.
  qv::Stream<QList<ValueMap>> watchAll(QString) override {
    return qv::Stream<QList<ValueMap>>([this](qv::Sink<QList<ValueMap>> sink) -> std::function<void()> {
      QMetaObject::invokeMethod(
          &context_,
          [this, sink] {
            // Started right before the batch is handed over, so waiting in the event queue is not
            // counted.
            arrival.start();
            sink.add(documents_);
          },
          Qt::QueuedConnection);
      return {};
    });
  }
  qv::Stream<qv::SnapshotConnectivity> watchConnectivity(QString) override {
    return qv::Stream<qv::SnapshotConnectivity>::just(qv::SnapshotConnectivity{});
  }
  // The benchmark replaces the engine's push with one that does nothing, so no write should arrive
  // here. The four write methods throw, so that one which does is not taken for a success.
  QCoro::Task<> pushFields(QString, QString, qv::RemoteFieldMap) override { throw qv::StateError(unused()); }
  QCoro::Task<> pushFieldsBatch(QString, qv::OrderedMap<QString, qv::RemoteFieldMap>) override {
    throw qv::StateError(unused());
  }
  QCoro::Task<std::optional<ValueMap>> confirmWrite(QString, QString, qv::RemoteFieldTest) override {
    throw qv::StateError(unused());
  }
  QCoro::Task<qv::OrderedMap<QString, ValueMap>> confirmWrites(QString, QStringList, QString) override {
    throw qv::StateError(unused());
  }

  // Public because the benchmark's commit callback reads it to get the time since the batch
  // arrived.
  QElapsedTimer arrival;

 private:
  static QString unused() { return QStringLiteral("the pull benchmark pushes nothing"); }

  QList<ValueMap> documents_;
  QObject context_;
};

QString engineBenchChart(int n) {
  QString body = QStringLiteral("{title: Song %1}\n{key: G}\n{tempo: 100}\n").arg(n);
  int line = 0;
  while (body.size() < 3000)
    body += QStringLiteral("[G]Line %1 of song %2 [D]goes [Em]on and [C]on\n").arg(++line).arg(n);
  return body;
}

// The result depends on the arguments alone. Calls for the same n give equal titles and charts, so
// the base and the server's document differ just in artist and update time.
ValueMap engineBenchSong(int n, const QString& artist, qint64 updateTime) {
  ValueMap fields = qv::songToFields(qv::Song{.title = QStringLiteral("Song %1").arg(n),
                                              .artist = artist,
                                              .tags = {QStringLiteral("rock"), QStringLiteral("live")},
                                              .chordproBody = engineBenchChart(n),
                                              .updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
                                              .updatedBy = QStringLiteral("u2")});
  fields.set(QStringLiteral("__updateTime"), Value(updateTime));
  return fields;
}

QString engineBenchId(int n) { return QStringLiteral("song-%1").arg(n); }

void BM_PullOf4000SongFullSet(benchmark::State& state) {
  // The songs are marked as updated by "u2", so to this user they are another's changes.
  qv::LocalIdentity::instance().setUid(QStringLiteral("u1"));
  qint64 longestStall = 0;
  for (auto _ : state) {
    // Each iteration pulls into its own library, since the previous pull has already merged the
    // server's changes into the last one.
    qv::bench::SyncBenchLibrary library;
    // The library as the last sync left it; one song in ten edited here since.
    QList<qv::MergedWrite> synced;
    QList<ValueMap> server;
    for (int n = 0; n < kEngineBenchSongs; ++n) {
      // The base has "Artist" at update time 1000 and the server's document "New artist" at 2000,
      // so each of the 4,000 songs has a server change to merge.
      const ValueMap base = engineBenchSong(n, QStringLiteral("Artist"), 1000);
      ValueMap local = base;
      // The update time stays in the base and is left out of the local fields.
      local.remove(QStringLiteral("__updateTime"));
      // Songs 0, 10, 20 and so on, 400 in all, get a local title. The server changed the artist,
      // so the two edits touch different fields.
      if (n % 10 == 0) local.set(QStringLiteral("title"), Value(QStringLiteral("Edited %1").arg(n)));
      synced.push_back(qv::MergedWrite{
          .id = engineBenchId(n), .fields = local, .base = base, .pendingSync = n % 10 == 0, .expectedLocal = {}});
      ValueMap doc = engineBenchSong(n, QStringLiteral("New artist"), 2000);
      // The batch is a plain list of maps, so each document has to carry its own id; it matches
      // the id of the stored row.
      doc.set(QStringLiteral("id"), Value(engineBenchId(n)));
      server.push_back(doc);
    }
    // Written through the store itself and not through the watching wrapper, so seeding does not
    // trigger the commit callback.
    run(library.repositories->songSync().applyMergedBatch(QStringLiteral("b1"), synced));

    auto remote = std::make_shared<FullSetRemote>(server);
    auto status = std::make_shared<qv::SyncStatusController>();
    bool applied = false;
    qint64 appliedAfter = 0;
    // The commit callback refers to applied, appliedAfter and remote, and the settings pointer
    // does not own its target. All of these are declared before the engine and so outlive it.
    qv::SyncEngineStores stores{
        .remote = remote,
        .store = std::make_unique<qv::bench::WriteWatchingRows>(qv::syncRowsOf(library.repositories->songSync()),
                                                                [&] {
                                                                  applied = true;
                                                                  appliedAfter = remote->arrival.nsecsElapsed();
                                                                }),
        .settings =
            std::shared_ptr<const qv::SettingsRepository>(std::shared_ptr<void>(), &library.repositories->settings()),
        .status = status,
        .timers = nullptr,
        .monotonic = {},
        .sweep = {},
        // The pending rows stay pending: the pull is what is measured.
        .push = [](QStringList) { return qv::completedTask(); },
        .writeIds = {}};
    qv::SyncEngine engine(qv::bench::songEngineConfig(), std::move(stores));

    // The probe: the longest gap between two ticks of a 1 ms timer.
    QElapsedTimer sinceTick;
    qint64 stall = 0;
    QTimer probe;
    probe.setInterval(1);
    // restart returns the milliseconds since the last tick and starts over. While the loop is free
    // the gaps stay near 1; work that blocks it for 12 ms shows as a gap of about 12.
    QObject::connect(&probe, &QTimer::timeout, [&] { stall = std::max(stall, sinceTick.restart()); });
    // The engine starts before the probe, so whatever it does inside start itself is not counted
    // as a stall.
    engine.start();
    sinceTick.start();
    probe.start();
    // Ends on the commit or on an error; the check on applied below turns the second into a failed
    // run.
    qv::bench::turnLoopUntil([&] { return applied || status->phase() == qv::SyncPhase::error; });
    probe.stop();
    if (!applied) qv::bench::failRun(QStringLiteral("the full set failed: ") + status->lastError().value_or(QString()));
    const qsizetype pending = run(library.repositories->songSync().dirtyIds(QStringLiteral("b1"))).size();
    // The 400 local edits must still be pending after the pull. Another number would mean that
    // edits were dropped or pushed, or that untouched rows became dirty, and the time would
    // describe other work.
    if (pending != kEngineBenchSongs / 10) qv::bench::failRun(QStringLiteral("%1 rows pending, not 400").arg(pending));
    // Manual time covers arrival to commit; building the library and the documents stays outside
    // it.
    state.SetIterationTime(static_cast<double>(appliedAfter) / 1e9);
    longestStall = std::max(longestStall, stall);
  }
  state.counters["longest_stall_ms"] = static_cast<double>(longestStall);
}
QV_BENCHMARK(BM_PullOf4000SongFullSet)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StatusFoldOf1000Reports(benchmark::State& state) {
  // Only the addresses of these are used, as the identities of four reporters. Their values are
  // never read.
  const int engines[3] = {0, 0, 0};
  const int guard = 0;
  for (auto _ : state) {
    qv::SyncStatusController status;
    for (int i = 0; i < 1000; ++i) {
      // Every fourth report comes from the guard, which also keeps the index within the three
      // engines. Sources repeat after 4 reports and kinds after 5, so each source makes each kind
      // of report once in 20. Report 7, for example, is an error from the guard.
      const void* source = i % 4 == 3 ? static_cast<const void*>(&guard) : &engines[i % 4];
      switch (i % 5) {
        case 0: status.reportSyncing(source); break;
        case 1: status.reportSynced(source); break;
        case 2: status.reportError(QStringLiteral("Sync did not finish."), source); break;
        // Reached for i = 3, 8, 13 and so on, which alternate between odd and even, so the flag
        // alternates between false and true.
        case 3: status.reportOffline(i % 2 == 0, source); break;
        default: status.reportHealthy(source);
      }
    }
    benchmark::DoNotOptimize(status.phase());
  }
  // Counts each report as an item, so the output also gives a rate per report.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StatusFoldOf1000Reports)->Unit(benchmark::kMicrosecond);

}  // namespace
