/*
 * Chooses, creates and checks the user's private runtime folder, holding a folder that already
 * exists to the same check as a new one.
 */
#include "runtime_directory.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace qv::host {
namespace {

bool isPrivateFolder(const QByteArray& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link fails the S_ISDIR test even when it points to
  // a folder.
  if (::lstat(path.constData(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
  // 077 selects the group and other bits: 0755 leaves 055 and goes on to chmod, 0700 leaves 0.
  if ((info.st_mode & 077) == 0) return true;
  // Ours but open to others (an older umask): close it, then look again.
  if (::chmod(path.constData(), 0700) != 0) return false;
  return ::lstat(path.constData(), &info) == 0 && (info.st_mode & 077) == 0;
}

}  // namespace

std::optional<QString> privateRuntimeDirectory(const QString& xdgRuntimeDir, const QString& tempDir) {
  const QString folder = !xdgRuntimeDir.isEmpty() ? xdgRuntimeDir + QStringLiteral("/quorvella")
                                                  : tempDir + QStringLiteral("/quorvella-%1").arg(::getuid());
  const QByteArray path = folder.toLocal8Bit();
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!isPrivateFolder(path)) return std::nullopt;
  return folder;
}

}  // namespace qv::host
