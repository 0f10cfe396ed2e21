#pragma once

#include "main/startup/startup_neighbours.h"

#include <qcoro/qcorotask.h>

class QMainWindow;
class QvHostWindow;

namespace qv {

class QuorvellaStartup;
struct ChartViewServices;

// The chart view's services as the program runs it: the process's review
// prompt, navigation observer, coach tour and menu, and the song editor.
ChartViewServices landedChartViewServices();

// The screens and services of later work that exist already, as the
// running program's start-up gets them.
StartupNeighbours landedNeighbours();

// Registers the bundled licences, then runs the start-up sequence. Never
// fails. UI thread.
QCoro::Task<> launchQuorvella(QuorvellaStartup* startup);

// Builds the process-wide pieces of the application around the host's main
// window (window controller, message bar, screens, app-exit requests, the
// start-up sequence) and starts the sequence without waiting for it. The
// screens reach the window through `host`'s attach, so the window shows
// with the first of them (or earlier, when "Desktop window setup" shows it).
// Returns false when the exit signals cannot be taken over. Once per
// process, on the UI thread, before the event loop runs.
bool startQuorvella(QMainWindow* window, QvHostWindow* host);

}  // namespace qv
