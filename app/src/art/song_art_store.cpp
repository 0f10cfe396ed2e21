/*
 * Turns pictures into bounded JPEGs and keeps a song's artwork file and its database row in step.
 * The base class builds paths and handles files, calling back into encode, upsertRow and clearRow
 * here. An attach runs in two of the repository's mutates with the slow encoding between them; the
 * token taken in the first must still be current in the second. The resolved data directory is
 * held once per process and shared by all stores, so cachedFileFor can answer without waiting.
 */
#include "art/song_art_store.h"

#include "art/song_art_repository.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "core/process_state.h"
#include "core/worker_run.h"
#include "db/query_executor.h"

#include <qcoro/qcorofuture.h>
#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace qv {
namespace {

// The path stays empty until a lookup has succeeded. The flag is true while a lookup started by
// cachedFileFor runs, so repeated paints share one lookup instead of starting one each.
struct KnownDirectory {
  std::optional<QString> path;
  bool resolving = false;
};

KnownDirectory& knownDirectory() {
  static KnownDirectory known;
  return known;
}

void resetKnownDirectoryForTesting() { knownDirectory() = KnownDirectory(); }
const ProcessStateReset kSongArtStoreReset(&resetKnownDirectoryForTesting);

// knowFolder catches its own failures, so the flag is cleared after a failed lookup too and a
// later cachedFileFor can start another.
QCoro::Task<> rememberDirectory() {
  auto knowing = SongArtStore::knowFolder();
  co_await knowing;
  knownDirectory().resolving = false;
}

constexpr int kLongestArtSide = 1024;
constexpr int kArtJpegQuality = 85;

// Releases the attach's hold however the attach ends.
struct HoldRelease {
  // Not owned: attach declares its shared pointer before this guard, so the repository is
  // destroyed after the release.
  DriftSongArtRepository* repository;
  QString songId;
  ~HoldRelease() { repository->release(songId); }
};

}  // namespace

QByteArray reencodeSongArt(const QByteArray& bytes) {
  QBuffer in;
  in.setData(bytes);
  // The reader opens the buffer itself and detects the format from the bytes, as there is no file
  // name to go by.
  QImageReader reader(&in);
  const QByteArray format = reader.format();
  QImage image = reader.read();
  if (image.isNull()) throw FormatError(QStringLiteral("Not a recognized image file"));
  // A side of exactly 1024 is left alone. Scaling keeps the proportions: 4000x3000 becomes
  // 1024x768, and 600x2048 becomes 300x1024.
  const bool resized = std::max(image.width(), image.height()) > kLongestArtSide;
  if (resized) {
    image = image.height() > image.width() ? image.scaledToHeight(kLongestArtSide, Qt::SmoothTransformation)
                                           : image.scaledToWidth(kLongestArtSide, Qt::SmoothTransformation);
  }
  QByteArray jpeg;
  QBuffer out(&jpeg);
  out.open(QIODevice::WriteOnly);
  if (!image.save(&out, "JPEG", kArtJpegQuality)) throw FormatError(QStringLiteral("Not a recognized image file"));
  // Keeps a small JPEG from losing quality for no gain: an 800x600 JPEG of 200000 bytes that
  // re-encodes to 210000 comes back as it was. A PNG is returned as JPEG even when that is longer,
  // since the stored file is named .jpg.
  if (!resized && format == "jpeg" && jpeg.size() >= bytes.size()) return bytes;
  return jpeg;
}

SongArtStore::SongArtStore(std::shared_ptr<DriftSongArtRepository> repository)
    : SongScopedFileStore(QStringLiteral("song_art"), QStringLiteral("jpg")), repository_(std::move(repository)) {}

bool SongArtStore::folderKnown() { return knownDirectory().path.has_value(); }

// The result tells whether a path is held, not whether this lookup worked: a failure leaves an
// earlier path in place and still yields true.
QCoro::Task<bool> SongArtStore::knowFolder() {
  try {
    auto resolving = SongScopedFileStore::directory();
    const QString path = co_await resolving;
    knownDirectory().path = path;
  } catch (...) {
    // Asked again by the next call.
  }
  co_return folderKnown();
}

std::optional<QString> SongArtStore::cachedFileFor(const QString& songId) const {
  KnownDirectory& known = knownDirectory();
  if (!known.path && !known.resolving) {
    // Set before the task is created, because the coroutine starts at once and may finish inside
    // this statement. Set afterwards, the flag would stay true and block another try after a
    // failure.
    known.resolving = true;
    runDetached(QStringLiteral("Artwork folder lookup"), rememberDirectory());
  }
  // The lookup answers at once when the data directory was resolved before:
  // giving none then would leave the caller waiting for a folder already known.
  if (!known.path) return std::nullopt;
  try {
    return fileIn(*known.path, songId);
  } catch (const ArgumentError&) {
    return std::nullopt;
  }
}

}  // namespace qv

