#pragma once

#include <qcoro/qcorotask.h>

namespace qv {

class WindowController;

// Maximises `window`, or restores it when it is maximised. A failure
// reaches the caller.
QCoro::Task<> toggleMaximize(WindowController& window);

// Switches `window`'s full screen on or off (the F11 shortcut). Never fails:
// a window that cannot switch stays as it is (one debug line).
QCoro::Task<> toggleWindowsFullScreen(WindowController& window);

}  // namespace qv
