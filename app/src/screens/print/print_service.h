#pragma once

// The platform's print service as the print preview uses it: whether it can
// turn PDF pages into images, the page images of a PDF one page at a time,
// and a print job that asks the system print dialog for the paper and then
// for the document laid out on it.
//
// Thread: the UI thread.

#include "print/print_document.h"
#include "ui/foundation/scope.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class FirstRunCoachTour;
class GlobalMenuController;
class OneShotTimers;
class PrintService;

// The page images of one PDF, made one after another. Destroying it, or
// cancel(), stops the work; a next() waiting then gives none.
class PageRasterSequence {
 public:
  virtual ~PageRasterSequence() = default;
  // The next page's image, or none after the last page (or once
  // cancelled). Failures (a PDF that does not open, a page that does not
  // render) throw. One call at a time.
  virtual QCoro::Task<std::optional<QImage>> next() = 0;
  virtual void cancel() = 0;
};

// Answers the PDF to print for the page format chosen in the print dialog.
using PrintLayoutCallback = std::function<QCoro::Task<QByteArray>(PrintPageFormat chosen)>;

class PrintService {
 public:
  virtual ~PrintService() = default;
  virtual bool canRasterize() const = 0;
  // The pages of `pdf` at `dpi` dots per inch: a page of w × h points
  // becomes an image of about w × dpi / 72 by h × dpi / 72 pixels.
  virtual std::unique_ptr<PageRasterSequence> rasterize(QByteArray pdf, double dpi) = 0;
  // Shows the print dialog for a job named `jobName` that starts on
  // `format`; when the user prints, asks `layout` for the document on the
  // chosen paper and prints it. Completes when the job was handed to the
  // system (true) or the dialog was cancelled (false). Failures, those of
  // `layout` included, throw.
  virtual QCoro::Task<bool> printPdf(QString jobName, PrintPageFormat format, PrintLayoutCallback layout) = 0;
};

// The process objects the print preview takes: the print service, and
// the global menu and the first-run tour its menu button follows. Each
// outlives every screen.
struct PrintPreviewServices {
  PrintService* print = nullptr;
  GlobalMenuController* menu = nullptr;
  FirstRunCoachTour* tour = nullptr;
  // The preview's render debounce runs on these; null: the system's.
  OneShotTimers* timers = nullptr;
};

// Publishes them to the views below `host` (app/main places it at the root).
class PrintServiceScope final : public Scope {
  Q_OBJECT
 public:
  PrintServiceScope(QWidget* host, PrintPreviewServices services) : Scope(host), services_(services) {}
  const PrintPreviewServices& services() const { return services_; }
  // The nearest scope's services, or null.
  static const PrintPreviewServices* find(const QWidget* view);

 private:
  PrintPreviewServices services_;
};

// The pixel size of a page of `points` at `dpi`, at least 1 × 1.
QSize rasterPixelsOf(QSizeF points, double dpi);

}  // namespace qv
