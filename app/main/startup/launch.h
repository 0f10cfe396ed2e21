#pragma once

#include <qcoro/qcorotask.h>

class QMainWindow;

namespace qv {

class QuorvellaStartup;

// Registers the bundled licences, then runs the start-up sequence. Never
// fails. UI thread.
QCoro::Task<> launchQuorvella(QuorvellaStartup* startup);

// Builds the process-wide pieces of the application around the host's main
// window (window controller, message bar, screens, app-exit requests, the
// start-up sequence) and starts the sequence without waiting for it.
// Returns false when the exit signals cannot be taken over. Once per
// process, on the UI thread, before the event loop runs.
bool startQuorvella(QMainWindow* window);

}  // namespace qv
