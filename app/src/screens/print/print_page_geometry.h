#pragma once

// Where the preview's pages lie in its scrolled list: 8 pixels before the
// first, each page as tall as its raster's shape gives at the page width
// plus 12 (the margins around it), 8 after the last. It serves the
// fast-scroll area, which asks it for the page at an offset. Pure values.

#include "ui/widgets/fast_scroll_area.h"

#include <QList>
#include <QSize>
#include <vector>

namespace qv {

inline constexpr qreal kPrintPageListPadding = 8;
inline constexpr qreal kPrintPageGap = 12;
// The widest page at zoom 1 plus the room around it.
inline constexpr qreal kPrintPageMaxWindow = 760;
inline constexpr qreal kPrintPageSideRoom = 24;

class PrintPageGeometry final : public FastScrollGeometry {
 public:
  // One page per raster size (w × h pixels), shown `pageWidth` wide.
  PrintPageGeometry(qreal pageWidth, const QList<QSize>& rasters);

  // The top of every page and, last, the end of the last page.
  const std::vector<qreal>& offsets() const { return offsets_; }
  qreal pageWidth() const { return pageWidth_; }
  // The displayed height of page `index`'s image.
  qreal imageHeight(int index) const;
  // The largest k with offsets[k] <= offset; 0 before the first page.
  int pageAt(qreal offset) const;

  int indexAt(const FastScrollMetrics& metrics, qreal offset) const override;
  qreal startOffsetOf(const FastScrollMetrics& metrics, int index) const override;

 private:
  qreal pageWidth_;
  std::vector<qreal> offsets_;
};

// The page width for a body `available` pixels wide at `zoom`:
// max(1, min(available, 760) - 24) × zoom.
qreal printPreviewPageWidth(qreal available, qreal zoom);
// The raster resolution that puts one pixel of a page `pagePoints` wide on
// one physical pixel when shown `pageWidth` logical pixels wide.
double printPreviewResolution(qreal pageWidth, qreal devicePixelRatio, double pagePoints);

}  // namespace qv
