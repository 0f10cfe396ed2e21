// The artwork sync's rounds over the library database, from the UI thread:
//   a fetch round over 4,000 songs with nothing owed (aim: 50 ms, the
//   longest UI-loop stall 16 ms);
//   100 owed downloads from the loopback storage fake answering after 50 ms
//   each, four at a time (aim: 1.5 s);
//   prepareSongArtUpload of a 6000 x 4000 JPEG on its worker (time reported,
//   UI stall aim 16 ms).
// Each reports the longest gap between two turns of the UI loop as
// "stall_ms".
#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "art/storage/storage_rest_client.h"
#include "art/sync/cloud_song_art_sync.h"
#include "art/sync/rest_revisioned_blob_transport.h"
#include "art/sync/song_art_upload.h"
#include "core/worker_run.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "fakes/fake_auth_service.h"
#include "fakes/fake_cloud_storage.h"
#include "keyboard/one_shot_timers.h"
#include "support/bench_runner.h"
#include "support/stall_probe.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorofuture.h>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace {

using qv::bench::run;

constexpr int kSongs = 4000;
const QString kBand = QStringLiteral("b1");

using qv::bench::StallProbe;

// The database, repository, store and the sync rounds over them. Syncs made by syncOver borrow raw
// pointers from here, so a Library must outlive them.
struct Library {
  Library() {
    static QTemporaryDir dir;  // the data directory is resolved once per process
    qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    // Benchmarks in one process share the data directory, so rows of an earlier one may still be
    // there. The band row is never deleted, hence the OR IGNORE on its insert.
    exec(QStringLiteral("DELETE FROM song_art"));
    exec(QStringLiteral("DELETE FROM songs"));
    exec(QStringLiteral("INSERT OR IGNORE INTO bands (id, name, band_code, created_at, updated_at, updated_by) "
                        "VALUES (?, 'Band', 'C0DE42', 0, 0, 'u')"),
         {kBand});
    repository = qv::DriftSongArtRepository::of(*db);
    store = std::make_unique<qv::SongArtStore>(repository);
  }
  ~Library() { run(db->close()); }
  // Both tables are named as written whatever the statement touches, which spares the callers from
  // passing a list.
  void exec(const QString& sql, qv::SqlArgs args = {}) {
    run(db->customStatement(sql, std::move(args), {QStringLiteral("songs"), QStringLiteral("song_art")}));
  }
  // `count` songs "s<n>" whose server revision is 5; `mirrored` of them
  // already hold it.
  void seed(int count, int mirrored) {
    // Songs get art_rev 5 and artwork rows synced_art_rev 5. With seed(4000, 4000) the two agree
    // for each song, so a round finds nothing to download.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, art_rev, synced_at) "
                        "SELECT 's' || i, ?, 'Song ' || i, '', 0, 'u', 5, 5 FROM n"),
         {qint64(count), kBand});
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO song_art (song_id, file_name, byte_size, updated_at, synced_art_rev) "
                        "SELECT 's' || i, 'a.jpg', 3, 0, 5 FROM n"),
         {qint64(mirrored)});
  }
  // The conditions for syncing are fixed to yes: user "u1" is signed in, not anonymous, and the
  // gate passes any band. One transport serves both fetching and publishing.
  std::shared_ptr<qv::CloudSongArtSync> syncOver(std::shared_ptr<qv::RevisionedBlobTransport> transport) {
    return std::make_shared<qv::CloudSongArtSync>(
        qv::SongArtSyncInputs{.currentUid = [] { return std::optional<QString>(QStringLiteral("u1")); },
                              .database = db.get(),
                              .fetching = transport,
                              .signedInNotAnonymous = [] { return true; },
                              .artwork = repository.get(),
                              .store = store.get(),
                              .bandGate = [](const QString&) { return true; },
                              .publishing = transport},
        qv::systemTimers());
  }
  std::shared_ptr<qv::AppDatabase> db;
  std::shared_ptr<qv::DriftSongArtRepository> repository;
  std::unique_ptr<qv::SongArtStore> store;
};

// Downloads through the network transport from the storage fake, signed in.
std::shared_ptr<qv::RevisionedBlobTransport> transportOver(const qv::test::FakeCloudStorage& storage) {
  // The parts are given by position. The base URL is the storage fake's, which keeps the requests
  // on this machine.
  qv::RestRevisionedBlobTransport::Parts parts{
      std::make_shared<qv::StorageRestClient>(storage.bucket(), qv::StorageRestOptions{.baseUrl = storage.baseUrl()}),
      nullptr,
      std::make_shared<qv::test::FakeAuthService>(),
      {}};
  return std::make_shared<qv::RestRevisionedBlobTransport>(std::move(parts), qv::systemTimers());
}

