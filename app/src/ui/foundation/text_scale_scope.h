#pragma once

// The text scale the views below a host lay out with. The root view places
// one with the system's text factor clamped to 1.35 (1.0 on Linux, where the
// desktop's text size reaches Qt through its fonts).
//
// Thread: the UI thread.

#include "ui/foundation/scope.h"
#include "ui/metrics/text_width.h"

namespace qv {

class TextScaleScope : public Scope {
  Q_OBJECT
 public:
  TextScaleScope(QWidget* host, TextScaler scaler);

  TextScaler scaler() const { return scaler_; }
  // Tells the dependent views when the factor differs.
  void setScaler(TextScaler scaler);

 Q_SIGNALS:
  void changed();

 private:
  TextScaler scaler_;
};

// The scaler of the nearest TextScaleScope above `view`, or none (1.0);
// `view` depends on it from now on and lays out again when it changes.
TextScaler textScaleOf(QWidget* view);

}  // namespace qv
