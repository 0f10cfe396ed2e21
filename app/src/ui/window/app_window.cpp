#include "ui/window/app_window.h"

#include "core/background_task.h"

namespace qv {
namespace {
WindowController*& current() {
  static WindowController* controller = nullptr;
  return controller;
}

QCoro::Task<> swallowingFailure(WindowController& window, std::function<QCoro::Task<>(WindowController&)> operation) {
  try {
    co_await operation(window);
  } catch (...) {
    // Window calls of the chrome report nothing.
  }
}
}  // namespace

void setAppWindowController(WindowController* controller) { current() = controller; }
WindowController* appWindowController() { return current(); }

void actOnAppWindow(const QString& what, std::function<QCoro::Task<>(WindowController&)> operation) {
  if (WindowController* window = current()) runDetached(what, swallowingFailure(*window, std::move(operation)));
}

}  // namespace qv