// Nothing is owed, so no pass changes the rows and one seeded library serves them all.
void FetchRoundWithNothingOwed(benchmark::State& state) {
  Library library;
  library.seed(kSongs, kSongs);
  qv::test::FakeCloudStorage storage;
  auto transport = transportOver(storage);
  auto sync = library.syncOver(transport);
  double stall = 0;
  for (auto _ : state) {
    StallProbe probe;
    run(sync->fetchOwed());
    stall = std::max(stall, probe.longestMs());
  }
  // The fake saw the requests of all the passes, so a single check after the loop covers them. A
  // download here would mean that the time is not that of an idle round.
  if (!storage.requests().isEmpty()) qv::bench::failRun(QStringLiteral("a round with nothing owed downloaded"));
  state.counters["stall_ms"] = stall;
  sync->dispose();
}
// CPU time is taken over the whole process, so worker threads count too, while the reported
// iteration time is wall time.
QV_BENCHMARK(FetchRoundWithNothingOwed)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void HundredOwedDownloads(benchmark::State& state) {
  Library library;
  qv::test::FakeCloudStorage storage;
  // At four at a time, a hundred answers take 25 turns of 50 ms, or 1.25 s, which leaves about 250
  // ms of the 1.5 s aim for everything else.
  storage.setLatency(std::chrono::milliseconds(50));
  auto transport = transportOver(storage);
  for (int i = 1; i <= 100; ++i) {
    // The name carries the band, the song and the revision, as in "bands/b1/art/s7-5.jpg". The 5
    // must match the art_rev that seed writes. The body is 20,000 equal bytes, not a real image.
    storage.putObject(QStringLiteral("bands/%1/art/s%2-5.jpg").arg(kBand).arg(i), QByteArray(20'000, 'j'),
                      "image/jpeg");
  }
  double stall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The pass before left its downloads recorded in the library, so the rows are cleared and
    // seeded again, off the clock, to have artwork owed once more.
    library.exec(QStringLiteral("DELETE FROM song_art"));
    library.exec(QStringLiteral("DELETE FROM songs"));
    library.seed(100, 0);
    auto sync = library.syncOver(transport);
    state.ResumeTiming();
    // Made after the seeding, so that the database work of the set-up does not count as a stall of
    // the sync.
    StallProbe probe;
    run(sync->fetchOwed());
    stall = std::max(stall, probe.longestMs());
    state.PauseTiming();
    // Disposed of while the clock is stopped and before the pointer leaves scope, so that neither
    // the time nor the next pass includes the old sync.
    sync->dispose();
    state.ResumeTiming();
  }
  state.counters["stall_ms"] = stall;
  // Shown beside the time, as the number of downloads open at once decides how far the latency
  // adds up.
  state.counters["most_open"] = storage.mostOpen();
}
QV_BENCHMARK(HundredOwedDownloads)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

// Builds the input in memory. The pixels take 6000 x 4000 x 4 bytes, 96 MB, before they are
// compressed at quality 90.
QByteArray largeJpeg() {
  QImage image(6000, 4000, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    // Format_RGB32 stores 32 bits a pixel, the size of a QRgb, which is what makes this cast fit.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Masking with 255 wraps each channel at a different pace, so neighbouring pixels differ and
    // the codec has real work. At x = 40, y = 100 the channels are 280 & 255 = 24, 300 & 255 = 44
    // and 76 * 5 & 255 = 124.
    for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x * 7) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255);
  }
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  image.save(&out, "JPEG", 90);
  return bytes;
}

void PrepareUploadOfALargeJpeg(benchmark::State& state) {
  const QByteArray input = largeJpeg();
  double stall = 0;
  qint64 size = 0;
  for (auto _ : state) {
    StallProbe probe;
    // The capture by value shares the bytes instead of copying them, and gives the worker its own
    // hold on them.
    QFuture<QByteArray> preparing = qv::runOnWorker([input] { return qv::prepareSongArtUpload(input); });
    // The loop keeps turning while the worker runs, so the probe has gaps to measure. Asking for
    // the result at once would block this thread, and the whole preparation would show as one
    // stall.
    qv::bench::turnLoopUntil([&preparing] { return preparing.isFinished(); });
    // The future has finished by now, so this does not wait. The size kept is that of the last
    // pass.
    size = preparing.result().size();
    stall = std::max(stall, probe.longestMs());
  }
  state.counters["stall_ms"] = stall;
  state.counters["input_bytes"] = double(input.size());
  state.counters["output_bytes"] = double(size);
}
QV_BENCHMARK(PrepareUploadOfALargeJpeg)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
