/*
 * Replaces a file's content in one step by writing a sibling file and renaming it over the target.
 */
#include "auth/replace_file.h"

#include "core/file_system.h"

#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace qv {

void replaceFile(const QString& path, const QByteArray& bytes) {
  const QString temporary = path + QStringLiteral(".tmp");
  createFolder(QFileInfo(path).absolutePath());
  QFile file(temporary);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw FileSystemError(file.errorString());
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content. The reason is read before close(), which can clear it.
  if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
    const QString reason = file.errorString();
    file.close();
    QFile::remove(temporary);
    throw FileSystemError(reason);
  }
  file.close();
  if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(temporary);
    throw FileSystemError(QStringLiteral("could not rename %1 over %2").arg(temporary, path));
  }
}

}  // namespace qv
