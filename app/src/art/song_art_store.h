#pragma once

#include "art/song_file_refs.h"
#include "art/song_scoped_file_store.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

class DriftSongArtRepository;

// The picture as stored artwork: decoded whatever its format, the longer
// side brought down to 1024 pixels, JPEG at quality 85. A JPEG within that
// size whose re-encoding would not be strictly shorter comes back byte for
// byte. Throws FormatError "Not a recognized image file" when the bytes do
// not decode. Pure; any thread (the store runs it on a worker).
QByteArray reencodeSongArt(const QByteArray& bytes);

// The artwork files of songs: <data directory>/song_art/<song id>.jpg,
// whatever the bytes are. Built over the database's shared artwork
// repository, whose tokens the artwork work checks. UI thread; see
// SongScopedFileStore for the file operations.
class SongArtStore : public SongScopedFileStore {
 public:
  explicit SongArtStore(std::shared_ptr<DriftSongArtRepository> repository);

  DriftSongArtRepository& repository() const { return *repository_; }

  // Stores the picture as the song's new local artwork and yields its row:
  // the song is claimed (a fresh owner token, held) inside its mutate, the
  // bytes re-encoded on a worker unless `preEncoded`, and inside a second
  // mutate the file written and its row recorded, unpublished, only when
  // the song's file path and the claim's token are both unchanged; else it
  // fails with a StateError "Artwork changed while the attachment was
  // prepared" and writes nothing, so the later of two attaches wins. Then
  // the repository's attach listener is called when bound. The hold is
  // released however it ends. Decoding, file and database failures
  // propagate. The store must outlive the task.
  QCoro::Task<SongArtRef> attach(QByteArray bytes, QString fileName, QString songId, bool preEncoded = false) const;
  // Hands the song to the repository's remove listener when one is bound
  // (the sync publishes the removal); else, inside the song's mutate,
  // clears the row and, once that is committed and before the write ends,
  // deletes the file (file failures ignored) and invalidates the song once
  // more; a failed commit leaves row and file. Row and commit failures
  // propagate. The store must outlive the task.
  QCoro::Task<> remove(QString songId) const;

  // Stores artwork downloaded as server revision `revision` through `on`:
  // the bytes written exactly as received (folder made, file replaced as a
  // whole and flushed), then the row upserted as a mirror of the revision
  // (file name <song id>.jpg), which renews the song's owner token. Not
  // serialised itself: the artwork sync runs it inside the song's mutate.
  // File and database failures propagate.
  QCoro::Task<> installFetched(const QueryExecutor& on, QByteArray bytes, qint64 revision, QString songId) const;

  // The song's artwork file under the data directory once it is known
  // (<data directory>/song_art/<id>.jpg, whether or not it exists), else
  // none; every call while it is unknown starts resolving it, so that a
  // later call answers. An id that is not one file-name component answers
  // none. Never fails: views ask it while painting.
  std::optional<QString> cachedFileFor(const QString& songId) const;
  // Whether cachedFileFor already knows the folder.
  static bool folderKnown();
  // Resolves the folder for cachedFileFor; true once it is known, false when
  // it could not be resolved (a later call tries again). A caller that asks
  // cachedFileFor after this answers with the folder, never waits again.
  static QCoro::Task<bool> knowFolder();

 protected:
  // reencodeSongArt on a worker, the bytes copied in and out.
  QCoro::Task<QByteArray> encode(QByteArray bytes) const override;
  // The repository's upsert, without a synced revision.
  QCoro::Task<> upsertRow(const QueryExecutor& on, qint64 byteSize, QString fileName, QString songId) const override;
  QCoro::Task<> clearRow(const QueryExecutor& on, QString songId) const override;

 private:
  std::shared_ptr<DriftSongArtRepository> repository_;
};

}  // namespace qv
