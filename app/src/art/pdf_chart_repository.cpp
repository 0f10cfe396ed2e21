#include "art/pdf_chart_repository.h"

#include "art/song_file_rows.h"
#include "db/app_database.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"

namespace qv {

QCoro::Task<qint64> DriftPdfChartRepository::deleteRows(const QueryExecutor& on, QStringList songIds) const {
  return detail::deleteSongFileRows(on, QStringLiteral("pdf_charts"), std::move(songIds));
}

Stream<QSet<QString>> DriftPdfChartRepository::watchAllSongIds() const {
  return watchRows(*database_, libraryTables().pdfCharts).map([](const QList<PdfChart>& rows) {
    QSet<QString> ids;
    ids.reserve(rows.size());
    for (const PdfChart& row : rows) ids.insert(row.songId);
    return ids;
  });
}

}  // namespace qv
