#pragma once

// The stage itself: the top strip over the chart area, and the setlist
// sidebar beside them from a stage width of 720. The chart area stacks the
// chart (text or PDF) or the empty card, the metronome overlay, and the
// next-song line with the autoscroll pill in the bottom-right corner.
//
// Thread: the UI thread.

#include "screens/reading/chart_empty_state.h"
#include "screens/stage/stage_palette.h"
#include "ui/chart/chart_gesture_layer.h"
#include "ui/chart/chord_pro_view.h"
#include "ui/pdf_chart/pdf_chart_view.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace qv {

class AutoscrollPillSlot;
class ThemeScope;

namespace detail {

class PerformanceScreenState;
class SetlistSidebar;
class StageTextLine;
class StageTopStrip;

class PerformanceStageArea final : public QWidget {
  Q_OBJECT
 public:
  PerformanceStageArea(PerformanceScreenState& state, QWidget* parent = nullptr);

  // Shows the state in `palette`.
  void rebuild(const ResolvedStagePalette& palette);

  // What the chart is drawn with, for the view and the auto-fit probe.
  ChordProViewParams chartParams() const;
  ChordProStyle chartStyle() const;
  QSize chartAreaSize() const;
  int chartFontIndex() const;

  StageTopStrip* strip() const { return strip_; }
  SetlistSidebar* sidebar() const { return sidebar_; }
  QWidget* chartArea() const { return chartArea_; }
  ChordProView* chordProView() const { return chordPro_; }
  PdfChartView* pdfView() const { return pdf_; }
  ChartEmptyState* emptyState() const { return empty_; }
  ChartGestureLayer* gestureLayer() const;
  StageTextLine* nextUp() const { return nextUp_; }
  AutoscrollPillSlot* pillSlot() const { return pillSlot_; }
  QWidget* metronomeOverlay() const { return overlay_; }
  const ResolvedStagePalette& palette() const { return palette_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildStrip();
  void rebuildChart();
  // What both chart kinds' gesture layers report, but their scale.
  ChartGestureLayer::Callbacks gestureCallbacks();
  void rebuildSidebar();
  void rebuildCorner();
  void placeChartArea();
  bool sidebarAvailable() const;

  PerformanceScreenState& state_;
  ResolvedStagePalette palette_;
  StageTopStrip* strip_;
  QWidget* chartArea_;
  SetlistSidebar* sidebar_;
  QPointer<ChartGestureLayer> textLayer_;
  QPointer<ChordProView> chordPro_;
  QPointer<ChartGestureLayer> pdfLayer_;
  QPointer<PdfChartView> pdf_;
  QPointer<ChartEmptyState> empty_;
  QWidget* emptyHost_;
  ThemeScope* emptyTheme_;
  QWidget* overlay_ = nullptr;
  QWidget* corner_;
  ThemeScope* cornerTheme_;
  StageTextLine* nextUp_;
  AutoscrollPillSlot* pillSlot_;
  std::optional<std::pair<bool, AppThemeChoice>> themedFor_;
  std::optional<std::tuple<bool, bool, bool>> emptyFor_;
  bool laidOutOnce_ = false;
};

}  // namespace detail
}  // namespace qv
