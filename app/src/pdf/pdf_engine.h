#pragma once

#include "pdf/pdf_limits.h"
#include "pdf/pdf_page_text.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace qv {

// A document opened by a PdfEngine; valid until that engine closes it.
using PdfDocumentId = quint64;

// The engine's kinds of work, as the test hook sees them.
enum class PdfJobKind { open, pageCount, pageText, pagePointSizes, render, close };

// What the engine did so far; any thread.
struct PdfEngineCounts {
  int opened = 0;          // documents opened (a zero-page document included)
  int closed = 0;          // documents closed
  int open = 0;            // opened and not yet closed
  int strayCloses = 0;     // closes of a document that was not open
  int workersStarted = 0;  // worker processes started
};

struct PdfEngineOptions;

// PDF work on files from outside, done by a worker program of our own
// (pdf_worker/) so that it can be stopped: the PDF library can loop forever
// or inflate a small file into gigabytes. The engine starts the worker on
// first use, caps its address space, sends it one job at a time and ends it
// when a job passes its limit (pdf_limits.h) or after it died; the job then
// fails with a PdfJobEndedError and the next job runs at once, on a fresh
// worker. Documents stay open across workers: the engine keeps their bytes
// and opens them again in the next worker when a job needs them, except the
// document whose job ended a worker, whose later jobs fail at once.
//
// Every job returns a future that settles on the engine's own thread; await
// it on the UI loop (qcorofuture.h). Jobs may be asked for from any thread
// and run in the order asked for. A job on a document that is not open
// (never opened, or closed) fails with StateError, a page outside the
// document with RangeError. The destructor never waits for the worker: it
// ends it, and the jobs not answered yet fail with StateError.
class PdfEngine {
 public:
  PdfEngine();
  explicit PdfEngine(PdfEngineOptions options);
  ~PdfEngine();
  PdfEngine(const PdfEngine&) = delete;
  PdfEngine& operator=(const PdfEngine&) = delete;

  // Opens a document from the bytes, without a password. Fails with
  // PdfOpenError when the bytes are no readable document. A document without
  // pages opens, with a page count of 0.
  QFuture<PdfDocumentId> open(QByteArray bytes);
  // Opens the document in the file at `path`: the engine's thread reads the
  // file (a regular file of at most kPdfMaxFileBytes; anything else fails
  // with PdfOpenError, so that a pipe or a device is never read without
  // end), then opens its bytes as open() does.
  QFuture<PdfDocumentId> openFile(QString path);
  QFuture<int> pageCount(PdfDocumentId document);
  // The page's full text and its fragments (see pdf_page_text.h).
  QFuture<PdfPageText> pageText(PdfDocumentId document, int page);
  // Every page's size in points, in page order (one job however many pages
  // there are); an empty size for a page that has none.
  QFuture<QList<QSizeF>> pagePointSizes(PdfDocumentId document);
  // The whole page scaled to `pixels`; a null image when rendering failed,
  // or when `pixels` is empty or longer than kPdfMaxRenderSide on a side.
  QFuture<QImage> render(PdfDocumentId document, int page, QSize pixels);
  // Releases the document; never waits for a worker that has to be ended.
  // Closing one that is not open fails with StateError and is counted as a
  // stray close.
  QFuture<void> close(PdfDocumentId document);

  PdfEngineCounts counts() const;

  // Expires when the engine is destroyed: work that outlives a wait checks
  // it before it asks the engine again. UI thread, like the engine's owner.
  std::weak_ptr<const void> lifetime() const { return lifetime_; }

  // Tests: runs on the engine's thread before each job goes to the worker,
  // so that a test can hold jobs back (block in the hook); the job's limit
  // starts after it. Set it while no job runs; an empty function removes it.
  // It lives as long as the thread, which may outlast the engine.
  void setJobHookForTest(std::function<void(PdfJobKind)> hook);

  // The engine's side of the worker, on the engine's thread (pdf_engine.cpp).
  struct Client;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};

// How an engine runs its worker.
struct PdfEngineOptions {
  QString program = QString();  // empty: defaultPdfWorkerProgram()
  QStringList arguments = {};
  PdfJobLimits limits = {};
  qint64 addressSpaceBytes = kPdfWorkerAddressSpace;
};

}  // namespace qv
