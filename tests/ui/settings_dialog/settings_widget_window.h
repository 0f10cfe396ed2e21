#pragma once

// The themed window of the form-control tests, with a grab taken once the
// focus rings have finished their animation.

#include "support/run_task.h"
#include "ui/controls_test_support.h"
#include "ui/widgets/focus_ring.h"

#include <chrono>

namespace qv::test {

class SettingsWidgetWindow : public ControlWindow {
 protected:
  QImage settledGrab() const {
    pumpFor(std::chrono::milliseconds(kFocusRingAnimationMs + 80));
    return grab();
  }
};

}  // namespace qv::test
