/*
 * Renders a PDF page by page through the engine and paints the images onto a QPrinter. printPdf()
 * lets the dialog step change the printer, asks the layout callback for a PDF on the resulting
 * paper, then pulls images from a sequence made by rasterize(). A sequence and its running next()
 * share one state object: a cancel sets a flag and closes the document, and the coroutine sees the
 * flag when its engine job returns.
 */
#include "screens/print/print_service_qt.h"

#include "core/errors.h"
#include "pdf/pdf_engine.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <QApplication>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <utility>

namespace qv {
namespace {

// What a sequence and its running next() share, so that the sequence may
// go while a job is out.
struct EngineRasterState {
  std::shared_ptr<PdfEngine> engine;
  QByteArray pdf;
  double dpi = 0;
  // Set once the open job has answered and emptied by closeDocument(), so repeated closes send the
  // engine one close at most.
  std::optional<PdfDocumentId> document;
  QList<QSizeF> pagePoints;
  int nextPage = 0;
  bool opened = false;
  bool cancelled = false;

  void closeDocument() {
    // Not awaited: the engine runs the close before any later job.
    if (document) engine->close(*document);
    document.reset();
  }
};

// Takes the state by value, which keeps it alive across each co_await after the sequence is gone.
// The first call opens and measures the PDF; later calls go straight to the next page.
QCoro::Task<std::optional<QImage>> nextEnginePage(std::shared_ptr<EngineRasterState> state) {
  if (state->cancelled) co_return std::nullopt;
  if (!state->opened) {
    // Set before the await, so a call after a failed open gives none instead of opening again.
    state->opened = true;
    auto opening = state->engine->open(state->pdf);
    const PdfDocumentId document = co_await opening;
    state->document = document;
    // A cancel() during the open had no document to close yet, so the close falls to this call.
    if (state->cancelled) {
      state->closeDocument();
      co_return std::nullopt;
    }
    auto measuring = state->engine->pagePointSizes(document);
    state->pagePoints = co_await measuring;
  }
  if (state->cancelled || !state->document || state->nextPage >= state->pagePoints.size()) {
    state->closeDocument();
    co_return std::nullopt;
  }
  // Advanced before the render, so a page that throws is not tried again by the next call.
  const int page = state->nextPage++;
  auto rendering =
      state->engine->render(*state->document, page, rasterPixelsOf(state->pagePoints.at(page), state->dpi));
  QImage image = co_await rendering;
  // Tested before the null check: a cancelled render ends with none, not with an error about the
  // page.
  if (state->cancelled) co_return std::nullopt;
  if (image.isNull()) throw StateError(QStringLiteral("Page %1 of the document could not be drawn").arg(page + 1));
  co_return image;
}

class EngineRasterSequence final : public PageRasterSequence {
 public:
  explicit EngineRasterSequence(std::shared_ptr<EngineRasterState> state) : state_(std::move(state)) {}
  ~EngineRasterSequence() override { cancel(); }

  QCoro::Task<std::optional<QImage>> next() override { return nextEnginePage(state_); }
  void cancel() override {
    state_->cancelled = true;
    state_->closeDocument();
  }

