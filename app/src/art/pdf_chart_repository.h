#pragma once

#include "core/stream.h"

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qv {

class AppDatabase;
class QueryExecutor;

// The repository of the pdf_charts rows (the imported PDF chart of a song,
// at most one row per song). Holds the database and nothing else, so any
// number of instances may exist over one database. UI thread; the database
// must outlive it.
class DriftPdfChartRepository {
 public:
  explicit DriftPdfChartRepository(AppDatabase& database) : database_(&database) {}

  AppDatabase& database() const { return *database_; }

  // Deletes the rows of the listed songs through `on` (the database or a
  // running transaction), one statement; yields how many. At most
  // 900 ids per call (sqlIdChunks). The files stay for the orphan sweep.
  QCoro::Task<qint64> deleteRows(const QueryExecutor& on, QStringList songIds) const;

  // The ids of the songs with a stored PDF chart: emitted on listen and
  // again after every commit that wrote pdf_charts.
  Stream<QSet<QString>> watchAllSongIds() const;

 private:
  AppDatabase* database_;
};

}  // namespace qv
