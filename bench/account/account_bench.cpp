// Erasing the local library after an account deletion:
//   eraseLocalLibrary of 4,000 songs, 400 setlists and 2,000 notes in
//   three bands, a tenth of each already in the trash (aim: under 2 s wall
//   time, no turn of the UI loop over 16 ms; stall_ms is the longest gap
//   between two turns while it runs).
#include "account/erase_local_library.h"
#include "db/app_database.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "records/local_identity.h"
#include "repositories/drift_repositories.h"
#include "support/bench_runner.h"
#include "support/stall_probe.h"

#include <benchmark/benchmark.h>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

namespace {

using namespace Qt::StringLiterals;
using qv::bench::run;

// These ids go to both the filling and the erase, and the position of each picks its row counts in
// the constructor.
const QStringList kBands{u"band-a"_s, u"band-b"_s, u"band-c"_s};

// A library database in a fresh data directory with the three bands filled.
struct FullLibrary {
  // The provider is set before connect so that the database opens in this object's own temporary
  // folder. It captures a copy of the path, so it holds no reference to this object.
  FullLibrary() {
    qv::resetDataDirectoryForTesting();
    const QString path = dir.path();
    qv::dataDirectoryProviders().environmentProvider = [path] {
      return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), path}};
    };
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    repos = std::make_shared<qv::DriftRepositories>(*db);
    // Each array splits its total over the bands: 1334 + 1333 + 1333 = 4,000 songs, 134 + 133 +
    // 133 = 400 setlists and 667 + 667 + 666 = 2,000 notes.
    const int songs[] = {1334, 1333, 1333};
    const int setlists[] = {134, 133, 133};
    const int notes[] = {667, 667, 666};
    for (int b = 0; b < 3; ++b) fill(kBands[b], songs[b], setlists[b], notes[b]);
  }
  // The repositories were built on a reference to the database, so they go first, and the close is
  // finished before the members are destroyed.
  ~FullLibrary() {
    repos.reset();
    run(db->close());
  }
  void exec(const QString& sql, qv::SqlArgs args, QStringList writes) {
    run(db->customStatement(sql, std::move(args), std::move(writes)));
  }
  // Every tenth row is in the trash.
  void fill(const QString& band, int songs, int setlists, int notes) {
    exec(
        u"INSERT INTO bands (id, name, band_code, created_at, updated_at, updated_by) "
        u"VALUES (?, ?, 'LOCAL1', 0, 0, 'u')"_s,
        {band, band}, {u"bands"_s});
    exec(
        u"INSERT INTO memberships (id, band_id, user_id, display_name, role, updated_at, updated_by) "
        u"VALUES (?, ?, 'u1', 'Ann', 'leader', 0, 'u1')"_s,
        {u"m-"_s + band, band}, {u"memberships"_s});
    // The recursive table counts from 1 to the first argument. Row 10 of band-a becomes song
    // "band-a-s10" with deleted = 1, while row 11 gets 0.
    exec(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        u"INSERT INTO songs (id, band_id, title, artist, chordpro_body, updated_at, updated_by, deleted) "
        u"SELECT ? || i, ?, 'Song ' || i, 'Artist', '{title: Song}\n[C]La la [G]la', 0, 'u', i % 10 = 0 FROM n"_s,
        {qint64(songs), band + u"-s"_s, band}, {u"songs"_s});
    exec(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        u"INSERT INTO setlists (id, band_id, name, updated_at, updated_by, deleted) "
        u"SELECT ? || i, ?, 'Gig ' || i, 0, 'u', i % 10 = 0 FROM n"_s,
        {qint64(setlists), band + u"-l"_s, band}, {u"setlists"_s});
    // Note i belongs to song i of the same band. At most 667 notes against at least 1,333 songs
    // means that each has its song, and a trashed note sits on a trashed song.
    exec(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        u"INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, updated_by, "
        u"pending_sync, deleted) SELECT ? || i, ?, ? || i, 'u1', 'band', 'A note', 0, 'u1', 0, i % 10 = 0 FROM n"_s,
        {qint64(notes), band + u"-n"_s, band, band + u"-s"_s}, {u"notes"_s});
  }
  // Trashed rows count too, so a zero means the rows are gone and not merely marked as deleted.
  // The table name is joined into the text because SQL cannot bind one as an argument.
  qint64 rows(const QString& table) {
    const QList<qv::ResultRow> counted = run(db->select(u"SELECT COUNT(*) AS n FROM "_s + table));
    return counted.front().at(u"n"_s).toInt();
  }

  // Declared first and so destroyed last, after the database that lives in the folder.
  QTemporaryDir dir;
  std::unique_ptr<qv::AppDatabase> db;
  std::shared_ptr<qv::DriftRepositories> repos;
};

void BM_EraseLocalLibraryOfThreeFullBands(benchmark::State& state) {
  double stall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The erase empties the library, so each pass needs a newly filled one, built while the clock
    // is stopped.
    auto library = std::make_unique<FullLibrary>();
    state.ResumeTiming();
    qv::bench::StallProbe probe;
    run(qv::eraseLocalLibrary(kBands, *library->repos, qv::LocalIdentity::instance()));
    stall = std::max(stall, probe.longestMs());
    state.PauseTiming();
    for (const QString& table : {u"bands"_s, u"songs"_s, u"setlists"_s, u"notes"_s, u"memberships"_s}) {
      if (library->rows(table) != 0) qv::bench::failRun(table + u" rows are left"_s);
    }
    // Released here by hand, since leaving it to the end of the loop body would put the close and
    // the folder's removal on the clock.
    library.reset();
    state.ResumeTiming();
  }
  state.counters["stall_ms"] = stall;
}
QV_BENCHMARK(BM_EraseLocalLibraryOfThreeFullBands)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
