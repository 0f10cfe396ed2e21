#pragma once

// The small image pipeline of the artwork views: sources that load bytes and
// hand them to a decoder, the decoded cover they yield, and the one
// process-wide cache of decoded pictures. docs/ARCHITECTURE.md, "Images".
//
// Thread: the UI thread; decoding and file reads run on the global pool.

#include "core/errors.h"
#include "keyboard/one_shot_timers.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class QImageReader;

namespace qv {

// A load that ran out of its time (a download, a decode stage).
class ArtworkTimeoutError : public QvError {
 public:
  using QvError::QvError;
};

// A decoded picture: the first frame, held until handed out, then the
// later frames of the reader it came from (an animated picture), if any.
class DecodedCover {
 public:
  DecodedCover() = default;
  explicit DecodedCover(QImage first, std::shared_ptr<QImageReader> later = nullptr);

  // The held first frame the first time (and forgets it), then the
  // reader's next frame (read on the pool); none at the end.
  QCoro::Task<std::optional<QImage>> nextFrame();
  // Releases the held frame if it was not handed out.
  void dispose();
  bool holdsFirstFrame() const { return first_.has_value(); }

 private:
  std::optional<QImage> first_;
  std::shared_ptr<QImageReader> later_;
};

// Every image released by the pipeline before anyone used it (a disposed
// held frame, a result that came after its deadline) passes here.
void releaseArtworkImage(const QImage& image);
// Tests: counts the releases while installed.
class ScopedArtworkReleaseHook {
 public:
  explicit ScopedArtworkReleaseHook(std::function<void(const QImage&)> hook);
  ~ScopedArtworkReleaseHook();
  ScopedArtworkReleaseHook(const ScopedArtworkReleaseHook&) = delete;
  ScopedArtworkReleaseHook& operator=(const ScopedArtworkReleaseHook&) = delete;
};

// The timers of the artwork loads (download time-out, decode budgets): the
// system's unless a test installed others for its lifetime.
OneShotTimers& artworkTimers();
class ScopedArtworkTimers {
 public:
  explicit ScopedArtworkTimers(OneShotTimers& timers);
  ~ScopedArtworkTimers();
  ScopedArtworkTimers(const ScopedArtworkTimers&) = delete;
  ScopedArtworkTimers& operator=(const ScopedArtworkTimers&) = delete;

 private:
  OneShotTimers* previous_;
};

// Turns the bytes of a picture into a decoded cover.
using ImageDecoder = std::function<QCoro::Task<DecodedCover>(QByteArray bytes)>;

// `size` scaled so that its shorter side is `target` (each side at least 1).
QSize scaledToShorterSide(const QSize& size, int target);

// Decodes the bytes on the pool, at their own size or, with `target`, with
// the shorter side at the target when the picture is larger (never scaled
// up); fails on bytes that are not a picture.
QCoro::Task<DecodedCover> decodePlainly(QByteArray bytes, std::optional<int> target = std::nullopt);

// Something a picture is loaded from. Two sources with the same key are
// the same picture, so the cache shares their load and their result.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual QString key() const = 0;
  // Loads the bytes and decodes them with `decode`; fails when either does.
  virtual QCoro::Task<DecodedCover> load(ImageDecoder decode) const = 0;
};

// Reads the file on the pool and decodes its bytes with `decode`; fails
// when either fails.
QCoro::Task<DecodedCover> loadImageFile(QString path, ImageDecoder decode);

// The process-wide cache of decoded pictures by source key: all views that
// ask for a key at the same time share one load; pictures are kept least
// recently used first out, within a count and a byte bound; a failed key is
// forgotten on the next loop turn, so a later request loads it again.
class ImageCache {
 public:
  static constexpr int kMaxPictures = 1000;
  static constexpr qint64 kMaxBytes = 100LL * 1024 * 1024;

  static ImageCache& instance();

  // The picture of `source`, from the cache, a load in progress or a new
  // load (decoded plainly). Fails with the load's failure.
  QCoro::Task<QImage> picture(std::shared_ptr<const ImageSource> source);
  // The same, with none in place of the load's failure, for views that fall
  // back to something else.
  QCoro::Task<std::optional<QImage>> pictureOrNone(std::shared_ptr<const ImageSource> source);
  // The picture when the cache holds it already ("available at once").
  std::optional<QImage> cached(const QString& key);
  bool isLoading(const QString& key) const { return pending_.contains(key); }
  // No load in progress.
  bool isIdle() const { return pending_.isEmpty(); }
  void evict(const QString& key);
  void clear();
  int size() const { return static_cast<int>(order_.size()); }

 private:
  struct Pending;
  void store(const QString& key, const QImage& image);
  void trim();

  QHash<QString, std::shared_ptr<Pending>> pending_;
  std::list<QString> order_;  // most recent first
  struct Entry {
    QImage image;
    std::list<QString>::iterator position;
  };
  QHash<QString, Entry> entries_;
  qint64 bytes_ = 0;
};

}  // namespace qv
