#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>

#include <optional>

namespace qv {

// The files that belong to one song (its artwork, its PDF chart), kept in a
// folder of the data directory: the file of a key (a song id) is
// <data directory>/<folder>/<key>.<extension>. The key is used as it is and
// must be one file-name component: not empty, not "." or "..", without "/",
// "\" or NUL, so that an id received from another device can never name a
// file outside the folder.
//
// A value that holds only its folder and extension: operations copy what
// they need before they suspend, so a store may be a temporary. UI thread;
// the file work runs on a worker of the global pool, never on the UI thread.
class SongScopedFileStore {
 public:
  // `folder` is the sub-folder name, `extension` the file extension without
  // its dot.
  SongScopedFileStore(QString folder, QString extension);

  const QString& folder() const { return folder_; }
  const QString& extension() const { return extension_; }

  // The data directory (AppDatabase::dataDirectory); fails when it cannot be
  // resolved.
  static QCoro::Task<QString> directory();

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

  // Deletes the key's file, rows untouched. Never fails: a missing file or a
  // refused deletion are ignored, and an unresolvable directory or a key
  // that is not one file-name component deletes nothing (one debug line).
  QCoro::Task<> deleteFileOnly(QString key) const;

 private:
  QString folder_;
  QString extension_;
};

}  // namespace qv