 private:
  std::shared_ptr<EngineRasterState> state_;
};

// Works from the unit in which the size is defined: A4 is 210 mm wide, and 210 × 72 / 25.4 gives
// 595.2756 rather than 595.
QSizeF exactPoints(const QPageSize& size) {
  const QSizeF defined = size.definitionSize();
  switch (size.definitionUnits()) {
    case QPageSize::Millimeter: return defined * 72.0 / 25.4;
    case QPageSize::Inch: return defined * 72.0;
    case QPageSize::Point: return defined;
    default: return size.size(QPageSize::Point);
  }
}

}  // namespace

PrintDialogStep systemPrintDialogStep() {
  return [](QPrinter& printer) -> QCoro::Task<bool> {
    auto* dialog = new QPrintDialog(&printer, QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    co_return result == QDialog::Accepted;
  };
}

QtPrintService::QtPrintService(std::shared_ptr<PdfEngine> engine, PrintDialogStep dialog)
    : engine_(std::move(engine)), dialog_(std::move(dialog)) {}

std::unique_ptr<PageRasterSequence> QtPrintService::rasterize(QByteArray pdf, double dpi) {
  if (!engine_) throw StateError(QStringLiteral("Unable to display the document"));
  auto state = std::make_shared<EngineRasterState>();
  state->engine = engine_;
  state->pdf = std::move(pdf);
  state->dpi = dpi;
  return std::make_unique<EngineRasterSequence>(std::move(state));
}

QCoro::Task<bool> QtPrintService::printPdf(QString jobName, PrintPageFormat format, PrintLayoutCallback layout) {
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setDocName(jobName);
  printer->setPageLayout(pageLayoutOf(format));
  // The PDF carries its own margins: images cover the whole sheet.
  printer->setFullPage(true);
  QCoro::Task<bool> asking = dialog_(*printer);
  const bool chosen = co_await std::move(asking);
  if (!chosen) co_return false;
  // The layout is read after the dialog, because the user may have changed the paper or margins
  // there.
  QCoro::Task<QByteArray> laying = layout(printPageFormatOf(printer->pageLayout()));
  const QByteArray pdf = co_await std::move(laying);
  // A 1200 dpi printer still gets 300 dpi images: a Letter page is drawn at 2550 × 3300 and scaled
  // up to its sheet of 10200 × 13200 device pixels.
  const double dpi = std::min<double>(printer->resolution(), kMaxPrintDpi);
  std::unique_ptr<PageRasterSequence> pages = rasterize(pdf, dpi);
  const QRect sheet = printer->pageLayout().fullRectPixels(printer->resolution());
  // Declared after the printer, so when an exception leaves this coroutine the painter is
  // destroyed while its device still exists.
  QPainter painter;
  int printed = 0;
  while (true) {
    QCoro::Task<std::optional<QImage>> rendering = pages->next();
    std::optional<QImage> image = co_await std::move(rendering);
    if (!image) break;
    // Painting begins with the first image, so an empty PDF or a failing first page starts no job.
    // begin() supplies the first sheet; newPage() is needed from the second on.
    if (printed == 0) {
      if (!painter.begin(printer.get())) throw StateError(QStringLiteral("The printer did not start the job"));
    } else if (!printer->newPage()) {
      throw StateError(QStringLiteral("The printer did not take page %1").arg(printed + 1));
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(sheet, *image);
    ++printed;
  }
  if (printed == 0) throw StateError(QStringLiteral("The document has no pages"));
  if (!painter.end()) throw StateError(QStringLiteral("The printer did not finish the job"));
  co_return true;
}

PrintPageFormat printPageFormatOf(const QPageLayout& layout) {
  QSizeF points = exactPoints(layout.pageSize());
  // The size is defined upright, so a landscape Letter page turns from 612 × 792 into 792 × 612.
  if (layout.orientation() == QPageLayout::Landscape) points.transpose();
  const QMarginsF margins = layout.margins(QPageLayout::Point);
  PrintPageFormat format;
  format.width = points.width();
  format.height = points.height();
  format.marginTop = margins.top();
  format.marginBottom = margins.bottom();
  format.marginLeft = margins.left();
  format.marginRight = margins.right();
  return format;
}

QPageLayout pageLayoutOf(const PrintPageFormat& format) {
  const QSizeF points(format.width, format.height);
  // The fuzzy match allows small differences, so 595.2756 × 841.8898 is recognised as A4; a size
  // without a match stays custom.
  const QPageSize::PageSizeId id = QPageSize::id(points, QPageSize::Point, QPageSize::FuzzyMatch);
  const QPageSize size = id == QPageSize::Custom ? QPageSize(points, QPageSize::Point) : QPageSize(id);
  // QMarginsF takes left, top, right, bottom, which is not the order of the fields in
  // PrintPageFormat.
  const QMarginsF margins(format.marginLeft, format.marginTop, format.marginRight, format.marginBottom);
  return {size, QPageLayout::Portrait, margins, QPageLayout::Point};
}

}  // namespace qv
