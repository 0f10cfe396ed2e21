/*
 * Publishes a flag to the views below its host, reading as true where no scope is found.
 */
#include "ui/foundation/tab_active.h"

namespace qv {

TabActive::TabActive(QWidget* host, bool active) : Scope(host), active_(active) {}

void TabActive::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  // Stored first, so dependents re-reading during the emission get the new flag.
  Q_EMIT activeChanged(active);
}

bool TabActive::of(QWidget* view) {
  if (!view) return true;
  const TabActive* tab = scopeOf<TabActive>(view);
  if (!tab) return true;
  dependOn(view, tab, &TabActive::activeChanged);
  return tab->active();
}

}  // namespace qv
