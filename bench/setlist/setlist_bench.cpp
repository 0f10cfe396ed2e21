// The watched setlist plan over the library database, from the UI thread: a
// 300-entry setlist (20 breaks, 280 songs of about 3,000-character charts)
// in a band of 4,000 songs:
//   the first plan after listening (aim: 30 ms);
//   after one song's tempo directive is written through SongRepository::
//   update, the time from the update's completion to the plan that shows
//   the new tempo (aim: 2 ms), with the chart bytes each re-run reads;
//   SetlistDurations::compute over the 300 entries (aim: 10 µs);
//   the six resolvers for one entry with its chart parsed (aim: 1 µs).
#include "chordpro/chordpro_parser.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "reading/play_context.h"
#include "repositories/drift_repositories.h"
#include "setlist/setlist_durations.h"
#include "setlist/setlist_plan.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

namespace {

using qv::bench::run;
using qv::bench::turnLoopUntil;

// With 4,000 songs and a step of 13 in songAt, which shares no factor with 4,000, different entry
// indexes give different songs. The last index, 299, gives 299 * 13 + 1 = 3888, so each id names a
// song that Library inserts as s1 to s4000. A new count or step has to keep both properties.
constexpr int kSongs = 4000;
constexpr int kEntries = 300;
constexpr int kBreakEvery = 15;
const QString kBand = QStringLiteral("b1");
const QString kSetlist = QStringLiteral("set1");

// The song of the setlist entry at `index` (one break every 15 entries).
QString songAt(int index) { return QStringLiteral("s%1").arg(index * 13 % kSongs + 1); }

QList<qv::SetlistEntry> setlistEntries() {
  QList<qv::SetlistEntry> entries;
  for (int i = 0; i < kEntries; ++i) {
    // Index 0 is a break, so the list opens with "Set 1"; 15 gives 15 / 15 + 1 = "Set 2", and 285,
    // the last break, gives "Set 20". Entry 1 is therefore the first song, which the tempo
    // benchmark relies on.
    if (i % kBreakEvery == 0) {
      entries << qv::SetlistEntry::breakEntry(QStringLiteral("Set %1").arg(i / kBreakEvery + 1), i);
    } else {
      entries << qv::SetlistEntry{.songId = songAt(i), .order = i, .keyOverride = QStringLiteral("A")};
    }
  }
  return entries;
}

// The library in a data directory of its own, with one cloud band, its
// songs and the setlist, written past the repositories (whose limit is 200
// entries).
struct Library {
  // Google Benchmark may call a benchmark function several times while it settles the iteration
  // count, and each call builds a new Library over the same static directory. The constructor must
  // therefore cope with a database that an earlier Library has already filled.
  Library() {
    static QTemporaryDir dir;  // the data directory is resolved once per process
    qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    // Rows from an earlier Library would clash with the ids inserted below, so songs and setlists
    // are emptied first. The band row is kept, which is why its insert is an INSERT OR IGNORE.
    exec(QStringLiteral("DELETE FROM songs"));
    exec(QStringLiteral("DELETE FROM setlists"));
    exec(QStringLiteral("INSERT OR IGNORE INTO bands (id, name, band_code, created_at, updated_at, updated_by) "
                        "VALUES (?, 'Band', 'C0DE42', 0, 0, 'u')"),
         {kBand});
    // The recursive query counts from 1 to kSongs, one song per number. Every seventh song has no
    // duration; the others get 180 to 239 seconds, so s7 has NULL and s8 has 188. For the chart,
    // 1,500 zero bytes become 3,000 hex digits, each digit becomes the six characters "[G]la ",
    // and the result is cut to 2,950 characters. The text "{tempo: 100}" must stay exactly so,
    // because the tempo benchmark searches for it.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO songs (id, band_id, title, artist, tempo, duration_seconds, chordpro_body, "
                        "updated_at, updated_by) SELECT 's' || i, ?, 'Song ' || i, 'Artist', 100, "
                        "CASE WHEN i % 7 = 0 THEN NULL ELSE 180 + i % 60 END, "
                        "'{title: Song ' || i || '}' || char(10) || '{tempo: 100}' || char(10) || "
                        "'{time: 4/4}' || char(10) || substr(replace(hex(zeroblob(1500)), '0', '[G]la '), 1, 2950), "
                        "1700000000, 'u' FROM n"),
         {qint64(kSongs), kBand});
    QJsonArray json;
    for (const qv::SetlistEntry& entry : setlistEntries()) {
      QJsonObject object{{QStringLiteral("songId"), entry.songId}, {QStringLiteral("order"), entry.order}};
      // An entry without an override leaves the member out instead of storing a null.
      if (entry.keyOverride) object.insert(QStringLiteral("keyOverride"), *entry.keyOverride);
      json.append(object);
    }
    exec(QStringLiteral("INSERT INTO setlists (id, band_id, name, entries_json, updated_at, updated_by) "
                        "VALUES (?, ?, 'Long set', ?, 1700000000, 'u')"),
         {kSetlist, kBand, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))});
    repositories = std::make_unique<qv::DriftRepositories>(*db);
  }
  ~Library() {
    // The repositories were built over *db, so they go before it is closed. The close is run to
    // its end here, so that the next Library can open the same file.
    repositories.reset();
    run(db->close());
  }

  void exec(const QString& sql, qv::SqlArgs args = {}) {
    run(db->customStatement(sql, std::move(args), {QStringLiteral("songs"), QStringLiteral("setlists")}));
  }

  std::unique_ptr<qv::AppDatabase> db;
  std::unique_ptr<qv::DriftRepositories> repositories;
};

