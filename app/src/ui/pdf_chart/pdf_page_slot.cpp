#include "ui/pdf_chart/pdf_page_slot.h"

#include "pdf/pdf_page_cache.h"

#include <QPainter>

namespace qv::detail {

void PdfPageSlot::build() {
  if (!cache_->isExact(page_)) cache_->request(page_);
}

void PdfPageSlot::paint(QPainter& painter, const QRectF& box) {
  const QImage image = cache_->peek(page_);
  if (image.isNull() || image.hasAlphaChannel()) painter.fillRect(box, Qt::white);  // paper
  if (image.isNull()) {
    lastFiltering_ = PdfSlotFiltering::blank;
    return;
  }
  // A page too tall to render whole comes narrower than the width asked for
  // and is stretched, so it needs filtering like a stale one.
  const bool crisp = exactMatch_ && cache_->isExact(page_) && image.width() == cache_->pixelWidth();
  lastFiltering_ = crisp ? PdfSlotFiltering::none : PdfSlotFiltering::smooth;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !crisp);
  painter.drawImage(box, image);
  painter.restore();
}

}  // namespace qv::detail
