#include "art/pdf_chart_store.h"

namespace qv {

PdfChartStore::PdfChartStore(DriftPdfChartRepository repository)
    : SongScopedFileStore(QStringLiteral("pdf_charts"), QStringLiteral("pdf")), repository_(std::move(repository)) {}

}  // namespace qv