void BM_SetlistPlanFirstPlan(benchmark::State& state) {
  Library library;
  for (auto _ : state) {
    // -1 means that no plan has arrived yet. A missing setlist sets 0, which ends the wait and
    // then fails the size check, rather than leaving the loop turning. The variable is declared
    // before the subscription whose callback writes to it, so it outlives that subscription.
    qsizetype rows = -1;
    auto sub =
        qv::watchSetlistPlan(*library.repositories, kSetlist).listen([&](const std::optional<qv::SetlistPlan>& plan) {
          rows = plan ? plan->rows.size() : 0;
        });
    turnLoopUntil([&] { return rows >= 0; });
    if (rows != kEntries) state.SkipWithError("wrong plan size");
  }
}
QV_BENCHMARK(BM_SetlistPlanFirstPlan)->Unit(benchmark::kMillisecond);

void BM_SetlistPlanAfterATempoEdit(benchmark::State& state) {
  Library library;
  // Entry 1 is song 1 * 13 + 1, or s14, and the listener below reads the same entry as row 1 of
  // the plan. The two indexes must change together, and neither may fall on a break, which has no
  // tempo to follow.
  const QString edited = songAt(1);
  std::optional<qint64> shownTempo;
  auto sub =
      qv::watchSetlistPlan(*library.repositories, kSetlist).listen([&](const std::optional<qv::SetlistPlan>& plan) {
        shownTempo = plan->rows[1].played->tempo;
      });
  turnLoopUntil([&] { return shownTempo.has_value(); });
  // The song is read once and each round edits this first copy, whose chart still says 100. Were
  // the stored chart read again, the replacement would find no "{tempo: 100}" after the first
  // round.
  qv::Song song = *run(library.repositories->songs().getById(edited));
  qint64 tempo = 100;
  for (auto _ : state) {
    // Each round uses a tempo not shown before, 101 and then 102 and so on, so the wait below
    // can't be satisfied by the plan of an earlier round.
    ++tempo;
    const QString chart =
        QString(song.chordproBody).replace(QStringLiteral("{tempo: 100}"), QStringLiteral("{tempo: %1}").arg(tempo));
    // The update is completed before the timer starts, which keeps the cost of the write out of
    // the reported time.
    run(library.repositories->songs().update(song.copyWith({.chordproBody = chart})));
    QElapsedTimer timer;
    timer.start();
    turnLoopUntil([&] { return shownTempo == tempo; });
    // Manual time is given in seconds: 1,500,000 ns becomes 0.0015 and is reported as 1.5 ms.
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  // The cast to BLOB makes length count bytes, where for text it would count characters. json_each
  // turns one bound JSON array into rows, so the id list needs a single parameter however long it
  // is. The query runs after the loop and adds nothing to the measured time.
  const QList<qv::ResultRow> bytes = run(
      library.db->select(QStringLiteral("SELECT SUM(length(CAST(chordpro_body AS BLOB))) AS n FROM songs WHERE id IN "
                                        "(SELECT DISTINCT value FROM json_each(?))"),
                         {QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList([] {
                                              QStringList ids;
                                              for (int i = 0; i < kEntries; ++i) ids << songAt(i);
                                              return ids;
                                            }()))
                                                .toJson(QJsonDocument::Compact))}));
  state.counters["chart_bytes_per_rerun"] = double(bytes.front().at(QStringLiteral("n")).toInt());
}
QV_BENCHMARK(BM_SetlistPlanAfterATempoEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SetlistDurationsCompute(benchmark::State& state) {
  const QList<qv::SetlistEntry> entries = setlistEntries();
  QHash<QString, qv::SongSummary> songs;
  for (int i = 1; i <= kSongs; ++i) {
    const QString id = QStringLiteral("s%1").arg(i);
    // Durations are missing by the same rule as in the seeded table. For the setlist this leaves
    // 40 of its 280 song entries without one, starting with entry 1 (s14), so compute meets both
    // cases.
    songs.insert(id,
                 qv::SongSummary{.id = id, .durationSeconds = i % 7 == 0 ? std::nullopt : std::optional<qint64>(200)});
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::SetlistDurations::compute(entries, songs));
  }
}
QV_BENCHMARK(BM_SetlistDurationsCompute)->Unit(benchmark::kMicrosecond);

