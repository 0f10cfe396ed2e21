#pragma once

#include <QString>

namespace qv {

// Writes one debug line to standard error. Safe from any thread; lines from
// different threads never interleave.
void debugLog(const QString& line);

// Writes "exit: " + line; exit lines always reach standard error.
void exitLog(const QString& line);

// The relative stamp of "sync: " lines: "t+" seconds "." three-digit
// milliseconds " s", e.g. "t+12.034 s". Negative durations count as zero.
QString relativeStamp(qint64 millisecondsSinceStart);

// Milliseconds since the process first asked (monotonic); the origin of the
// relative stamps when no other clock is given.
qint64 millisecondsSinceProcessStart();

}  // namespace qv
