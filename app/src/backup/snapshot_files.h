#pragma once

// The file work of snapshots, run on a worker of the global pool (never on
// the UI thread). Each throws FileSystemError naming the path and the cause.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qv {

// Throws FileSystemError "Could not <what> <path>: <reason>".
[[noreturn]] void failFile(const QString& what, const QString& path, const QString& reason);

// Makes the folder of `path` (with its parents) and removes a file already
// at `path`.
void prepareTarget(const QString& path);

// `folder` joined with `name`, or, when that exists, with `name` carrying
// "-1", "-2", … before its extension: an earlier file is never replaced.
QString unusedPathFor(const QString& folder, const QString& name);

// Writes `bytes` as the whole file at `path` (its folder made), written aside
// and renamed over it once flushed, so the path holds the old file or the
// complete new one.
void writeWholeFile(const QString& path, const QByteArray& bytes);

// Flushes the file at `path` to disk.
void flushFile(const QString& path);

// Files read for a snapshot, a batch at a time.
struct SongFileBatch {
  // The keys that have a file, with its bytes.
  QStringList keys;
  QList<QByteArray> bytes;
  // The index of the first key not looked at yet.
  qsizetype next = 0;
};
// Reads the files of `paths` (one for each of `keys`) from index `from` on
// until the batch holds `maxBytes` (at least one file, however large) or
// `maxFiles`; a key without a file is passed over.
SongFileBatch readSongFiles(const QStringList& keys, const QStringList& paths, qsizetype from, qint64 maxBytes,
                            qsizetype maxFiles);

// Whether `key` names exactly one file in a song file folder: not empty, not
// "." or "..", without "/", "\" or NUL. Any thread.
bool isSongFileKey(const QString& key);

}  // namespace qv
