#include "backup/staged_files.h"

#include "backup/snapshot_files.h"
#include "core/file_system.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

namespace qv {

namespace {

// Flushes the file or folder at `path` to disk.
bool flushPath(const QString& path, bool folder) {
  const int fd = ::open(QFile::encodeName(path).constData(), folder ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = (folder ? ::fsync(fd) : ::fdatasync(fd)) == 0;
  ::close(fd);
  return flushed;
}

// One flush of the whole file system that holds `path`: the kernel writes
// every dirty page of it and commits its journal once.
bool flushFileSystemOf(const QString& path) {
#ifdef __linux__
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = ::syncfs(fd) == 0;
  ::close(fd);
  return flushed;
#else
  Q_UNUSED(path);
  return false;
#endif
}

// Whether the file at `path` holds exactly `bytes`.
bool holdsExactly(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.size() != bytes.size() || !file.open(QIODevice::ReadOnly)) return false;
  return file.readAll() == bytes && file.error() == QFileDevice::NoError;
}

}  // namespace

std::optional<StagedFile> stageFile(const QString& target, const QByteArray& bytes) {
  // A file that already holds the bytes stays: replacing a file frees its
  // blocks, which costs milliseconds a file on some disks.
  if (holdsExactly(target, bytes)) return std::nullopt;
  createFolder(QFileInfo(target).absolutePath());
  QTemporaryFile out(target + QStringLiteral(".XXXXXX"));
  out.setAutoRemove(true);
  if (!out.open()) failFile(QStringLiteral("write"), target, out.errorString());
  if (out.write(bytes) != bytes.size() || !out.flush()) failFile(QStringLiteral("write"), target, out.errorString());
  out.setAutoRemove(false);
  return StagedFile{out.fileName(), target};
}

void commitStagedFiles(const QList<StagedFile>& files) {
  QSet<QString> folders;
  for (const StagedFile& file : files) folders.insert(QFileInfo(file.target).absolutePath());
  // One flush for each file system the folders lie on (a second flush of
  // the same one finds little left to write); where that cannot be done,
  // each file is flushed.
  bool allFlushed = true;
  for (const QString& folder : folders) allFlushed = flushFileSystemOf(folder) && allFlushed;
  for (const StagedFile& file : files) {
    const bool flushed = allFlushed || flushPath(file.staged, false);
    // rename(2) replaces the target in one step.
    if (!flushed ||
        ::rename(QFile::encodeName(file.staged).constData(), QFile::encodeName(file.target).constData()) != 0)
      QFile::remove(file.staged);
  }
  for (const QString& folder : folders) flushPath(folder, true);
}

void discardStagedFiles(const QList<StagedFile>& files) {
  for (const StagedFile& file : files) QFile::remove(file.staged);
}

}  // namespace qv
