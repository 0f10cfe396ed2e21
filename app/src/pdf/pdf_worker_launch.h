#pragma once

#include <QString>

class QProcess;

namespace qv {

// The worker program that ships with the module: "quorvella-pdf-worker" in
// the module's own folder. Code linked into a program rather than the
// module (tests, benchmarks) finds it in that program's data/ folder, where
// the module lies in a build.
QString defaultPdfWorkerProgram();

// Makes `process` start its program with its address space capped at
// `addressSpaceBytes`, without a core file, killed when the thread that
// starts it ends (so a worker stuck in a job never outlives the engine),
// and with `inheritedFd` (-1: none) left open for it.
void capPdfWorker(QProcess& process, qint64 addressSpaceBytes, int inheritedFd);

}  // namespace qv
