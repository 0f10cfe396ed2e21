/*
 * Locates the worker's executable and sets up the child-side limits that hold before the worker's
 * own code starts.
 */
#include "pdf/pdf_worker_launch.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace qv {

QString defaultPdfWorkerProgram() {
  const QString name = QStringLiteral("quorvella-pdf-worker");
  Dl_info info{};
  // dladdr names the file this very function was loaded from, so the search follows the module
  // rather than the current directory.
  if (::dladdr(reinterpret_cast<void*>(&defaultPdfWorkerProgram), &info) == 0 || !info.dli_fname) return name;
  const QDir folder = QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
  const QString beside = folder.filePath(name);
  if (QFileInfo(beside).isFile()) return beside;
  return folder.filePath(QStringLiteral("data/") + name);
}

void capPdfWorker(QProcess& process, qint64 addressSpaceBytes, int inheritedFd) {
  // Runs in the child between fork and exec: system calls only.
  process.setChildProcessModifier([addressSpaceBytes, inheritedFd] {
    // Clearing the close-on-exec flag in the child leaves the parent's descriptor flagged, so its
    // other children do not inherit it.
    if (inheritedFd >= 0) ::fcntl(inheritedFd, F_SETFD, 0);
    const rlimit space{rlim_t(addressSpaceBytes), rlim_t(addressSpaceBytes)};
    ::setrlimit(RLIMIT_AS, &space);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  });
}

}  // namespace qv
