#pragma once

#include <QRectF>

class QPainter;

namespace qv {

class PdfPageCache;

namespace detail {

// How a slot last drew its page.
enum class PdfSlotFiltering {
  blank,   // no image yet: plain white
  none,    // an exact image that maps pixel for pixel
  smooth,  // a stale image, a zoom in progress or a stretched extreme page
};

// One page of the PDF column, built for one layout pass: asks the cache
// for its page while the page is not exact (at every build, so a failed
// render is asked for again) and draws what the cache holds, stretched to
// the page's box. UI thread.
class PdfPageSlot {
 public:
  PdfPageSlot(PdfPageCache& cache, int page, bool exactMatch) : cache_(&cache), page_(page), exactMatch_(exactMatch) {}

  int page() const { return page_; }
  void build();
  // Draws the page into `box` (P by P / aspect ratio).
  void paint(QPainter& painter, const QRectF& box);
  PdfSlotFiltering lastFiltering() const { return lastFiltering_; }

 private:
  PdfPageCache* cache_;
  int page_;
  bool exactMatch_;
  PdfSlotFiltering lastFiltering_ = PdfSlotFiltering::blank;
};

}  // namespace detail
}  // namespace qv
