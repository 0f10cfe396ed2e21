#pragma once

// Keeping the display on while a song is performed. The root places one
// ScreenAwakeScope over the platform's facility; without a scope nothing
// happens. Every failure of the facility, at once or later, is ignored.
//
// Thread: the UI thread.

#include "ui/foundation/scope.h"

namespace qv {

class ScreenAwake {
 public:
  virtual ~ScreenAwake() = default;
  // Keeps the screen on until release; a second acquire adds nothing.
  virtual void acquire() = 0;
  // Lets the screen sleep again; nothing when not acquired.
  virtual void release() = 0;
};

// Publishes the facility (which outlives the scope) to its subtree.
class ScreenAwakeScope : public Scope {
  Q_OBJECT
 public:
  ScreenAwakeScope(QWidget* host, ScreenAwake& awake) : Scope(host), awake_(awake) {}
  ScreenAwake& awake() const { return awake_; }
  // The facility above `view`, or null; registers nothing.
  static ScreenAwake* maybeOf(const QWidget* view);

 private:
  ScreenAwake& awake_;
};

}  // namespace qv
