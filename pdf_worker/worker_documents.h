#pragma once

#include "pdf/pdf_page_text.h"
#include "pdf/pdf_wire.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <map>
#include <memory>
#include <stdexcept>

namespace qv {

// A job the documents refuse, with the status the answer carries.
class PdfWorkerRefusal : public std::runtime_error {
 public:
  PdfWorkerRefusal(PdfWireStatus status, const QString& message)
      : std::runtime_error(message.toStdString()), status_(status) {}
  PdfWireStatus status() const { return status_; }

 private:
  PdfWireStatus status_;
};

// The documents one worker holds open, by the engine's handles, and the
// library calls on them. Synchronous, one thread: the library underneath is
// not thread-safe. Every job throws PdfWorkerRefusal for a handle that is
// not open or a page outside the document.
class PdfWorkerDocuments {
 public:
  PdfWorkerDocuments();
  ~PdfWorkerDocuments();
  PdfWorkerDocuments(const PdfWorkerDocuments&) = delete;
  PdfWorkerDocuments& operator=(const PdfWorkerDocuments&) = delete;

  // Opens `bytes` under `id`, without a password; a document without pages
  // opens too. Refuses bytes that are no readable document.
  void open(quint64 id, QByteArray bytes);
  int pageCount(quint64 id);
  // The page's full text and its fragments (see pdf_fragments.h).
  PdfPageText pageText(quint64 id, int page);
  // Every page's size in points; an empty size for a page without one.
  QList<QSizeF> pointSizes(quint64 id);
  // The whole page scaled to `pixels`; a null image when rendering failed or
  // `pixels` is empty or longer than kPdfMaxRenderSide on a side.
  QImage render(quint64 id, int page, QSize pixels);
  void close(quint64 id);
  // The bytes `id` was opened from; empty when it is not open.
  QByteArray bytesOf(quint64 id) const;

 private:
  struct Open;
  Open& documentOf(quint64 id);
  std::map<quint64, std::unique_ptr<Open>> open_;
};

}  // namespace qv
