/*
 * Reads a document's page sizes, renders its pages onto white and closes the document when the
 * last render is done. Each render counts itself in inFlight_ from before its first wait until
 * renderFinished(). dispose() shuts out new renders and starts closeWhenIdle(), which waits on
 * pendingClose_ if renders are still running; the render that brings the count to zero completes
 * that promise.
 */
#include "pdf/pdfium_chart_renderer.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/worker_run.h"

#include <qcoro/qcorofuture.h>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// Waits until no render uses the document any more, then releases it.
QCoro::Task<> closeWhenIdle(PdfEngine& engine, PdfDocumentId document, std::shared_ptr<QPromise<void>> pending,
                            std::shared_ptr<QPromise<void>> disposal) {
  const std::weak_ptr<const void> engineAlive = engine.lifetime();
  if (pending) {
    QFuture<void> idle = pending->future();
    co_await idle;
  }
  // An engine that went meanwhile took its documents with it.
  if (!engineAlive.expired()) {
    auto closing = engine.close(document);
    try {
      co_await closing;
    } catch (const std::exception&) {
      // Releasing the document never reports a failure.
    }
  }
  // Reached whether the close succeeded, threw a std::exception or was skipped, so whoever waits
  // on dispose() is released in those cases.
  disposal->finish();
}

}  // namespace

QImage onWhitePaper(const QImage& page) {
  QImage paper(page.size(), QImage::Format_RGB32);
  paper.fill(Qt::white);
  QPainter painter(&paper);
  painter.drawImage(0, 0, page);
  painter.end();
  return paper;
}

// Needs a ratio above zero, which aspectRatio() provides. Were the limit 1000, a width of 800 at
// ratio 0.5 would need a height of 1600; the width then becomes floor(1000 × 0.5) = 500 and the
// result 500 by 1000.
QSize pdfRenderPixelSize(int pixelWidth, double ratio) {
  const auto heightAt = [ratio](int width) { return std::lround(width / ratio); };
  if (heightAt(pixelWidth) <= kPdfMaxRenderSide) return {pixelWidth, static_cast<int>(heightAt(pixelWidth))};
  int width = std::max(1, static_cast<int>(std::floor(kPdfMaxRenderSide * ratio)));
  while (width > 1 && heightAt(width) > kPdfMaxRenderSide) --width;
  // Only a width of 1 can still be too high after the loop; its height is cut to the limit.
  return {width, static_cast<int>(std::min<long>(heightAt(width), kPdfMaxRenderSide))};
}

QCoro::Task<std::shared_ptr<PdfiumChartRenderer>> PdfiumChartRenderer::over(PdfEngine& engine, PdfDocumentId document) {
  const std::weak_ptr<const void> engineAlive = engine.lifetime();
  QList<QSizeF> sizes;
  std::exception_ptr failure;
  try {
    auto measuring = engine.pagePointSizes(document);
    sizes = co_await measuring;
  } catch (...) {
    // co_await is not allowed inside a catch block, so the exception is kept and the document
    // closed further down.
    failure = std::current_exception();
  }
  if (failure && engineAlive.expired()) std::rethrow_exception(failure);
  if (failure) {
    auto closing = engine.close(document);
    try {
      co_await closing;
    } catch (const std::exception&) {
      // The failure to read the document is the one to report.
    }
    std::rethrow_exception(failure);
  }
  auto renderer = std::make_shared<PdfiumChartRenderer>(engine, document, sizes);
  co_return renderer;
}

PdfiumChartRenderer::PdfiumChartRenderer(PdfEngine& engine, PdfDocumentId document, QList<QSizeF> pageSizes)
    : engine_(engine), engineAlive_(engine.lifetime()), document_(document), pageSizes_(std::move(pageSizes)) {}

void PdfiumChartRenderer::checkOpen() const {
  if (closed_) throw StateError(QStringLiteral("PDF chart is closed"));
}

int PdfiumChartRenderer::pageCount() const {
  checkOpen();
  return static_cast<int>(pageSizes_.size());
}

double PdfiumChartRenderer::aspectRatio(int page) const {
  checkOpen();
  if (page < 0 || page >= pageSizes_.size()) throw RangeError(QStringLiteral("No such page: %1").arg(page));
  const QSizeF size = pageSizes_[page];
  if (size.width() > 0 && size.height() > 0) return size.width() / size.height();
  return kLetterAspectRatio;
}

QCoro::Task<QImage> PdfiumChartRenderer::renderPage(int page, int pixelWidth) {
  if (closed_ || engineAlive_.expired()) co_return QImage();
  // The frame resumes after the engine's answer, when the owner may be gone.
  const std::shared_ptr<PdfiumChartRenderer> self = shared_from_this();
  // Counted before the first wait, so that a dispose() during the render sees it and holds the
  // close back.
  ++inFlight_;
  QImage image;
  try {
    const double ratio = aspectRatio(page);
    const QSize pixels = pdfRenderPixelSize(pixelWidth, ratio);
    auto rendering = engine_.render(document_, page, pixels);
    const QImage rendered = co_await rendering;
    if (!rendered.isNull()) {
      // The lambda holds its own QImage and nothing of the renderer, so the pool thread touches no
      // UI-thread state.
      auto flattening = runOnWorker([rendered] { return onWhitePaper(rendered); });
      image = co_await flattening;
    }
  } catch (const std::exception&) {
    image = QImage();  // a failed render shows nothing
  }
  renderFinished();
  co_return image;
}

void PdfiumChartRenderer::renderFinished() {
  --inFlight_;
  if (inFlight_ == 0 && pendingClose_) {
    pendingClose_->finish();
    pendingClose_.reset();
  }
}

QFuture<void> PdfiumChartRenderer::dispose() {
  if (disposal_) return *disposal_;
  // Set before inFlight_ is looked at: from here renderPage() turns new calls away, so the count
  // can only fall. With two renders running it goes 2, 1, 0, and the second to finish releases the
  // close.
  closed_ = true;
  auto disposal = std::make_shared<QPromise<void>>();
  disposal->start();
  disposal_ = disposal->future();
  if (inFlight_ > 0) {
    pendingClose_ = std::make_shared<QPromise<void>>();
    pendingClose_->start();
  }
  // The coroutine gets the document id and shared promises, not the renderer, so the renderer may
  // be released while the close waits.
  runDetached(QStringLiteral("Closing a PDF chart"), closeWhenIdle(engine_, document_, pendingClose_, disposal));
  return *disposal_;
}

}  // namespace qv
