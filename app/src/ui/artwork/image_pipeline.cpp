/*
 * Turns artwork sources into decoded pictures and shares them through one cache.
 * ImageCache::picture answers from the cache, joins a load already pending for the key, or starts
 * fulfil, which loads the source, takes its first frame and settles a promise. The continuation on
 * that promise's future then moves the result from pending_ to entries_. File reads and decoding
 * run on workers, while the cache's own maps have no lock and must stay on the UI thread.
 */
#include "ui/artwork/image_pipeline.h"

#include "core/process_state.h"
#include "core/worker_run.h"

#include <qcoro/qcorofuture.h>
#include <QBuffer>
#include <QFile>
#include <QFuture>
#include <QImageReader>
#include <QPromise>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// Held in a function so that it exists from the first use, whatever the order of static
// initialisation. It returns a reference so that the scoped hook can replace it.
std::function<void(const QImage&)>& releaseHook() {
  static std::function<void(const QImage&)> hook;
  return hook;
}

OneShotTimers*& installedTimers() {
  static OneShotTimers* timers = nullptr;
  return timers;
}

void resetImagePipelineForTesting() { ImageCache::instance().clear(); }
const ProcessStateReset kImagePipelineReset(&resetImagePipelineForTesting);

// A reader over its own copy of the bytes, for the frames after the first.
struct OwnedReader {
  // The buffer points at these bytes and the reader at the buffer, so the order of the members
  // matters: destruction runs backwards and ends the reader first.
  QByteArray bytes;
  QBuffer buffer;
  QImageReader reader;
  explicit OwnedReader(QByteArray b) : bytes(std::move(b)), buffer(&bytes) {
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
  }
};

}  // namespace

DecodedCover::DecodedCover(QImage first, std::shared_ptr<QImageReader> later)
    : first_(std::move(first)), later_(std::move(later)) {}

QCoro::Task<std::optional<QImage>> DecodedCover::nextFrame() {
  if (first_) {
    std::optional<QImage> frame = std::move(first_);
    // Moving out of an optional leaves it engaged, so without the reset the next call would hand
    // out an emptied image instead of reading on.
    first_.reset();
    co_return frame;
  }
  // The worker holds its own share of the reader, so dispose may drop later_ during a read. Calls
  // must not overlap, since they would use one reader on two threads.
  std::shared_ptr<QImageReader> reader = later_;
  if (!reader) co_return std::nullopt;
  auto reading = runOnWorker([reader]() -> std::optional<QImage> {
    if (!reader->canRead()) return std::nullopt;
    QImage frame = reader->read();
    if (frame.isNull()) return std::nullopt;
    return frame;
  });
  std::optional<QImage> frame = co_await reading;
  co_return frame;
}

void DecodedCover::dispose() {
  if (first_) releaseArtworkImage(*first_);
  first_.reset();
  later_.reset();
}

void releaseArtworkImage(const QImage& image) {
  if (releaseHook()) releaseHook()(image);
}

ScopedArtworkReleaseHook::ScopedArtworkReleaseHook(std::function<void(const QImage&)> hook) {
  releaseHook() = std::move(hook);
}
ScopedArtworkReleaseHook::~ScopedArtworkReleaseHook() { releaseHook() = nullptr; }

OneShotTimers& artworkTimers() { return installedTimers() ? *installedTimers() : systemTimers(); }

// The earlier timers are remembered, so scopes can nest as long as they end in reverse order.
ScopedArtworkTimers::ScopedArtworkTimers(OneShotTimers& timers) : previous_(installedTimers()) {
  installedTimers() = &timers;
}
ScopedArtworkTimers::~ScopedArtworkTimers() { installedTimers() = previous_; }

QSize scaledToShorterSide(const QSize& size, int target) {
  // For 300 x 200 and a target of 100 the scale is 0.5 and the result 150 x 100. Both sides must
  // be above 0, because the shorter one divides.
  const double scale = static_cast<double>(target) / std::min(size.width(), size.height());
  return QSize(std::max(1, static_cast<int>(std::lround(size.width() * scale))),
               std::max(1, static_cast<int>(std::lround(size.height() * scale))));
}

QCoro::Task<DecodedCover> decodePlainly(QByteArray bytes, std::optional<int> target) {
  auto decoding = runOnWorker([bytes, target] {
    auto owned = std::make_shared<OwnedReader>(bytes);
    const QSize size = owned->reader.size();
    // The scaled size has to be set before the read. With a target of 200, a 1200 x 800 picture is
    // decoded at 300 x 200, and a 150 px one or one of unknown size is left as it is.
    if (target && size.isValid() && *target < std::min(size.width(), size.height()))
      owned->reader.setScaledSize(scaledToShorterSide(size, *target));
    QImage first = owned->reader.read();
    if (first.isNull()) throw FormatError(QStringLiteral("Undecodable artwork: ") + owned->reader.errorString());
    // The reader keeps its buffer alive through the aliasing pointer.
    return DecodedCover(std::move(first), std::shared_ptr<QImageReader>(owned, &owned->reader));
  });
  DecodedCover cover = co_await decoding;
  co_return cover;
}

