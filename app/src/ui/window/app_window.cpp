#include "ui/window/app_window.h"

#include "core/background_task.h"

namespace qv {
namespace {
WindowController*& current() {
  static WindowController* controller = nullptr;
  return controller;
}

// Runs the operation inside a coroutine, so that a synchronous throw as well
// reaches runDetached, which logs the failure.
QCoro::Task<> operate(WindowController& window, std::function<QCoro::Task<>(WindowController&)> operation) {
  co_await operation(window);
}
}  // namespace

void setAppWindowController(WindowController* controller) { current() = controller; }
WindowController* appWindowController() { return current(); }

void actOnAppWindow(const QString& what, std::function<QCoro::Task<>(WindowController&)> operation) {
  if (WindowController* window = current()) runDetached(what, operate(*window, std::move(operation)));
}

}  // namespace qv
