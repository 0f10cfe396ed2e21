/*
 * Reads process facts out of Linux's /proc text files: stat for parents and CPU time, status for
 * memory, limits for the address-space limit. Nothing is kept between calls, so a process can
 * vanish between two of them. A file that cannot be opened is an ordinary outcome here and becomes
 * an empty list or a negative number.
 */
#include "support/pdf_worker_probe.h"
#include "support/test_paths.h"

#include <unistd.h>
#include <QDir>
#include <QFile>

namespace qv::test {
namespace {

// The fields of /proc/<pid>/stat after the command's closing parenthesis.
QList<QByteArray> statFieldsOf(pid_t pid) {
  QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray stat = file.readAll();
  // The command may itself hold spaces and parentheses, so the split starts two characters past
  // the last ')', at the state field.
  return stat.mid(stat.lastIndexOf(')') + 2).split(' ');
}

// A "kB" field of /proc/<pid>/status; -1 when the process is gone.
qint64 statusKilobytesOf(pid_t pid, QByteArrayView field) {
  QFile file(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n')) {
    // With the field "VmRSS:", the line "VmRSS:  2048 kB" gives 2048.
    if (line.startsWith(field)) return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
  }
  return -1;
}

}  // namespace

QString testPdfWorkerProgram() { return testBinDir() + QStringLiteral("/qv_test_pdf_worker"); }

QList<pid_t> childProcesses() {
  QList<pid_t> children;
  const QString self = QString::number(::getpid());
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool isPid = false;
    const pid_t pid = pid_t(entry.toInt(&isPid));
    if (!isPid) continue;
    // A process that ended since the folder was listed gives an empty list, which the size check
    // below drops.
    const QList<QByteArray> fields = statFieldsOf(pid);
    // state, then the parent's pid
    if (fields.size() > 1 && fields[1] == self.toLatin1()) children.append(pid);
  }
  return children;
}

qint64 cpuTicksOf(pid_t pid) {
  const QList<QByteArray> fields = statFieldsOf(pid);
  // utime and stime are fields 14 and 15 of the whole line, 11 and 12 here.
  if (fields.size() < 13) return -1;
  return fields[11].toLongLong() + fields[12].toLongLong();
}

qint64 residentBytes(pid_t pid) { return statusKilobytesOf(pid, "VmRSS:") * 1024; }

qint64 peakResidentBytes(pid_t pid) { return statusKilobytesOf(pid, "VmHWM:") * 1024; }

void resetPeakResident() {
  QFile file(QStringLiteral("/proc/self/clear_refs"));
  if (file.open(QIODevice::WriteOnly)) file.write("5");
}

qint64 addressSpaceLimitOf(pid_t pid) {
  QFile file(QStringLiteral("/proc/%1/limits").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.startsWith("Max address space")) continue;
    // "Max address space  <soft>  <hard>  bytes"
    const QList<QByteArray> words = line.mid(17).simplified().split(' ');
    bool number = false;
    // The word "unlimited" does not parse as a number, so it ends as -1, just like a missing
    // value.
    const qint64 soft = words.value(0).toLongLong(&number);
    return number ? soft : -1;
  }
  return -1;
}

}  // namespace qv::test
