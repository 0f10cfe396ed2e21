/*
 * Holds the dock's size and finds its notifier for a view below the scope.
 */
#include "ui/players/dock_footprint_scope.h"

namespace qv {

void DockFootprint::setValue(std::optional<QSizeF> value) {
  if (value == value_) return;
  // Stored before the signal, so listeners that read value() get the new size.
  value_ = value;
  Q_EMIT changed();
}

DockFootprintScope::DockFootprintScope(QWidget* host, DockFootprint& footprint) : Scope(host), footprint_(footprint) {}

DockFootprint* DockFootprintScope::maybeOf(const QWidget* view) {
  const auto* scope = scopeOf<DockFootprintScope>(view);
  return scope ? &scope->footprint() : nullptr;
}

}  // namespace qv
