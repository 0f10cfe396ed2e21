#pragma once

#include "db/tables/row_support.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// The columns of "pdf_charts": the imported PDF chart of a song, at most one per song.
#define QV_PDF_CHARTS_COLUMNS(X)               \
  X(songId, "song_id", QString, NoDefault)     \
  X(fileName, "file_name", QString, NoDefault) \
  X(byteSize, "byte_size", qint64, NoDefault)  \
  X(updatedAt, "updated_at", QDateTime, NoDefault)

struct PdfChart;
struct PdfChartsCompanion;

// The table definition of "pdf_charts" (primary key song_id); see row_support.h.
class PdfChartsTable final : public TableDefinition {
  QV_TABLE_MEMBERS(PdfChartsTable, PdfChart, "PdfChart", PdfChartsCompanion, QV_PDF_CHARTS_COLUMNS)
};

// A write to "pdf_charts": one slot per column, absent unless given.
struct PdfChartsCompanion {
  QV_COMPANION_MEMBERS(PdfChartsCompanion, PdfChartsTable, QV_PDF_CHARTS_COLUMNS)

  // The change set of an insert: the columns an insert must give, every
  // other slot absent (assign one to give it).
  static PdfChartsCompanion insert(QString songId, QString fileName, qint64 byteSize, QDateTime updatedAt);
};

// One stored PDF chart description. Made only by reading a result row.
struct PdfChart {
  QV_ROW_MEMBERS(PdfChart, PdfChartsTable, QV_PDF_CHARTS_COLUMNS)
};

}  // namespace qv
