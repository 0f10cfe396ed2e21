#pragma once

#include "core/errors.h"
#include "keyboard/one_shot_timers.h"
#include "pdf/pdf_chart_renderer.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

class PdfEngine;

// A chart that cannot be shown; message() is the text for the user.
class PdfChartOpenException : public QvError {
 public:
  using QvError::QvError;
};

// The refusal for a chart file that is not there.
QString pdfChartMissingMessage();
// The refusal for a file that is no readable PDF, is protected by a
// password or took longer than kPdfOpenLimit to open.
QString pdfChartCorruptedMessage();

// The process-wide engine of the PDF charts on screen, made on first use
// and kept to the process's end; renderers refer to it as long as they
// live. The process state reset (tests only, with no renderer left) ends
// it and its worker. UI thread.
PdfEngine& pdfChartEngine();

// Opens the PDF chart in `file` on pdfChartEngine(). Fails with
// PdfChartOpenException: pdfChartMissingMessage() when the file does not
// exist (the engine is not asked), else pdfChartCorruptedMessage() when the
// open (with the page sizes) fails or takes longer than kPdfOpenLimit, as
// `timers` measure it; a document that opens after that is closed again.
// restorePlatformPdfiumFontInfo runs after every attempt that reached the
// engine. UI thread; `timers` must outlive the task.
QCoro::Task<std::shared_ptr<PdfChartRenderer>> openPdfiumChartRenderer(QString file,
                                                                       OneShotTimers& timers = systemTimers());

// How the PDF chart view opens a chart.
using PdfChartRendererOpener = std::function<QCoro::Task<std::shared_ptr<PdfChartRenderer>>(QString file)>;

// The opener every PDF chart view uses: openPdfiumChartRenderer until a
// test replaces it; the process state reset puts that back. UI thread.
PdfChartRendererOpener& pdfChartRendererOpener();

}  // namespace qv
