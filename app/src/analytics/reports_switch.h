#pragma once

#include <qcoro/qcorotask.h>

namespace qv {

// The one way the user turns the sharing of anonymous usage and crash
// reports on or off. The switch's value and change count move at once, so
// reporting work in flight stops at its next check; switching off clears
// the diagnostics buffer at once. The rest (waiting for the preference
// write, then crash reporting, and the telemetry discard, or a telemetry
// run and the diagnostics hooks) runs on a process-wide chain, so quick
// successive switches keep their order. Ends when that has run; never
// fails, a failed preference write included (the value then rules for the
// run). UI thread.
QCoro::Task<> setReportsCollectionEnabled(bool enabled);

}  // namespace qv
