#include "pdf/pdf_engine.h"

#include "core/errors.h"

namespace qv {

struct PdfEngine::Worker {};

PdfEngine::PdfEngine() = default;
PdfEngine::~PdfEngine() = default;

QFuture<PdfDocumentId> PdfEngine::open(QByteArray) { throw StateError(QStringLiteral("not yet")); }
QFuture<int> PdfEngine::pageCount(PdfDocumentId) { throw StateError(QStringLiteral("not yet")); }
QFuture<PdfPageText> PdfEngine::pageText(PdfDocumentId, int) { throw StateError(QStringLiteral("not yet")); }
QFuture<QSizeF> PdfEngine::pagePointSize(PdfDocumentId, int) { throw StateError(QStringLiteral("not yet")); }
QFuture<QImage> PdfEngine::render(PdfDocumentId, int, QSize) { throw StateError(QStringLiteral("not yet")); }
QFuture<void> PdfEngine::close(PdfDocumentId) { throw StateError(QStringLiteral("not yet")); }
PdfEngineCounts PdfEngine::counts() const { return {}; }
void PdfEngine::setJobHookForTest(std::function<void(PdfJobKind)>) {}

}  // namespace qv
