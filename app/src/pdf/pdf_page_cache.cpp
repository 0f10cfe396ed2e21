/*
 * Keeps rendered pages in step with the requested width. A request enters a page in inFlight_ and
 * starts a coroutine, which stores the arriving image as exact, removes the stale one, marks the
 * page most recent, evicts beyond capacity and emits changed. The generation number ties a render
 * to the width it was started for.
 */
#include "pdf/pdf_page_cache.h"

#include "core/background_task.h"

namespace qv {

PdfPageCache::PdfPageCache(std::shared_ptr<PdfChartRenderer> renderer, QObject* parent)
    : QObject(parent), renderer_(std::move(renderer)) {}

void PdfPageCache::setPixelWidth(int width) {
  if (width <= 0 || width == pixelWidth_) return;
  pixelWidth_ = width;
  ++generation_;
  inFlight_.clear();
  stale_ = std::move(exact_);
  // A moved-from map is valid but of unspecified content, so it is emptied explicitly.
  exact_.clear();
  recency_.clear();
}

void PdfPageCache::request(int page) {
  if (disposed_ || pixelWidth_ <= 0 || page < 0 || page >= pageCount()) return;
  if (exact_.contains(page)) {
    touch(page);
    return;
  }
  if (inFlight_.contains(page)) return;
  // Entered before the coroutine starts, since render() runs at once up to its first suspension
  // and takes the entry out itself.
  inFlight_.insert(page);
  runDetached(this, QStringLiteral("Rendering a PDF chart page"), render(page, generation_));
}

QCoro::Task<> PdfPageCache::render(int page, int generation) {
  const StillThere alive(this);
  auto rendering = renderer_->renderPage(page, pixelWidth_);
  QImage image = co_await rendering;
  // alive is tested first, as the cache may be gone after the wait. A render of an older width
  // must also leave inFlight_ alone: the entry there may belong to a newer render of the same
  // page.
  if (!alive || generation != generation_) co_return;  // a late image is dropped with the frame
  inFlight_.remove(page);
  if (disposed_ || image.isNull()) co_return;  // a failed page renders again at its next request
  exact_[page] = std::move(image);
  stale_.erase(page);
  touch(page);
  trim();
  emit changed();
}

void PdfPageCache::touch(int page) {
  recency_.removeOne(page);
  recency_.append(page);
}

void PdfPageCache::trim() {
  while (recency_.size() > kCapacity) exact_.erase(recency_.takeFirst());
}

QImage PdfPageCache::peek(int page) const {
  if (const auto found = exact_.find(page); found != exact_.end()) return found->second;
  if (const auto found = stale_.find(page); found != stale_.end()) return found->second;
  return {};
}

void PdfPageCache::dispose() {
  disposed_ = true;
  exact_.clear();
  stale_.clear();
  recency_.clear();
  disconnect(this, &PdfPageCache::changed, nullptr, nullptr);
}

QList<int> PdfPageCache::exactPages() const {
  QList<int> pages;
  for (const auto& [page, image] : exact_) pages << page;
  return pages;
}

QList<int> PdfPageCache::stalePages() const {
  QList<int> pages;
  for (const auto& [page, image] : stale_) pages << page;
  return pages;
}

}  // namespace qv
