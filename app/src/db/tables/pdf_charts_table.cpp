/*
 * Generates the member definitions of the chart table and fills its insert change set.
 */
#include "db/tables/pdf_charts_table.h"

namespace qv {

QV_TABLE_DEFINITIONS(PdfChartsTable, "pdf_charts", "song_id", QV_PDF_CHARTS_COLUMNS)

PdfChartsCompanion PdfChartsCompanion::insert(QString songId, QString fileName, qint64 byteSize, QDateTime updatedAt) {
  // All four columns are NOT NULL without a default, so each is a parameter.
  PdfChartsCompanion out;
  out.songId = std::move(songId);
  out.fileName = std::move(fileName);
  out.byteSize = byteSize;
  out.updatedAt = std::move(updatedAt);
  return out;
}

}  // namespace qv