namespace qv {

QCoro::Task<QByteArray> SongArtStore::encode(QByteArray bytes) const {
  auto encoding = runOnWorker([bytes = std::move(bytes)] { return reencodeSongArt(bytes); });
  co_return co_await encoding;
}

// attachFile calls this after the file is written, so the size is that of the bytes on disk.
QCoro::Task<> SongArtStore::upsertRow(const QueryExecutor& on, qint64 byteSize, QString fileName,
                                      QString songId) const {
  return repository_->upsert(on, byteSize, std::move(fileName), std::move(songId));
}

QCoro::Task<> SongArtStore::clearRow(const QueryExecutor& on, QString songId) const {
  return repository_->clear(on, std::move(songId));
}

QCoro::Task<SongArtRef> SongArtStore::attach(QByteArray bytes, QString fileName, QString songId,
                                             bool preEncoded) const {
  const std::shared_ptr<DriftSongArtRepository> repository = repository_;
  auto noting = fileFor(songId);
  // An unusable id throws here, before the song is claimed. The path is kept to notice a data
  // directory that changes during the encoding.
  const QString notedPath = co_await noting;
  auto claiming = repository->mutate<ArtToken>(songId, [repository, songId](Transaction&) -> QCoro::Task<ArtToken> {
    // Invalidating first makes older claims stale, and the token retained next is the new one. If
    // attach B claims after attach A, A's check in the second mutate fails and B's picture stays.
    repository->invalidate(songId);
    co_return repository->retain(songId);
  });
  const ArtToken claim = co_await claiming;
  const HoldRelease hold{repository.get(), songId};
  // Done outside both mutates so that decoding does not hold up other writes of the song. An
  // unreadable picture throws here, with file and row untouched.
  if (!preEncoded) {
    auto encoding = encode(std::move(bytes));
    bytes = co_await encoding;
  }
  auto committing = repository->mutate<SongArtRef>(
      songId,
      [this, repository, notedPath, claim, bytes = std::move(bytes), fileName = std::move(fileName),
       songId](Transaction& tx) -> QCoro::Task<SongArtRef> {
        auto pathing = fileFor(songId);
        const QString path = co_await pathing;
        if (path != notedPath || !repository->isCurrent(songId, claim))
          throw StateError(QStringLiteral("Artwork changed while the attachment was prepared"));
        // The last argument is true because the bytes are already encoded by now; encoding them
        // again would cost quality and time inside the mutate.
        auto writing = attachFile(tx, bytes, fileName, songId, true);
        co_await writing;
        // Read through the same transaction, which sees the row before it is committed.
        auto reading = repository->getForSong(tx, songId);
        std::optional<SongArtRef> ref = co_await reading;
        if (!ref)
          throw StateError(QStringLiteral("The artwork of song %1 has no row after it was attached").arg(songId));
        co_return *std::move(ref);
      });
  SongArtRef ref = co_await committing;
  if (repository->attachListener) repository->attachListener();
  co_return ref;
}

QCoro::Task<> SongArtStore::installFetched(const QueryExecutor& on, QByteArray bytes, qint64 revision,
                                           QString songId) const {
  // The file goes first: a failed write throws before the row is touched, and the row takes its
  // size from what was written.
  auto writing = writeFile(std::move(bytes), songId, true);
  const WrittenFile written = co_await writing;
  auto recording = repository_->upsert(on, written.byteSize, songId + QStringLiteral(".jpg"), songId, revision);
  co_await recording;
}

QCoro::Task<> SongArtStore::remove(QString songId) const {
  const std::shared_ptr<DriftSongArtRepository> repository = repository_;
  if (repository->removeListener) {
    // The id can be moved away because this branch returns before the code below uses it.
    auto handing = repository->removeListener(std::move(songId));
    co_await handing;
    co_return;
  }
  // The file goes only once the cleared row is committed: a failed commit
  // keeps both. The deletion runs before the write ends, so a later write of
  // the song, queued behind it, never sees its new file deleted.
  const SongScopedFileStore files(folder(), extension());
  // The row is cleared through this store, since clearRow of the plain base does nothing. The
  // callback holds `files` by value and needs only its folder and extension to find the same file.
  auto removing = repository->mutate<void>(songId, [this, files, repository, songId](Transaction& tx) -> QCoro::Task<> {
    auto clearing = clearRow(tx, songId);
    co_await clearing;
    tx.afterCommit([files, repository, songId]() -> QCoro::Task<> {
      auto deleting = files.deleteFileOnly(songId);
      co_await deleting;
      // Comes after the deletion, so a token taken while the file was still there no longer counts
      // as current.
      repository->invalidate(songId);
    });
  });
  co_await removing;
}

}  // namespace qv
