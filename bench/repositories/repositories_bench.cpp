// The repository steps that run inside every song create and every purge,
// over the library database with its real schema:
//   ensureCloudBandCapacity for a synced band holding 4,000 live songs of
//   about 3,000-character charts, a table scan since songs has no index on
//   band_id (aim: 10 ms per call);
//   recordPurgeReceipts of one id into a receipts row that already holds
//   4,000 ids: read, prune, rewrite (aim: 20 ms per call).
#include "core/errors.h"
#include "db/app_database.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "records/entity_limits.h"
#include "repositories/band_capacity.h"
#include "repositories/new_id.h"
#include "repositories/purge_receipts.h"
#include "repositories/settings_repository.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace {

using qv::bench::run;

// The library database in a fresh data directory.
struct Fixture {
  Fixture() {
    qv::resetDataDirectoryForTesting();
    const QString path = dir.path();
    qv::dataDirectoryProviders().environmentProvider = [path] {
      return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), path}};
    };
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
  }
  ~Fixture() { run(db->close()); }

  QTemporaryDir dir;
  std::unique_ptr<qv::AppDatabase> db;
};

// A chart of about 3,000 characters.
QString chart() {
  QString body = QStringLiteral("{title: A song}\n{key: G}\n");
  while (body.size() < 3000) body += QStringLiteral("[G]Amazing [D]grace, how [Em]sweet the [C]sound\n");
  return body;
}

QCoro::Task<> fillBand(qv::AppDatabase& db, int songs) {
  auto filling = db.transaction([songs](qv::Transaction& tx) -> QCoro::Task<> {
    const qv::LibraryTables& t = qv::libraryTables();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto band = qv::insertRow(tx, t.bands,
                              qv::BandsCompanion::insert(QStringLiteral("b1"), QStringLiteral("Band"),
                                                         QStringLiteral("ABC123"), now, now, QStringLiteral("u1")));
    co_await band;
    const QString body = chart();
    std::vector<QCoro::Task<qv::StatementResult>> inserts;
    for (int i = 0; i < songs; ++i) {
      qv::SongsCompanion song = qv::SongsCompanion::insert(QStringLiteral("song-%1").arg(i), QStringLiteral("b1"),
                                                           QStringLiteral("Song %1").arg(i), QStringLiteral("Artist"),
                                                           now, QStringLiteral("u1"));
      song.chordproBody = body;
      inserts.push_back(qv::insertRow(tx, t.songs, song));
    }
    for (auto& insert : inserts) co_await insert;
  });
  co_await filling;
}

// The band is full, so the check ends in the refusal a song create meets.
QCoro::Task<> checkCapacity(qv::AppDatabase& db) {
  try {
    co_await db.transaction(
        [&db](qv::Transaction& tx) { return qv::ensureCloudBandCapacity(db, tx, QStringLiteral("b1")); });
  } catch (const qv::InputLimitException&) {
    co_return;
  }
  throw qv::StateError(QStringLiteral("a full band passed the capacity check"));
}

void BM_CapacityOfAFullSyncedBand(benchmark::State& state) {
  Fixture f;
  run(fillBand(*f.db, 4000));
  for (auto _ : state) run(checkCapacity(*f.db));
}
QV_BENCHMARK(BM_CapacityOfAFullSyncedBand)->Unit(benchmark::kMillisecond);

QCoro::Task<> seedReceipts(qv::AppDatabase& db, int count) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  QStringList members;
  for (int i = 0; i < count; ++i) {
    members << QStringLiteral("\"%1\":%2").arg(qv::newRecordId()).arg(now - i);
  }
  co_await qv::DriftSettingsRepository(db).set(qv::purgeReceiptsKey(QStringLiteral("b1")),
                                               u'{' + members.join(u',') + u'}');
}

QCoro::Task<> recordOne(qv::AppDatabase& db) {
  co_await db.transaction([&db](qv::Transaction& tx) -> QCoro::Task<> {
    const qv::DriftSettingsRepository settings(qv::DatabaseBinding(db, tx));
    co_await qv::recordPurgeReceipts(settings, QStringLiteral("b1"), QStringList(QStringLiteral("purged-now")));
  });
}

void BM_RecordIntoFourThousandReceipts(benchmark::State& state) {
  Fixture f;
  run(seedReceipts(*f.db, 4000));
  for (auto _ : state) run(recordOne(*f.db));
}
QV_BENCHMARK(BM_RecordIntoFourThousandReceipts)->Unit(benchmark::kMillisecond);

}  // namespace