QCoro::Task<DecodedCover> loadImageFile(QString path, ImageDecoder decode) {
  auto reading = runOnWorker([path] {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw FormatError(QStringLiteral("Unreadable artwork: ") + path);
    return file.readAll();
  });
  const QByteArray bytes = co_await reading;
  auto decoding = decode(bytes);
  DecodedCover cover = co_await decoding;
  co_return cover;
}

// Held by shared pointer so that its address tells one load from a later one for the same key.
struct ImageCache::Pending {
  QFuture<QImage> future;
};

namespace {

// Loads the source and hands its first frame to `promise`.
QCoro::Task<> fulfil(std::shared_ptr<const ImageSource> source, std::shared_ptr<QPromise<QImage>> promise) {
  // The caller drops this task, so a failure has to travel through the promise to reach those who
  // wait.
  try {
    ImageDecoder plain = [](QByteArray bytes) { return decodePlainly(std::move(bytes)); };
    auto loading = source->load(std::move(plain));
    DecodedCover cover = co_await loading;
    auto first = cover.nextFrame();
    std::optional<QImage> frame = co_await first;
    // The frame has been handed out by now, so this only lets go of the reader and whatever later
    // frames it has.
    cover.dispose();
    if (!frame) throw FormatError(QStringLiteral("Artwork without a frame: ") + source->key());
    promise->addResult(*frame);
  } catch (...) {
    promise->setException(std::current_exception());
  }
  // Needed after success and failure alike, or the waiting requests would never resume.
  promise->finish();
}

}  // namespace

ImageCache& ImageCache::instance() {
  static ImageCache cache;
  return cache;
}

QCoro::Task<std::optional<QImage>> ImageCache::pictureOrNone(std::shared_ptr<const ImageSource> source) {
  std::optional<QImage> image;
  try {
    auto loading = picture(std::move(source));
    image = co_await loading;
  } catch (...) {
    image.reset();
  }
  co_return image;
}

QCoro::Task<QImage> ImageCache::picture(std::shared_ptr<const ImageSource> source) {
  const QString key = source->key();
  if (std::optional<QImage> hit = cached(key)) {
    QImage image = *hit;
    co_return image;
  }
  std::shared_ptr<Pending> pending = pending_.value(key);
  if (!pending) {
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    pending = std::make_shared<Pending>();
    pending->future = promise->future();
    // Inserted before fulfil starts, because a QCoro task runs at once up to its first suspension
    // and later requests must find the entry.
    pending_.insert(key, pending);
    // Settle the entry when the load ends: keep the picture, or forget the
    // failure a turn later so that a new request loads again.
    pending->future
        .then(QtFuture::Launch::Sync,
              [this, key, pending](const QImage& image) {
                // After clear() a newer load may stand under the same key; comparing the pointers
                // leaves that one alone.
                if (pending_.value(key) == pending) pending_.remove(key);
                store(key, image);
              })
        .onFailed([this, key, pending] {
          // Until that turn comes, requests for the key join the failed future and fail with it.
          QTimer::singleShot(0, [this, key, pending] {
            if (pending_.value(key) == pending) pending_.remove(key);
          });
        });
    (void)fulfil(std::move(source), std::move(promise));
  }
  QFuture<QImage> future = pending->future;
  QImage image = co_await future;
  co_return image;
}

std::optional<QImage> ImageCache::cached(const QString& key) {
  auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  // splice relinks the node without copying it, so the iterator stored in the entry stays valid.
  order_.splice(order_.begin(), order_, found->position);
  return found->image;
}

void ImageCache::store(const QString& key, const QImage& image) {
  // Removes an older picture under this key first, so that its bytes and its place in the order
  // are not counted twice.
  evict(key);
  order_.push_front(key);
  entries_.insert(key, Entry{image, order_.begin()});
  bytes_ += image.sizeInBytes();
  trim();
}

void ImageCache::trim() {
  // A 1000 x 1000 picture at 4 bytes a pixel takes 4,000,000 bytes, so 26 of them fit the byte
  // bound. A single picture above the bound is evicted at once, but those waiting still get it
  // from the future.
  while (!order_.empty() && (static_cast<int>(order_.size()) > kMaxPictures || bytes_ > kMaxBytes))
    evict(order_.back());
}

void ImageCache::evict(const QString& key) {
  auto found = entries_.find(key);
  if (found == entries_.end()) return;
  bytes_ -= found->image.sizeInBytes();
  // trim passes a reference to the last element of order_, so `key` may dangle after this line;
  // the entry is therefore erased by iterator.
  order_.erase(found->position);
  entries_.erase(found);
}

void ImageCache::clear() {
  entries_.clear();
  order_.clear();
  bytes_ = 0;
  pending_.clear();
}

}  // namespace qv
