#pragma once

// The running metronome's layer over a reading area: the beat bar along its
// top edge and the indicator near its bottom-right corner, kept clear of a
// docked player and of the autoscroll pill.
//
// Thread: the UI thread.

#include "screens/reading/metronome_indicator.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace qv {

class DockFootprint;
class MetronomeBeatBar;
class MetronomeHost;

namespace detail {

// Where the indicator sits: offsets from the right and the bottom edge of
// the reading area.
struct MetronomeOffsets {
  double right = 16;
  double bottom = 16;
  friend bool operator==(const MetronomeOffsets&, const MetronomeOffsets&) = default;
};

// Places the indicator beside a docked player of `footprint`, or above it
// when the window is too narrow; never lower than 178 above the bottom, so
// that it stays clear of the autoscroll pill (158 high at 12).
class MetronomeOverlayPosition {
 public:
  static constexpr double kEdge = 16;
  static constexpr double kDockGap = 12;
  static constexpr double kLowestBottom = 178;
  static constexpr int kMoveMs = 180;

  static MetronomeOffsets place(const std::optional<QSizeF>& footprint, double windowWidth);
};

}  // namespace detail

class MetronomeOverlay final : public QWidget {
  Q_OBJECT
 public:
  MetronomeOverlay(MetronomeHost& host, std::function<void()> onPause, std::function<void()> onFlash, bool paused,
                   QWidget* parent);

  // The pause flag of the host (the chart view's).
  void setPaused(bool paused);
  MetronomeIndicator* indicator() const { return indicator_; }
  MetronomeBeatBar* beatBar() const { return beatBar_; }
  // Where the indicator is going (the end of a running move).
  const detail::MetronomeOffsets& targetOffsets() const { return target_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void updateIndicatorInputs();
  MetronomeIndicatorInputs indicatorInputs() const;
  void followFootprint();
  void place(bool animate);
  void applyOffsets(const detail::MetronomeOffsets& offsets);
  void updateMask();

  QPointer<MetronomeHost> host_;
  std::function<void()> onPause_;
  std::function<void()> onFlash_;
  bool paused_;
  int shownRun_ = 0;
  QPointer<MetronomeIndicator> indicator_;
  QPointer<MetronomeBeatBar> beatBar_;
  QPointer<DockFootprint> footprint_;
  QMetaObject::Connection footprintConnection_;
  detail::MetronomeOffsets target_;
  detail::MetronomeOffsets shown_;
  QVariantAnimation* move_;
};

}  // namespace qv
