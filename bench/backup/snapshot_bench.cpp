// Library snapshots on disk, over a library of 4,000 songs with charts of
// about 3,000 characters, 400 setlists, artwork on every song and 300 PDF
// charts of 1 MB:
//   backupTo (aim 1.5 s; 300 ms without the PDFs);
//   restoreFrom of that snapshot (aim 1 s), over the same files and over
//   files that all differ;
//   backupCloudScopeTo and gzip at level 6 (aim 500 ms).
// For each, max_ui_step_ms is the longest gap between turns of a 1 ms
// ticker on the UI thread (aim under 16 ms), and peak_rss_growth_mb the
// growth of the peak resident size over the run (aim under the largest
// file plus 16 MB).
#include "backup/gzip_files.h"
#include "backup/library_snapshot_service.h"
#include "core/worker_run.h"
#include "db/app_database.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "support/bench_runner.h"
#include "support/resident_memory.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace {

using qv::bench::resetPeak;
using qv::bench::run;
using qv::bench::statusKb;

constexpr int kSongs = 4000;
constexpr int kSetlists = 400;
constexpr qint64 kPdfBytes = 1024 * 1024;

QCoro::Task<> exec(qv::AppDatabase& db, QString sql, qv::SqlArgs args = qv::SqlArgs()) {
  auto running = db.customStatement(std::move(sql), std::move(args));
  co_await std::move(running);
}

QString chart() {
  QString body = QStringLiteral("{title: A song}\n{key: G}\n");
  while (body.size() < 3000) body += QStringLiteral("[G]Amazing [D]grace, how [Em]sweet the [C]sound\n");
  return body;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(path.section(u'/', 0, -2));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qv::bench::failRun(QStringLiteral("cannot write ") + path);
  file.write(bytes);
}

// The library in a fresh data directory.
struct Library {
  explicit Library(int pdfs) {
    qv::resetDataDirectoryForTesting();
    const QString path = dir.path() + QStringLiteral("/data");
    qv::dataDirectoryProviders().environmentProvider = [path] {
      return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), path}};
    };
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    snapshots = std::make_unique<qv::LibrarySnapshotService>(*db);
    run(exec(*db, QStringLiteral("INSERT INTO bands (id, name, band_code, created_at, updated_at, updated_by) VALUES "
                                 "('b1', 'Band', 'C0DE42', 0, 0, 'u'), ('b2', 'Local', 'LOCAL1', 0, 0, 'u')")));
    run(exec(*db,
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO songs (id, band_id, title, artist, chordpro_body, updated_at, updated_by, "
                            "deleted) SELECT 'song-' || i, CASE WHEN i % 2 THEN 'b1' ELSE 'b2' END, 'Song ' || i, "
                            "'Artist', ?, 0, 'u', 0 FROM n"),
             {qint64(kSongs), chart()}));
    run(exec(*db,
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO setlists (id, band_id, name, updated_at, updated_by, deleted) "
                            "SELECT 'set-' || i, 'b1', 'Set ' || i, 0, 'u', 0 FROM n"),
             {qint64(kSetlists)}));
    const QString data = run(qv::AppDatabase::dataDirectory());
    const QByteArray art(6 * 1024, 'j');
    for (int i = 1; i <= kSongs; ++i) writeFile(data + QStringLiteral("/song_art/song-%1.jpg").arg(i), art);
    run(exec(*db,
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO song_art (song_id, file_name, byte_size, updated_at, synced_art_rev, "
                            "pending_removal) SELECT 'song-' || i, 'a.jpg', 6144, 0, 1, 0 FROM n"),
             {qint64(kSongs)}));
    const QByteArray pdf(kPdfBytes, 'p');
    for (int i = 1; i <= pdfs; ++i) writeFile(data + QStringLiteral("/pdf_charts/song-%1.pdf").arg(i), pdf);
    if (pdfs > 0)
      run(exec(*db,
               QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO pdf_charts (song_id, file_name, byte_size, updated_at) "
                              "SELECT 'song-' || i, 'c.pdf', ?, 0 FROM n"),
               {qint64(pdfs), kPdfBytes}));
  }
  ~Library() {
    snapshots.reset();
    run(db->close());
  }
  QString file(const QString& name) const { return dir.path() + u'/' + name; }
  // Changes the first byte of every PDF chart and artwork file in place.
  void changeFiles() const {
    for (const QString& folder : {QStringLiteral("/data/pdf_charts"), QStringLiteral("/data/song_art")}) {
      QDir files(dir.path() + folder);
      for (const QString& name : files.entryList(QDir::Files)) {
        QFile file(files.filePath(name));
        if (!file.open(QIODevice::ReadWrite) || file.write("x", 1) != 1)
          qv::bench::failRun(QStringLiteral("cannot change ") + name);
      }
    }
  }
  void dropSafetyCopies() const {
    QDir data(dir.path() + QStringLiteral("/data"));
    for (const QString& name : data.entryList({QStringLiteral("quorvella-pre-restore-*")})) data.remove(name);
  }

  QTemporaryDir dir;
  std::unique_ptr<qv::AppDatabase> db;
  std::unique_ptr<qv::LibrarySnapshotService> snapshots;
};

