/*
 * Creates folder chains one path component at a time, and joins path strings.
 */
#include "core/file_system.h"

#include <sys/stat.h>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qv {

void createFolder(const QString& path) {
  const auto fail = [&path](int error) {
    throw FileSystemError(
        QStringLiteral("Could not create the folder %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
  };
  std::filesystem::path partial;
  for (const auto& part : std::filesystem::path(QFile::encodeName(path).toStdString())) {
    // For "/a/b" this yields "/", "/a" and "/a/b", so a parent exists before its child is made.
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      // The umask may have taken bits of 0700 away.
      if (::chmod(partial.c_str(), 0700) != 0) fail(errno);
      continue;
    }
    struct stat info {};
    if (errno != EEXIST) fail(errno);
    // stat follows symbolic links, so a link to a folder passes as a folder.
    if (::stat(partial.c_str(), &info) != 0) fail(errno);
    if (!S_ISDIR(info.st_mode)) fail(ENOTDIR);
  }
}

QString joinPath(const QString& folder, const QString& name) {
  // An empty folder gives the bare name; a separator would make it an absolute path.
  if (folder.isEmpty() || folder.endsWith(u'/')) return folder + name;
  return folder + u'/' + name;
}

}  // namespace qv
