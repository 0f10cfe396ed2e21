/*
 * Reads and writes pdf_charts rows through the shared table helpers. Methods that take an executor
 * can join a caller's transaction, while the others use the held database. The watched query
 * reduces whole rows to song ids.
 */
#include "art/pdf_chart_repository.h"

#include "art/song_file_rows.h"
#include "core/clock.h"
#include "db/app_database.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"

namespace qv {

QCoro::Task<std::optional<PdfChartRef>> DriftPdfChartRepository::getForSong(const QueryExecutor& on,
                                                                            QString songId) const {
  const PdfChartsTable& t = libraryTables().pdfCharts;
  auto reading = selectRows(on, t, RowQuery{t.songId.equals(songId)});
  const QList<PdfChart> rows = co_await reading;
  if (rows.isEmpty()) co_return std::nullopt;
  co_return PdfChartRef{rows.front().fileName, rows.front().byteSize, rows.front().updatedAt};
}

QCoro::Task<std::optional<PdfChartRef>> DriftPdfChartRepository::getForSong(QString songId) const {
  // Not a coroutine itself: it hands back the other overload's task, whose frame keeps the moved
  // songId.
  return getForSong(*database_, std::move(songId));
}

QCoro::Task<> DriftPdfChartRepository::upsert(const QueryExecutor& on, qint64 byteSize, QString fileName,
                                              QString songId) const {
  auto writing =
      upsertRow(on, libraryTables().pdfCharts,
                PdfChartsCompanion::insert(std::move(songId), std::move(fileName), byteSize, wholeSecondNow()));
  co_await writing;
}

QCoro::Task<> DriftPdfChartRepository::clear(const QueryExecutor& on, QString songId) const {
  const PdfChartsTable& t = libraryTables().pdfCharts;
  // The qv:: prefix is needed because the member deleteRows hides the table helper of that name.
  auto deleting = qv::deleteRows(on, t, t.songId.equals(songId));
  co_await deleting;
}

QCoro::Task<qint64> DriftPdfChartRepository::deleteRows(const QueryExecutor& on, QStringList songIds) const {
  return detail::deleteSongFileRows(on, QStringLiteral("pdf_charts"), std::move(songIds));
}

Stream<QSet<QString>> DriftPdfChartRepository::watchAllSongIds() const {
  // The new set is not compared with the last one, so replacing the chart of a listed song can
  // yield an equal set.
  return watchRows(*database_, libraryTables().pdfCharts).map([](const QList<PdfChart>& rows) {
    QSet<QString> ids;
    ids.reserve(rows.size());
    for (const PdfChart& row : rows) ids.insert(row.songId);
    return ids;
  });
}

QCoro::Task<qint64> DriftPdfChartRepository::countForBand(QString bandId) const {
  // The join leaves out chart rows without a song. With three rows, one of a deleted song and one
  // of no song, the count is 1.
  auto counting = database_->select(QStringLiteral("SELECT COUNT(*) AS c FROM pdf_charts p JOIN songs s ON s.id = "
                                                   "p.song_id WHERE s.band_id = ? AND s.deleted = 0"),
                                    {bandId});
  const QList<ResultRow> rows = co_await counting;
  // COUNT gives one row even when nothing matches, so the empty test only guards front().
  co_return rows.isEmpty() ? 0 : rows.front().get(QStringLiteral("c"))->toInt();
}

}  // namespace qv
