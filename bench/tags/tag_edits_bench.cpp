// Recolouring one tag across a band of 4,000 songs with applyTagEdits: one
// transaction, every song read and its colours written on the database
// worker (aim: under 1 s), while the UI loop keeps turning (aim: no gap over
// 16 ms, reported as max_loop_gap_ms).
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "repositories/drift_repositories.h"
#include "support/bench_runner.h"
#include "tags/tag_edits.h"
#include "tags/tags_dialog_result.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace {

using qv::bench::run;

constexpr int kBandSongs = 4000;
const QString kTagBand = QStringLiteral("band-tags");

struct TagLibrary {
  TagLibrary() {
    static QTemporaryDir dir;  // the data directory is resolved once per process
    qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    exec(QStringLiteral("DELETE FROM songs"));
    exec(QStringLiteral("INSERT OR IGNORE INTO bands (id, name, band_code, created_at, updated_at, updated_by) "
                        "VALUES (?, 'Band', 'C0DE42', 0, 0, 'u')"),
         {kTagBand});
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO songs (id, band_id, title, artist, tags_json, tag_colors_json, chordpro_body, "
                        "updated_at, updated_by) SELECT 's' || i, ?, 'Song ' || i, 'Artist', "
                        "'[\"Rock\",\"Live\"]', '{\"live\":5,\"rock\":1}', '[G]la', 1700000000, 'u' FROM n"),
         {qint64(kBandSongs), kTagBand});
    repositories = std::make_unique<qv::DriftRepositories>(*db);
  }
  ~TagLibrary() {
    repositories.reset();
    run(db->close());
  }

  void exec(const QString& sql, qv::SqlArgs args = {}) {
    run(db->customStatement(sql, std::move(args), {QStringLiteral("songs"), QStringLiteral("bands")}));
  }

  std::unique_ptr<qv::AppDatabase> db;
  std::unique_ptr<qv::DriftRepositories> repositories;
};

void BM_ApplyTagEditsRecolourAcrossTheBand(benchmark::State& state) {
  TagLibrary library;
  int colour = 2;
  qint64 worstGap = 0;
  for (auto _ : state) {
    qv::TagsDialogResult result;
    result.colors = {{QStringLiteral("rock"), colour}};
    colour = colour == 2 ? 3 : 2;
    // The loop's pulse: the longest wait between two turns while it runs.
    QElapsedTimer sinceLast;
    sinceLast.start();
    qint64 gap = 0;
    QTimer pulse;
    pulse.setInterval(1);
    pulse.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pulse, &QTimer::timeout, [&] { gap = std::max(gap, sinceLast.restart()); });
    pulse.start();
    const QList<qv::TagChange> changes =
        run(qv::applyTagEdits(*library.repositories, kTagBand, result, QSet<QString>{}));
    pulse.stop();
    worstGap = std::max(worstGap, gap);
    if (changes.size() != kBandSongs) state.SkipWithError("not every song was recoloured");
  }
  state.counters["max_loop_gap_ms"] = static_cast<double>(worstGap);
}
QV_BENCHMARK(BM_ApplyTagEditsRecolourAcrossTheBand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
