#pragma once

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QImage>

namespace qv {

// One open PDF chart as its views see it: its pages, their shapes and their
// images. Made with std::make_shared: a render holds its renderer until it
// answers. UI thread only.
class PdfChartRenderer {
 public:
  virtual ~PdfChartRenderer() = default;

  // Both fail with StateError "PDF chart is closed" once disposal began.
  virtual int pageCount() const = 0;
  // Width over height of page `page`.
  virtual double aspectRatio(int page) const = 0;
  // Page `page` rendered about `pixelWidth` wide; a null image when the
  // renderer is closed or the render failed.
  virtual QCoro::Task<QImage> renderPage(int page, int pixelWidth) = 0;
  // Releases the document once no render is in flight. Every call returns
  // the completion of the first.
  virtual QFuture<void> dispose() = 0;
};

}  // namespace qv
