#pragma once

namespace qv::host {

// Makes SIGTERM and SIGINT end the event loop as a normal quit would, so a
// terminal's Ctrl+C or a session's shutdown closes the window in order.
// Call once, after the QApplication exists.
void quitOnTerminationSignals();

}  // namespace qv::host
