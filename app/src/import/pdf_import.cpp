#include "import/pdf_import.h"

#include "pdf/pdf_engine.h"
#include "pdf/pdf_page_text.h"

namespace qv {

QString pdfUnreadableMessage() {
  return QStringLiteral("Couldn't read this PDF - it may be corrupted or password-protected.");
}

QString pdfNoTextLayerMessage() {
  return QStringLiteral(
      "This PDF doesn't have a text layer, so it can't be converted - it's likely a scanned or photographed chart, "
      "which Quorvella can't read yet.");
}

QCoro::Task<PdfTextExtraction> extractPdfText(PdfEngine&, QByteArray, PdfTextLimits) {
  throw StateError(QStringLiteral("not yet"));
  co_return PdfTextExtraction{};
}

QCoro::Task<QString> extractPdfChartText(PdfEngine&, QByteArray, PdfTextLimits) {
  throw StateError(QStringLiteral("not yet"));
  co_return QString();
}

QString reconstructPageText(const PdfPageText&) { throw StateError(QStringLiteral("not yet")); }

QCoro::Task<QImage> renderPdfFirstPage(PdfEngine&, QByteArray) {
  throw StateError(QStringLiteral("not yet"));
  co_return QImage();
}

}  // namespace qv