// The longest gap between turns of a 1 ms ticker on the UI thread.
class StallWatch {
 public:
  StallWatch() {
    since_.start();
    ticker_.setInterval(1);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, since_.nsecsElapsed());
      since_.restart();
    });
    ticker_.start();
  }
  double longestMs() const { return double(longest_) / 1e6; }

 private:
  QTimer ticker_;
  QElapsedTimer since_;
  qint64 longest_ = 0;
};

void report(benchmark::State& state, const StallWatch& stalls, qint64 rssBeforeKb) {
  state.counters["max_ui_step_ms"] = stalls.longestMs();
  state.counters["peak_rss_growth_mb"] = double(statusKb("VmHWM") - rssBeforeKb) / 1024.0;
}

void BM_BackupTo(benchmark::State& state) {
  Library library(int(state.range(0)));
  const QString target = library.file(QStringLiteral("backup.sqlite"));
  resetPeak();
  const qint64 before = statusKb("VmRSS");
  StallWatch stalls;
  for (auto _ : state) run(library.snapshots->backupTo(target));
  report(state, stalls, before);
}
QV_BENCHMARK(BM_BackupTo)->Arg(300)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Argument 1: every file differs from the snapshot's (so each is replaced);
// 0: the files are the snapshot's.
void BM_RestoreFrom(benchmark::State& state) {
  const bool changed = state.range(0) == 1;
  Library library(300);
  const QString snapshot = library.file(QStringLiteral("backup.sqlite"));
  run(library.snapshots->backupTo(snapshot));
  if (changed) library.changeFiles();
  resetPeak();
  const qint64 before = statusKb("VmRSS");
  double longest = 0;
  for (auto _ : state) {
    {
      StallWatch stalls;
      run(library.snapshots->restoreFrom(snapshot));
      longest = std::max(longest, stalls.longestMs());
    }
    // The bench's own clean-up, on the UI thread, is not the restore's.
    state.PauseTiming();
    library.dropSafetyCopies();
    if (changed) library.changeFiles();
    state.ResumeTiming();
  }
  state.counters["max_ui_step_ms"] = longest;
  state.counters["peak_rss_growth_mb"] = double(statusKb("VmHWM") - before) / 1024.0;
}
QV_BENCHMARK(BM_RestoreFrom)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

QCoro::Task<> cloudScopeWithGzip(qv::LibrarySnapshotService& snapshots, QString path) {
  auto writing = snapshots.backupCloudScopeTo(path);
  co_await std::move(writing);
  auto compressing = qv::runOnWorker([path] { qv::gzipFile(path, path + QStringLiteral(".gz"), 6); });
  co_await std::move(compressing);
}

void BM_CloudScopeWithGzip(benchmark::State& state) {
  Library library(300);
  const QString target = library.file(QStringLiteral("cloud.sqlite"));
  resetPeak();
  const qint64 before = statusKb("VmRSS");
  StallWatch stalls;
  for (auto _ : state) run(cloudScopeWithGzip(*library.snapshots, target));
  state.counters["gzip_kb"] = double(QFile(target + QStringLiteral(".gz")).size()) / 1024.0;
  report(state, stalls, before);
}
QV_BENCHMARK(BM_CloudScopeWithGzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
