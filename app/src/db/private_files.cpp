/*
 * Narrows permissions with plain POSIX calls and reports failures only to the debug log. Creation
 * tries an exclusive open and turns to narrowing when the path exists, so no separate check can go
 * stale in between.
 */
#include "db/private_files.h"

#include "core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace qv {
namespace {

// Reads errno, so it must directly follow the failed call.
void logRefusal(const QString& path) {
  debugLog(QStringLiteral("Could not make %1 private: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

}  // namespace

void keepToOwner(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat info {};
  if (::stat(name.constData(), &info) != 0) {
    if (errno != ENOENT) logRefusal(path);
    return;
  }
  if ((info.st_mode & 077) == 0) return;
  // Keeps the owner's and the special bits: 0644 becomes 0600, 02755 becomes 02700.
  if (::chmod(name.constData(), info.st_mode & 07700) != 0) logRefusal(path);
}

void createPrivateFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) {
      keepToOwner(path);
    } else {
      logRefusal(path);
    }
    return;
  }
  // The umask may have taken bits of 0600 away.
  if (::fchmod(fd, 0600) != 0) logRefusal(path);
  ::close(fd);
}

}  // namespace qv
