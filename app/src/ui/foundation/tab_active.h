#pragma once

#include "ui/foundation/scope.h"

namespace qv {

// Whether the tab around a view is the selected one. The tab shell attaches
// one to each of its tabs; the screens inside read it with of().
//
// Thread: the UI thread.
class TabActive : public Scope {
  Q_OBJECT
 public:
  // Attaches the scope to `host` (which owns it) with `active`.
  TabActive(QWidget* host, bool active);

  bool active() const { return active_; }
  // Emits activeChanged only when the flag changes.
  void setActive(bool active);

  // The flag of the nearest TabActive at or above `view`, registering
  // `view` as dependent on it (it gets a ScopeChangeEvent at each change);
  // true when there is none or `view` is null.
  static bool of(QWidget* view);

 Q_SIGNALS:
  void activeChanged(bool active);

 private:
  bool active_;
};

}  // namespace qv
