#pragma once

// The print service on Linux: page images from the process's PdfEngine
// (QtPdf in its worker program), printing through Qt PrintSupport's
// QPrintDialog and QPrinter, which hand the job to CUPS.
//
// A print job shows the dialog on a QPrinter set up for the job's paper and
// margins; the paper and margins chosen there become the page format given
// to the layout callback, and the PDF it answers is rendered page by page at
// the printer's resolution, at most kMaxPrintDpi, each image painted onto the
// printer and released before the next page is rendered.
//
// Thread: the UI thread.

#include "screens/print/print_service.h"

#include <QPageLayout>
#include <memory>

class QPrinter;

namespace qv {

class PdfEngine;

// A Letter page at 1200 dpi would be a half-gigabyte image.
inline constexpr double kMaxPrintDpi = 300;

// Shows the print dialog for `printer` and answers whether the user chose to
// print; the dialog writes its choices into `printer`. Tests put a step of
// their own in its place.
using PrintDialogStep = std::function<QCoro::Task<bool>(QPrinter& printer)>;

// QPrintDialog, window-modal over the active window, awaited without
// blocking the loop.
PrintDialogStep systemPrintDialogStep();

class QtPrintService final : public PrintService {
 public:
  explicit QtPrintService(std::shared_ptr<PdfEngine> engine, PrintDialogStep dialog = systemPrintDialogStep());

  bool canRasterize() const override { return engine_ != nullptr; }
  std::unique_ptr<PageRasterSequence> rasterize(QByteArray pdf, double dpi) override;
  QCoro::Task<bool> printPdf(QString jobName, PrintPageFormat format, PrintLayoutCallback layout) override;

 private:
  std::shared_ptr<PdfEngine> engine_;
  PrintDialogStep dialog_;
};

// The paper and margins of `layout` in points; A4 and Letter keep their
// exact sizes (595.2756 × 841.8898 and 612 × 792), not Qt's whole points.
PrintPageFormat printPageFormatOf(const QPageLayout& layout);
// The layout of `format`, portrait, margins in points.
QPageLayout pageLayoutOf(const PrintPageFormat& format);

}  // namespace qv
