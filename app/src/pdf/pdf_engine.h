#pragma once

#include "pdf/pdf_page_text.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <functional>
#include <memory>

namespace qv {

// A document opened by a PdfEngine; valid until that engine closes it.
using PdfDocumentId = quint64;

// The engine's kinds of work, as the test hook sees them.
enum class PdfJobKind { open, pageCount, pageText, pagePointSizes, render, close };

// What the engine did so far; any thread.
struct PdfEngineCounts {
  int opened = 0;       // documents opened (a zero-page document included)
  int closed = 0;       // documents closed
  int open = 0;         // opened and not yet closed
  int strayCloses = 0;  // closes of a document that was not open
};

// One worker thread that owns every PDF document it opens: the PDF library
// underneath is not thread-safe, so all its calls run there, one job at a
// time in the order they were asked for. Every job returns a future that
// settles on the worker; await it on the UI loop (qcorofuture.h), bounded
// by the limits of pdf_limits.h where the caller needs one: the engine
// never gives up on a job by itself.
//
// Jobs may be asked for from any thread. A job on a document that is not
// open (never opened, or closed) fails with StateError. The destructor never
// waits for a job: the jobs already asked for still run, then every document
// still open is closed and the thread ends and frees its state by itself.
class PdfEngine {
 public:
  PdfEngine();
  ~PdfEngine();
  PdfEngine(const PdfEngine&) = delete;
  PdfEngine& operator=(const PdfEngine&) = delete;

  // Opens a document from the bytes held in memory, without a password.
  // Fails with PdfOpenError when the bytes are no readable document. A
  // document without pages opens, with a page count of 0.
  QFuture<PdfDocumentId> open(QByteArray bytes);
  QFuture<int> pageCount(PdfDocumentId document);
  // The page's full text and its fragments (see pdf_page_text.h).
  QFuture<PdfPageText> pageText(PdfDocumentId document, int page);
  // Every page's size in points, in page order (one job however many pages
  // there are); an empty size for a page that has none.
  QFuture<QList<QSizeF>> pagePointSizes(PdfDocumentId document);
  // The whole page scaled to `pixels`; a null image when rendering failed,
  // or when `pixels` is empty or longer than kPdfMaxRenderSide on a side.
  QFuture<QImage> render(PdfDocumentId document, int page, QSize pixels);
  // Releases the document. Closing one that is not open fails with
  // StateError and is counted as a stray close.
  QFuture<void> close(PdfDocumentId document);
  // For a caller that stopped waiting for `opening` (one of this engine's
  // opens): the document it opens is closed on the worker as soon as the
  // open has finished, without the caller's event loop.
  void abandonOpen(QFuture<PdfDocumentId> opening);

  PdfEngineCounts counts() const;

  // Tests: runs on the worker before every job, so that a test can hold the
  // thread (block in the hook) while a caller's limit passes. Set it while
  // no job runs; an empty function removes it. It lives as long as the
  // thread, which may outlast the engine.
  void setJobHookForTest(std::function<void(PdfJobKind)> hook);

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace qv