void BM_SixResolversForOneEntry(benchmark::State& state) {
  // Parsed before the loop, so that only the resolvers are timed. The 160 lines of 18 characters
  // make 2,880, close to the length of a seeded chart.
  const qv::ChordProSongPtr chart =
      qv::parseChordPro(QStringLiteral("{title: Song}\n{key: G}\n{tempo: 100}\n{capo: 2}\n{time: 6/8}\n") +
                        QStringLiteral("[G]la [C]la [D]la\n").repeated(160));
  const qv::SetlistEntry entry{.songId = QStringLiteral("s1"), .order = 1, .keyOverride = QStringLiteral("A")};
  // Neither the key nor the tempo comes from the song record here: this is empty and the tempo
  // resolver gets nullopt. That leaves the entry and the chart's directives as the sources.
  const std::optional<QString> songKey;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::resolveEffectiveKey(&entry, songKey, *chart));
    benchmark::DoNotOptimize(qv::resolveEffectiveTempo(&entry, std::nullopt, *chart));
    benchmark::DoNotOptimize(qv::resolveCapoFret(*chart, &entry));
    benchmark::DoNotOptimize(qv::resolveDeclaredCapoFret(*chart));
    benchmark::DoNotOptimize(qv::resolveTimeSignature(*chart));
    benchmark::DoNotOptimize(qv::resolveBeatsPerBar(*chart));
  }
}
QV_BENCHMARK(BM_SixResolversForOneEntry)->Unit(benchmark::kNanosecond);

// What the first plan spends per song: one chart of the seeded shape read.
void BM_ParseOneSeededChart(benchmark::State& state) {
  // The integer division gives 491 repeats, or 2,946 characters; the seeded text has the same 491
  // and four characters of another.
  const QString chart =
      QStringLiteral("{title: Song 1}\n{tempo: 100}\n{time: 4/4}\n") + QStringLiteral("[G]la ").repeated(2950 / 6);
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::parseChordPro(chart));
  }
}
QV_BENCHMARK(BM_ParseOneSeededChart)->Unit(benchmark::kMicrosecond);

}  // namespace
