#pragma once

// The library database of the sync benchmarks, in a fresh data directory,
// with one cloud band "b1".

#include "db/app_database.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "repositories/drift_repositories.h"
#include "support/bench_runner.h"

#include <QHash>
#include <QTemporaryDir>
#include <memory>

namespace qv::bench {

struct SyncBenchLibrary {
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
  ~SyncBenchLibrary() {
    repositories.reset();
    run(db->close());
  }
  SyncBenchLibrary(const SyncBenchLibrary&) = delete;
  SyncBenchLibrary& operator=(const SyncBenchLibrary&) = delete;

  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<DriftRepositories> repositories;
};

}  // namespace qv::bench
