#pragma once

#include "art/song_file_refs.h"
#include "core/stream.h"

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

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

  // The song's row, or none. Through `on` (the database or a running
  // transaction); the second form reads the database.
  QCoro::Task<std::optional<PdfChartRef>> getForSong(const QueryExecutor& on, QString songId) const;
  QCoro::Task<std::optional<PdfChartRef>> getForSong(QString songId) const;
  // Inserts the song's row, or updates the one it has, stamped with
  // wholeSecondNow.
  QCoro::Task<> upsert(const QueryExecutor& on, qint64 byteSize, QString fileName, QString songId) const;
  // Deletes the song's row; none is no failure.
  QCoro::Task<> clear(const QueryExecutor& on, QString songId) const;

  // The rows of the band's songs that exist and are not deleted.
  QCoro::Task<qint64> countForBand(QString bandId) const;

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
