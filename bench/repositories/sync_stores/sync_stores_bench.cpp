// The song sync store's paths of a band sync sweep, over the library
// database with its real schema and songs of about 3,000-character charts:
//   applyMergedBatch of 64 merged writes over stored songs, each checked
//   against the fields the merge read, in one transaction (aim: 50 ms);
//   dirtyIds of a band with 4,000 pending songs (aim: 20 ms).
#include "db/app_database.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "records/song_fields.h"
#include "repositories/song_sync_store.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <QHash>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace {

using qv::bench::run;

const QString kBand = QStringLiteral("b1");

// The library database in a fresh data directory, with one cloud band.
struct Fixture {
  Fixture() {
    qv::resetDataDirectoryForTesting();
    const QString path = dir.path();
    qv::dataDirectoryProviders().environmentProvider = [path] {
      return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), path}};
    };
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    run(db->customStatement(QStringLiteral("INSERT INTO bands (id, name, band_code, created_at, updated_at, "
                                           "updated_by) VALUES (?, 'Band', 'C0DE42', 0, 0, 'u')"),
                            {kBand}, {QStringLiteral("bands")}));
  }
  ~Fixture() { run(db->close()); }

  QTemporaryDir dir;
  std::unique_ptr<qv::AppDatabase> db;
};

// A chart of about 3,000 characters.
QString chart(const QString& verse) {
  QString body = QStringLiteral("{title: A song}\n{key: G}\n");
  while (body.size() < 3000) body += verse;
  return body;
}

qv::ValueMap songFields(int n, const QString& verse) {
  return qv::songToFields(qv::Song{.title = QStringLiteral("Song %1").arg(n),
                                   .artist = QStringLiteral("Artist"),
                                   .tags = {QStringLiteral("rock")},
                                   .chordproBody = chart(verse),
                                   .updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + n, Qt::UTC),
                                   .updatedBy = QStringLiteral("u1")});
}

// The writes of 64 songs to `verse`, each expecting what the store shows now.
QList<qv::MergedWrite> mergedWrites(const qv::DriftSongSyncStore& store, const QString& verse) {
  QList<qv::MergedWrite> writes;
  for (int n = 0; n < 64; ++n) {
    const QString id = QStringLiteral("song-%1").arg(n);
    const std::optional<qv::SongSyncState> state = run(store.stateOf(id));
    writes.push_back(qv::MergedWrite{.id = id,
                                     .fields = songFields(n, verse),
                                     .base = songFields(n, verse),
                                     .expectedLocal = state ? std::optional(state->fields) : std::nullopt});
  }
  return writes;
}

void applyAll(const qv::DriftSongSyncStore& store, const QList<qv::MergedWrite>& writes) {
  if (!run(store.applyMergedBatch(kBand, writes)).isEmpty()) {
    qv::bench::failRun(QStringLiteral("merged writes were refused"));
  }
}

void BM_ApplyMergedBatchOf64Songs(benchmark::State& state) {
  Fixture f;
  const qv::DriftSongSyncStore store(*f.db);
  const QString verses[] = {QStringLiteral("[G]Amazing [D]grace, how [Em]sweet the [C]sound\n"),
                            QStringLiteral("[C]That saved a [G]wretch like [D]me\n")};
  applyAll(store, mergedWrites(store, verses[0]));
  const QList<qv::MergedWrite> toSecond = mergedWrites(store, verses[1]);
  applyAll(store, toSecond);
  const QList<qv::MergedWrite> toFirst = mergedWrites(store, verses[0]);
  applyAll(store, toFirst);

  bool second = true;
  for (auto _ : state) {
    applyAll(store, second ? toSecond : toFirst);
    second = !second;
  }
}
QV_BENCHMARK(BM_ApplyMergedBatchOf64Songs)->Unit(benchmark::kMillisecond);

void BM_DirtyIdsOf4000PendingSongs(benchmark::State& state) {
  Fixture f;
  run(f.db->customStatement(
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                     "INSERT INTO songs (id, band_id, title, artist, chordpro_body, updated_at, updated_by, "
                     "pending_sync) SELECT 'song-' || i, ?, 'Song ' || i, '', ?, i, 'u', 1 FROM n"),
      {kBand, chart(QStringLiteral("[G]Amazing [D]grace, how [Em]sweet the [C]sound\n"))}, {QStringLiteral("songs")}));
  const qv::DriftSongSyncStore store(*f.db);
  for (auto _ : state) {
    if (run(store.dirtyIds(kBand)).size() != 4000) qv::bench::failRun(QStringLiteral("not 4,000 dirty ids"));
  }
}
QV_BENCHMARK(BM_DirtyIdsOf4000PendingSongs)->Unit(benchmark::kMillisecond);

}  // namespace
