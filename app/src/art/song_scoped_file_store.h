#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>

#include <optional>

namespace qv {

class QueryExecutor;

// The files that belong to one song (its artwork, its PDF chart), kept in a
// folder of the data directory: the file of a key (a song id) is
// <data directory>/<folder>/<key>.<extension>. The key is used as it is and
// must be one file-name component: not empty, not "." or "..", without "/",
// "\" or NUL, so that an id received from another device can never name a
// file outside the folder.
//
// The kinds of store differ in the hooks below (how bytes are encoded and
// how a file's row is kept); the base encodes nothing and keeps no row.
//
// A value that holds only its folder and extension: the file operations copy
// what they need before they suspend, so a store may be a temporary, while
// attachFile and remove call the hooks after suspending, so their store must
// outlive them. UI thread; the file work runs on a worker of the global pool,
// never on the UI thread.
class SongScopedFileStore {
 public:
  // Yields the folder the store's files lie in; fails when it cannot be
  // resolved.
  using DirectoryProvider = std::function<QCoro::Task<QString>()>;

  // `folder` is the sub-folder name, `extension` the file extension without
  // its dot.
  SongScopedFileStore(QString folder, QString extension);
  // A store whose data directory comes from `directoryProvider`, asked at
  // every operation.
  SongScopedFileStore(QString folder, QString extension, DirectoryProvider directoryProvider);
  SongScopedFileStore(const SongScopedFileStore&) = default;
  SongScopedFileStore(SongScopedFileStore&&) = default;
  SongScopedFileStore& operator=(const SongScopedFileStore&) = default;
  SongScopedFileStore& operator=(SongScopedFileStore&&) = default;
  virtual ~SongScopedFileStore() = default;

  const QString& folder() const { return folder_; }
  const QString& extension() const { return extension_; }

  // The data directory (AppDatabase::dataDirectory); fails when it cannot be
  // resolved.
  static QCoro::Task<QString> directory();
  // The directory this store resolves its files in: its provider's, else
  // directory().
  QCoro::Task<QString> storeDirectory() const;

  // The path of `key`'s file under `directory`; touches nothing on disk.
  // Throws ArgumentError naming the key when it is not one file-name
  // component.
  QString fileIn(const QString& directory, const QString& key) const;
  // fileIn of the data directory.
  QCoro::Task<QString> fileFor(QString key) const;

  // The bytes of the key's file, or none when it has no file. Key, folder
  // and read failures propagate (FileSystemError for the disk).
  QCoro::Task<std::optional<QByteArray>> bytesFor(QString key) const;

  // Copies the source key's file onto the target key's path and yields true;
  // yields false, touching nothing, when the source key has no file. The
  // target folder is created with its missing parents, and the target is
  // replaced as a whole (written aside, then renamed over it), so it is
  // either the old file or the complete copy. No row is written. Key,
  // folder and copy failures propagate (FileSystemError for the disk).
  QCoro::Task<bool> copyFileTo(QString targetKey, QString sourceKey) const;

  // Stores `bytes` as the song's file and records its row through `on`:
  // encoded unless `preEncoded`, the folder created, the file replaced as a
  // whole and flushed to disk, and only then upsertRow with the number of
  // bytes written, so a row never names a file that was never written.
  // Yields the file's path. An encoding or file failure writes no row; a row
  // failure leaves the new file for the orphan sweep.
  QCoro::Task<QString> attachFile(const QueryExecutor& on, QByteArray bytes, QString fileName, QString songId,
                                  bool preEncoded = false) const;

  // Clears the song's row through `on` (its failure propagates and the file
  // stays), then deletes the file, ignoring every file failure.
  QCoro::Task<> remove(const QueryExecutor& on, QString songId) const;

  // Deletes the key's file, rows untouched. Never fails: a missing file or a
  // refused deletion are ignored, and an unresolvable directory or a key
  // that is not one file-name component deletes nothing (one debug line).
  QCoro::Task<> deleteFileOnly(QString key) const;

  // The orphan sweep: deletes every plain file directly in the folder whose
  // name ends, in any letter case, with "." and the extension and whose key
  // (the name without its last extension, as it stands on disk) is not in
  // `keep`; yields how many it deleted. A file last changed (the later of
  // its modification and status-change times) at or after
  // `spareChangedSince` is kept whatever its key: a file is written before
  // its row, so one written by this run may be waiting for its row. A
  // missing folder, a failed listing or an unresolvable directory gives 0
  // (even when some files went already); a file that cannot be deleted is
  // skipped. Never fails; creates nothing. The listing and deletions run on
  // a worker.
  QCoro::Task<qint64> deleteOrphanFiles(QSet<QString> keep, QDateTime spareChangedSince = processStartTime()) const;

  // When this process started, taken once, in whole seconds.
  static QDateTime processStartTime();

 protected:
  // The bytes as this kind stores them; the base keeps them as they are.
  virtual QCoro::Task<QByteArray> encode(QByteArray bytes) const;
  // Records the song's file row (byte size, imported file name) through
  // `on`; the base keeps no row.
  virtual QCoro::Task<> upsertRow(const QueryExecutor& on, qint64 byteSize, QString fileName, QString songId) const;
  // Deletes the song's file row through `on`; the base keeps no row.
  virtual QCoro::Task<> clearRow(const QueryExecutor& on, QString songId) const;

  // attachFile without a row: encoded unless `preEncoded`, then written and
  // flushed. Yields the path and the number of bytes written.
  struct WrittenFile {
    QString path;
    qint64 byteSize = 0;
  };
  QCoro::Task<WrittenFile> writeFile(QByteArray bytes, QString key, bool preEncoded) const;

 private:
  QString folder_;
  QString extension_;
  DirectoryProvider directoryProvider_;
};

}  // namespace qv
