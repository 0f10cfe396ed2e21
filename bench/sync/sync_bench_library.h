/*
 * Sets up a real database for a benchmark and lets it see the moment a pull is stored. A benchmark
 * declares the library first and then an engine over its repositories, configured for the band
 * that the library's constructor inserts. The pull benchmarks wrap the song rows in the watching
 * store, whose callback stops their clock. The engine and its stores refer into the library, so
 * the library has to outlive them.
 */
#pragma once

// The library database of the sync benchmarks, in a fresh data directory,
// with one cloud band "b1", and a row store that tells when a batch write
// has committed.

#include "db/app_database.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "repositories/drift_repositories.h"
#include "support/bench_runner.h"
#include "sync/merge.h"
#include "sync/sync_engine.h"
#include "sync/sync_row_store.h"

#include <QHash>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace qv::bench {

struct SyncBenchLibrary {
  // The order matters: old directory settings are reset, the provider is pointed at the temporary
  // directory, and only then is the database opened, so that it opens there. The provider captures
  // the path by value and does not depend on this object.
  SyncBenchLibrary() {
    resetDataDirectoryForTesting();
    const QString path = dir.path();
    dataDirectoryProviders().environmentProvider = [path] {
      return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), path}};
    };
    db = AppDatabase::connect(quorvellaSchema());
    run(db->customStatement(QStringLiteral("INSERT INTO bands (id, name, band_code, created_at, updated_at, "
                                           "updated_by) VALUES ('b1', 'Band', 'C0DE42', 0, 0, 'u')"),
                            {}, {QStringLiteral("bands")}));
    repositories = std::make_unique<DriftRepositories>(*db);
  }
  // The repositories were built on a reference to the database, so they go before it is closed.
  ~SyncBenchLibrary() {
    repositories.reset();
    run(db->close());
  }
  SyncBenchLibrary(const SyncBenchLibrary&) = delete;
  SyncBenchLibrary& operator=(const SyncBenchLibrary&) = delete;

  // Declared first and so destroyed last: the directory is removed after the database in it has
  // been closed and released.
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<DriftRepositories> repositories;
};

// The song engine of band "b1", without hooks.
inline SyncEngineConfig songEngineConfig() {
  // The band id must be the one inserted by SyncBenchLibrary, since the songs are stored under it.
  return SyncEngineConfig{.bandId = QStringLiteral("b1"),
                          .onBandDenied = {},
                          .onBandFate = {},
                          .sentWritesKey = QStringLiteral("sync.sent_writes/b1/songs"),
                          .merge = songMergeConfig(),
                          .serverOnlyFields = {},
                          .onConflict = {},
                          .purgeErased = true};
}

// The song rows, telling when the batch write has committed.
class WriteWatchingRows final : public SyncRowStore {
 public:
  WriteWatchingRows(std::unique_ptr<SyncRowStore> inner, std::function<void()> written)
      : inner_(std::move(inner)), written_(std::move(written)) {}
  Stream<qint64> watchDirtyCount(QString bandId) const override { return inner_->watchDirtyCount(bandId); }
  QCoro::Task<QStringList> dirtyIds(QString bandId) const override { return inner_->dirtyIds(bandId); }
  QCoro::Task<QList<SyncRow>> statesOf(QStringList ids) const override { return inner_->statesOf(ids); }
  QCoro::Task<std::optional<SyncRow>> stateOf(QString id) const override { return inner_->stateOf(id); }
  // The callback runs after the inner write has finished and before the caller gets the result, so
  // what the engine does next is not timed. If the write throws, the callback is not reached.
  QCoro::Task<QSet<QString>> applyMergedBatch(QString bandId, QList<MergedWrite> writes) const override {
    const QSet<QString> stale = co_await inner_->applyMergedBatch(bandId, writes);
    written_();
    co_return stale;
  }
  // Passed on without the callback: a single-row write does not stop the clock.
  QCoro::Task<bool> applyMerged(QString bandId, MergedWrite write) const override {
    return inner_->applyMerged(bandId, write);
  }
  QCoro::Task<> confirmPushed(QString id, ValueMap pushed) const override { return inner_->confirmPushed(id, pushed); }
  QCoro::Task<qint64> restampDirty(QString id, QDateTime at) const override { return inner_->restampDirty(id, at); }
  QCoro::Task<> purge(QString id) const override { return inner_->purge(id); }

 private:
  std::unique_ptr<SyncRowStore> inner_;
  // Called after each successful batch write, so whatever it captures by reference must live as
  // long as this store.
  std::function<void()> written_;
};

}  // namespace qv::bench
