/*
 * Turns raster sizes into a running table of page tops and answers the lookups from it, by index
 * or by binary search. The two free functions give the width the pages are shown at and the raster
 * resolution that suits it.
 */
#include "screens/print/print_page_geometry.h"

#include <algorithm>

namespace qv {

PrintPageGeometry::PrintPageGeometry(qreal pageWidth, const QList<QSize>& rasters)
    : FastScrollGeometry(static_cast<int>(rasters.size()), 1, kPrintPageListPadding, kPrintPageListPadding),
      pageWidth_(pageWidth) {
  offsets_.reserve(static_cast<size_t>(rasters.size()) + 1);
  // The table holds one entry more than there are pages, so imageHeight can subtract neighbours.
  // At width 100 a 200 × 400 raster has aspect 0.5 and takes 200 + 12, giving 8 and 220.
  offsets_.push_back(kPrintPageListPadding);
  for (const QSize& raster : rasters) {
    const qreal aspect = raster.height() > 0 ? qreal(raster.width()) / raster.height() : 1;
    offsets_.push_back(offsets_.back() + pageWidth_ / aspect + kPrintPageGap);
  }
}

qreal PrintPageGeometry::imageHeight(int index) const {
  return offsets_.at(static_cast<size_t>(index) + 1) - offsets_.at(static_cast<size_t>(index)) - kPrintPageGap;
}

// With no pages the loop does not run and the result is 0, which is then not a valid page index.
int PrintPageGeometry::pageAt(qreal offset) const {
  int lo = 0;
  int hi = itemCount();
  while (lo + 1 < hi) {
    const int mid = (lo + hi) / 2;
    // A NaN offset compares false: it goes to the lower half.
    if (!(offsets_[static_cast<size_t>(mid)] <= offset)) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return lo;
}

int PrintPageGeometry::indexAt(const FastScrollMetrics&, qreal offset) const { return pageAt(offset); }

qreal PrintPageGeometry::startOffsetOf(const FastScrollMetrics&, int index) const {
  if (itemCount() == 0) return 0;
  return offsets_[static_cast<size_t>(std::clamp(index, 0, itemCount() - 1))];
}

// Zoom applies after the cap: 1000 available at zoom 2 gives (760 - 24) × 2 = 1472.
qreal printPreviewPageWidth(qreal available, qreal zoom) {
  return std::max<qreal>(1, std::min(available, kPrintPageMaxWindow) - kPrintPageSideRoom) * zoom;
}

double printPreviewResolution(qreal pageWidth, qreal devicePixelRatio, double pagePoints) {
  if (pagePoints <= 0) return 72;
  return pageWidth * devicePixelRatio / pagePoints * 72.0;
}

}  // namespace qv
