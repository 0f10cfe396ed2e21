#include "ui/window/window_actions.h"

#include "core/errors.h"
#include "core/log.h"
#include "ui/window/window_controller.h"

namespace qv {

QCoro::Task<> toggleMaximize(WindowController& window) {
  // Awaited into a local before the branch: docs/coroutines.md.
  const bool maximized = co_await window.isMaximized();
  if (maximized) {
    co_await window.unmaximize();
  } else {
    co_await window.maximize();
  }
}

QCoro::Task<> toggleWindowsFullScreen(WindowController& window) {
  try {
    const bool fullScreen = co_await window.isFullScreen();
    co_await window.setFullScreen(!fullScreen);
  } catch (...) {
    // Nothing to tell the user: the key simply does nothing.
    debugLog(QStringLiteral("Full screen toggle failed: ") + describeException(std::current_exception()));
  }
}

}  // namespace qv
