#pragma once

#include "ui/window/window_controller.h"

#include <qcoro/qcorotask.h>

namespace qv {

// What start-up needs of the desktop window placement: put the saved
// placement back before the window is first shown, then listen to the
// window to keep the saved placement up to date.
class WindowPlacement : public WindowListener {
 public:
  // Never fails.
  virtual QCoro::Task<> restoreBeforeShow() = 0;
};

}  // namespace qv
