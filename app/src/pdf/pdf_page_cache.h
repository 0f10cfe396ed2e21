#pragma once

#include "pdf/pdf_chart_renderer.h"

#include <qcoro/qcorotask.h>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <map>
#include <memory>

namespace qv {

// The rendered pages of one PDF chart view at one pixel width: at most
// kCapacity exact images (least recently requested or arrived evicted),
// plus the images of the previous width, shown until the exact ones
// arrive. It uses its renderer and never disposes it. A page is never in
// flight twice at one width; a render that comes back after a width change
// or after dispose() is dropped. `changed` tells of each exact image that
// arrived. UI thread.
//
// Invariants: no page is both exact and stale; the recency list holds
// exactly the exact pages.
class PdfPageCache final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kCapacity = 8;

  explicit PdfPageCache(std::shared_ptr<PdfChartRenderer> renderer, QObject* parent = nullptr);

  int pageCount() const { return renderer_->pageCount(); }
  double aspectRatio(int page) const { return renderer_->aspectRatio(page); }

  // A new width (above 0, not the current one) turns every exact image
  // stale, drops the earlier stale ones and abandons the renders in flight.
  void setPixelWidth(int width);
  int pixelWidth() const { return pixelWidth_; }
  // Touches an exact page, or starts its render at the pixel width unless
  // it is in flight. Nothing before the first width, after dispose() or for
  // a page outside the document.
  void request(int page);
  // The exact image of `page`, else its stale one, else a null image.
  QImage peek(int page) const;
  bool isExact(int page) const { return exact_.contains(page); }
  // Drops every image; later arrivals are dropped and nothing notifies.
  void dispose();

  // What the cache holds, for tests.
  QList<int> exactPages() const;
  QList<int> stalePages() const;
  const QList<int>& recency() const { return recency_; }
  const QSet<int>& inFlight() const { return inFlight_; }

 signals:
  void changed();

 private:
  QCoro::Task<> render(int page, int generation);
  void touch(int page);
  void trim();

  std::shared_ptr<PdfChartRenderer> renderer_;
  std::map<int, QImage> exact_;
  QSet<int> inFlight_;
  std::map<int, QImage> stale_;
  QList<int> recency_;  // least recent first
  int pixelWidth_ = 0;
  bool disposed_ = false;
  int generation_ = 0;
};

}  // namespace qv
