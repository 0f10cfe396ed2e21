#pragma once

#include "pdf/pdf_chart_renderer.h"
#include "pdf/pdf_engine.h"

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPromise>
#include <QSizeF>
#include <memory>
#include <optional>

namespace qv {

// One open PDF chart, rendered page by page through the engine. It owns its
// document: `dispose` closes it, once, after the renders already running
// finished. A render holds the renderer while it runs, so its owner may let
// go of it (disposed or not) at any time; it is therefore always made with
// std::make_shared. UI thread only.
// The bitmap size of a page of aspect ratio `ratio` rendered `pixelWidth`
// wide: pixelWidth × round(pixelWidth / ratio), or, when that height passes
// kPdfMaxRenderSide, the largest width whose rounded height does not (at
// least one pixel wide), so that an extreme page still gets an image.
QSize pdfRenderPixelSize(int pixelWidth, double ratio);

// `page` (the engine leaves its background transparent) drawn on white, as
// an opaque image that a screen copies without blending.
QImage onWhitePaper(const QImage& page);

class PdfiumChartRenderer final : public PdfChartRenderer, public std::enable_shared_from_this<PdfiumChartRenderer> {
 public:
  // The width of a US Letter page over its height, for a page without a size.
  static constexpr double kLetterAspectRatio = 8.5 / 11.0;

  // Wraps `document`, which the caller opened on `engine` and hands over;
  // reads its page sizes first. When that fails the document
  // is closed and the failure passed on. Once `engine` is destroyed (its
  // lifetime), renders give nothing and the disposal closes nothing.
  static QCoro::Task<std::shared_ptr<PdfiumChartRenderer>> over(PdfEngine& engine, PdfDocumentId document);

  // Both fail with StateError "PDF chart is closed" once disposal began.
  int pageCount() const override;
  // Width over height of page `page`; kLetterAspectRatio when the page has
  // no width or height. RangeError for a page outside the document.
  double aspectRatio(int page) const override;

  // Page `page` rendered `pixelWidth` wide, its height following the page's
  // aspect ratio; a null image when the renderer is closed or the render
  // failed. The image is opaque, on white (onWhitePaper, made on a pool
  // thread, not the caller's). A page so tall that its height would pass kPdfMaxRenderSide is
  // rendered at the largest width whose height fits (see
  // pdfRenderPixelSize); its viewer stretches it to the true shape.
  QCoro::Task<QImage> renderPage(int page, int pixelWidth) override;

  // Closes the document once no render is in flight. Every call returns the
  // completion of the first.
  QFuture<void> dispose() override;

  PdfiumChartRenderer(PdfEngine& engine, PdfDocumentId document, QList<QSizeF> pageSizes);

 private:
  void checkOpen() const;
  void renderFinished();

  PdfEngine& engine_;
  std::weak_ptr<const void> engineAlive_;
  PdfDocumentId document_;
  QList<QSizeF> pageSizes_;
  bool closed_ = false;
  int inFlight_ = 0;
  std::shared_ptr<QPromise<void>> pendingClose_;
  std::optional<QFuture<void>> disposal_;
};

}  // namespace qv
