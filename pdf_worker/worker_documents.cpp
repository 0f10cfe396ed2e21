/*
 * Holds the open PDFs by handle and carries out the engine's jobs on them through Qt PDF. Each job
 * on an open document gets it from documentOf(), which throws for an unknown handle. Refusals
 * leave as PdfWorkerRefusal with a wire status, while a failed rendering comes back as a null
 * image.
 */
#include "worker_documents.h"

#include "pdf/pdf_fragments.h"
#include "pdf/pdf_limits.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfSelection>

namespace qv {

// A document with the bytes and the device it reads from, which must outlive it.
struct PdfWorkerDocuments::Open {
  // Members are destroyed in reverse order, so the document goes before its device and the device
  // before its bytes; keep this order.
  QByteArray bytes;
  QBuffer device;
  QPdfDocument document;
};

// Defined here, with the destructor, because unique_ptr needs the complete Open, which the header
// only declares.
PdfWorkerDocuments::PdfWorkerDocuments() = default;
PdfWorkerDocuments::~PdfWorkerDocuments() = default;

PdfWorkerDocuments::Open& PdfWorkerDocuments::documentOf(quint64 id) {
  const auto found = open_.find(id);
  if (found == open_.end()) throw PdfWorkerRefusal(PdfWireStatus::noSuchDocument, QStringLiteral("not open"));
  return *found->second;
}

void PdfWorkerDocuments::open(quint64 id, QByteArray bytes) {
  auto opened = std::make_unique<Open>();
  opened->bytes = std::move(bytes);
  // The buffer points at opened->bytes and the document at opened->device. Open lives on the heap,
  // so moving the unique_ptr into the map leaves both addresses valid.
  opened->device.setBuffer(&opened->bytes);
  opened->device.open(QIODevice::ReadOnly);
  opened->document.load(&opened->device);
  const QPdfDocument::Error error = opened->document.error();
  // A document without pages loads with status Error but no error.
  const bool loaded = opened->document.status() == QPdfDocument::Status::Ready ||
                      (opened->document.status() == QPdfDocument::Status::Error && error == QPdfDocument::Error::None &&
                       !opened->bytes.isEmpty());
  if (!loaded) {
    const bool locked =
        error == QPdfDocument::Error::IncorrectPassword || error == QPdfDocument::Error::UnsupportedSecurityScheme;
    throw PdfWorkerRefusal(locked ? PdfWireStatus::protectedFile : PdfWireStatus::unreadable,
                           locked ? QStringLiteral("The PDF is protected by a password")
                                  : QStringLiteral("The bytes are no readable PDF"));
  }
  // Only a loaded document gets here: a refusal leaves the map as it was, and an id already in use
  // has its document replaced.
  open_[id] = std::move(opened);
}

int PdfWorkerDocuments::pageCount(quint64 id) { return documentOf(id).document.pageCount(); }

PdfPageText PdfWorkerDocuments::pageText(quint64 id, int page) {
  QPdfDocument& pdf = documentOf(id).document;
  // Pages count from 0: with 3 pages, 0 to 2 pass and 3 is refused.
  if (page < 0 || page >= pdf.pageCount()) {
    throw PdfWorkerRefusal(PdfWireStatus::noSuchPage, QStringLiteral("No such page: %1").arg(page));
  }
  const QPdfSelection all = pdf.getAllText(page);
  PdfRawPageText raw{.text = all.text(), .runs = {}, .pageHeight = pdf.pagePointSize(page).height()};
  for (const QPolygonF& run : all.bounds()) raw.runs.append(run.boundingRect());
  // Lets buildPageFragments ask for the rectangles of a stretch of the text. It holds pdf by
  // reference, so it must not be used after the document closes.
  const PdfRunProbe probe = [&pdf, page](int start, int length) {
    QList<QRectF> runs;
    for (const QPolygonF& run : pdf.getSelectionAtIndex(page, start, length).bounds()) runs.append(run.boundingRect());
    return runs;
  };
  return buildPageFragments(raw, probe);
}

QList<QSizeF> PdfWorkerDocuments::pointSizes(quint64 id) {
  QPdfDocument& pdf = documentOf(id).document;
  QList<QSizeF> sizes;
  sizes.reserve(pdf.pageCount());
  for (int page = 0; page < pdf.pageCount(); ++page) sizes.append(pdf.pagePointSize(page));
  return sizes;
}

QImage PdfWorkerDocuments::render(quint64 id, int page, QSize pixels) {
  QPdfDocument& pdf = documentOf(id).document;
  if (page < 0 || page >= pdf.pageCount()) {
    throw PdfWorkerRefusal(PdfWireStatus::noSuchPage, QStringLiteral("No such page: %1").arg(page));
  }
  // Tested before render(), so an outsized request never gets its pixels allocated.
  if (pixels.isEmpty() || pixels.width() > kPdfMaxRenderSide || pixels.height() > kPdfMaxRenderSide) return QImage();
  return pdf.render(page, pixels);
}

void PdfWorkerDocuments::close(quint64 id) {
  // Called for its exception alone; erase() would pass over an unknown id silently.
  documentOf(id);
  open_.erase(id);
}

QByteArray PdfWorkerDocuments::bytesOf(quint64 id) const {
  // Does not throw, unlike the jobs, because the worker loop asks for the bytes before the job has
  // checked the handle.
  const auto found = open_.find(id);
  return found == open_.end() ? QByteArray() : found->second->bytes;
}

}  // namespace qv
