#include "art/pdf_chart_repository.h"

#include "art/song_file_rows.h"

namespace qv {

QCoro::Task<qint64> DriftPdfChartRepository::deleteRows(const QueryExecutor& on, QStringList songIds) const {
  return detail::deleteSongFileRows(on, QStringLiteral("pdf_charts"), std::move(songIds));
}

}  // namespace qv
