/*
 * Blocking disk helpers for snapshots: they clear or choose a target path, write or flush a file,
 * and read song files in bounded batches. Failures they check for themselves go through failFile,
 * which throws and never returns. Reading is resumable: the caller passes the returned `next` back
 * as `from` until it reaches the number of keys.
 */
#include "backup/snapshot_files.h"

#include "core/file_system.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qv {

void failFile(const QString& what, const QString& path, const QString& reason) {
  throw FileSystemError(QStringLiteral("Could not %1 %2: %3").arg(what, path, reason));
}

void prepareTarget(const QString& path) {
  createFolder(QFileInfo(path).absolutePath());
  QFile existing(path);
  if (existing.exists() && !existing.remove()) failFile(QStringLiteral("remove"), path, existing.errorString());
}

QString unusedPathFor(const QString& folder, const QString& name) {
  const QString first = joinPath(folder, name);
  if (!QFileInfo::exists(first)) return first;
  const qsizetype dot = name.lastIndexOf(u'.');
  // Splits at the last dot: when "set.v2.pdf" is taken, the next names tried are "set.v2-1.pdf"
  // and "set.v2-2.pdf". Without a dot the number goes at the end.
  const QString stem = dot < 0 ? name : name.left(dot);
  const QString extension = dot < 0 ? QString() : name.mid(dot);
  for (int counter = 1;; ++counter) {
    const QString candidate = joinPath(folder, stem + u'-' + QString::number(counter) + extension);
    if (!QFileInfo::exists(candidate)) return candidate;
  }
}

void writeWholeFile(const QString& path, const QByteArray& bytes) {
  createFolder(QFileInfo(path).absolutePath());
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) failFile(QStringLiteral("write"), path, out.errorString());
  if (out.write(bytes) != bytes.size()) failFile(QStringLiteral("write"), path, out.errorString());
  // A throw before this point destroys `out` uncommitted, which leaves the old file untouched.
  if (!out.commit()) failFile(QStringLiteral("replace"), path, out.errorString());
}

void flushFile(const QString& path) {
  QFile file(path);
  // Reading is enough for fsync, and opening with WriteOnly would truncate the file.
  if (!file.open(QIODevice::ReadOnly)) failFile(QStringLiteral("flush"), path, file.errorString());
  if (::fsync(file.handle()) != 0)
    failFile(QStringLiteral("flush"), path, QString::fromLocal8Bit(std::strerror(errno)));
}

SongFileBatch readSongFiles(const QStringList& keys, const QStringList& paths, qsizetype from, qint64 maxBytes,
                            qsizetype maxFiles) {
  SongFileBatch batch;
  qint64 total = 0;
  qsizetype at = from;
  // The limit is tested before each read, so the last file may overshoot it: with maxBytes 10 and
  // files of 6 bytes, two are read.
  while (at < keys.size() && total < maxBytes && batch.keys.size() < maxFiles) {
    const QString& path = paths[at];
    QFile file(path);
    if (file.exists()) {
      if (!file.open(QIODevice::ReadOnly)) failFile(QStringLiteral("read"), path, file.errorString());
      QByteArray bytes = file.readAll();
      if (file.error() != QFileDevice::NoError) failFile(QStringLiteral("read"), path, file.errorString());
      total += bytes.size();
      batch.keys << keys[at];
      batch.bytes << std::move(bytes);
    }
    // Also steps past missing files, so `next` can advance by more than the batch holds.
    ++at;
  }
  batch.next = at;
  return batch;
}

bool isSongFileKey(const QString& key) {
  if (key.isEmpty() || key == u"." || key == u"..") return false;
  for (const QChar c : key) {
    if (c == u'/' || c == u'\\' || c == QChar(0)) return false;
  }
  return true;
}

}  // namespace qv
