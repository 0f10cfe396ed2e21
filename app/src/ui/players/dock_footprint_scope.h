#pragma once

// The size of the docked video or Spotify embed, for the overlays that must
// keep clear of it (the metronome's indicator). The mini player bar owns
// the notifier and places the scope over the screens it wraps.
//
// Thread: the UI thread.

#include "ui/foundation/scope.h"

#include <QObject>
#include <QSizeF>
#include <optional>

namespace qv {

// The dock's size; none while no dock is visible.
class DockFootprint : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const std::optional<QSizeF>& value() const { return value_; }
  // Tells the listeners only when the size changes.
  void setValue(std::optional<QSizeF> value);

 Q_SIGNALS:
  void changed();

 private:
  std::optional<QSizeF> value_;
};

// Publishes one footprint notifier (which outlives the scope) to its
// subtree. Dependants see size changes by listening to the notifier.
class DockFootprintScope : public Scope {
  Q_OBJECT
 public:
  DockFootprintScope(QWidget* host, DockFootprint& footprint);
  DockFootprint& footprint() const { return footprint_; }

  // The notifier above `view`, or null outside the bar; registers no
  // dependency.
  static DockFootprint* maybeOf(const QWidget* view);

 private:
  DockFootprint& footprint_;
};

}  // namespace qv
