#include "ui/window/window_controller.h"

#include <algorithm>

namespace qv {

void WindowController::addListener(WindowListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void WindowController::removeListener(WindowListener* listener) { std::erase(listeners_, listener); }

void WindowController::notify(void (WindowListener::*event)()) {
  // A copy: a listener may add or remove listeners while it is told.
  const auto listeners = listeners_;
  for (WindowListener* listener : listeners) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) (listener->*event)();
  }
}

}  // namespace qv
