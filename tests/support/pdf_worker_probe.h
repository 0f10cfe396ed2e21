#pragma once

#include <sys/types.h>
#include <QList>
#include <QString>

namespace qv::test {

// The test build of the PDF worker (tests/pdf/job_faults_for_tests.cpp),
// which obeys the fault comments of withWorkerFault.
QString testPdfWorkerProgram();

// The processes this one started that still exist (zombies included).
QList<pid_t> childProcesses();
// The CPU time `pid` used so far, in clock ticks; -1 when it is gone.
qint64 cpuTicksOf(pid_t pid);

// Resident memory from /proc/<pid>/status (0: this process): now (VmRSS)
// and the peak since the last reset (VmHWM); -1 when the process is gone.
qint64 residentBytes(pid_t pid = 0);
qint64 peakResidentBytes(pid_t pid = 0);
// Makes this process's peak its resident memory now.
void resetPeakResident();
// The address-space limit of `pid` (RLIMIT_AS); -1 for none or when it is gone.
qint64 addressSpaceLimitOf(pid_t pid);

}  // namespace qv::test
