#pragma once

// A chart's scroll area as autoscroll, the page turns and the chart keys
// see it: its vertical bar. Shared by the reading screens.
//
// Thread: the UI thread.

#include "metronome/chart_autoscroller.h"

#include <QAbstractScrollArea>
#include <QPointer>

namespace qv {

class ScrollAreaPosition final : public AutoscrollScrollPosition {
 public:
  explicit ScrollAreaPosition(QAbstractScrollArea* area = nullptr) : area_(area) {}

  // The area shown now (a new chart view brings its own); null: none.
  void setArea(QAbstractScrollArea* area) { area_ = area; }
  QAbstractScrollArea* area() const { return area_; }

  // An area that is laid out (its viewport has a height).
  bool attached() const override;
  double maxScrollExtent() const override;
  double offset() const override;
  void jumpTo(double offset) override;
  std::optional<double> devicePixelRatio() const override;
  // The viewport's height; 0 without an area.
  double viewportExtent() const;

 private:
  QPointer<QAbstractScrollArea> area_;
};

}  // namespace qv
