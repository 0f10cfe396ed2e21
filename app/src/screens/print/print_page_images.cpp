#include "screens/print/print_page_images.h"

#include "core/background_task.h"
#include "core/worker_run.h"

#include <qcoro/qcorofuture.h>
#include <QBuffer>
#include <QPointer>

namespace qv {
namespace {

QImage decodePrintPage(const QByteArray& png) { return QImage::fromData(png, "PNG"); }

// The bytes are taken by value, so they outlast a change of page set during the decode; the owner
// is tested after the wait because it may be gone by then.
QCoro::Task<> decodeIntoDecoder(QPointer<QObject> owner, QByteArray png, std::function<void(QImage)> done) {
  auto decoding = runOnWorker([png] { return decodePrintPage(png); });
  QImage image = co_await decoding;
  if (owner) done(std::move(image));
}

}  // namespace

QByteArray encodePrintPage(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // A light compression: pages are mostly white, and a page's encoding
  // should take less time than its rasterisation.
  image.save(&buffer, "PNG", 80);
  return png;
}

PrintPageDecoder::PrintPageDecoder(std::function<void()> decoded, QObject* parent)
    : QObject(parent), decodedCallback_(std::move(decoded)) {}

void PrintPageDecoder::setPages(PrintPages pages) {
  ++set_;
  for (auto it = decoded_.cbegin(); it != decoded_.cend(); ++it) standIns_.insert(it.key(), it.value());
  decoded_.clear();
  recent_.clear();
  pending_.clear();
  pages_ = std::move(pages);
}

QImage PrintPageDecoder::imageFor(int index) {
  if (index < 0 || index >= pages_.size()) return {};
  const auto found = decoded_.constFind(index);
  if (found != decoded_.cend()) {
    recent_.removeOne(index);
    recent_.push_back(index);
    return found.value();
  }
  decode(index);
  return standIns_.value(index);
}

void PrintPageDecoder::decode(int index) {
  // Repaints may ask for the same page many times while its decode runs; pending_ keeps that to
  // one worker.
  if (pending_.contains(index)) return;
  pending_.insert(index, true);
  const quint64 set = set_;
  runDetached(this, QStringLiteral("print page decode"),
              decodeIntoDecoder(this, pages_.at(index).png, [this, set, index](QImage image) {
                // setPages has already cleared pending_, so a late result must leave before it
                // removes the new set's mark for the same index.
                if (set != set_) return;
                pending_.remove(index);
                keep(index, std::move(image));
                if (decodedCallback_) decodedCallback_();
              }));
}

void PrintPageDecoder::keep(int index, QImage image) {
  decoded_.insert(index, std::move(image));
  standIns_.remove(index);
  recent_.push_back(index);
  while (recent_.size() > kKeptPages) decoded_.remove(recent_.takeFirst());
}

}  // namespace qv
