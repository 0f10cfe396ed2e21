#pragma once

// What the chart view draws from its state: the top bar with the actions
// it holds inline, the header row, and the body: the chart area (the PDF
// chart, the ChordPro chart or the empty card, with the metronome overlay
// and the autoscroll pill over it) and chord help beside it from a body
// width of 900, else below it.
//
// Thread: the UI thread.

#include "screens/reading/chart_empty_state.h"
#include "ui/chart/chart_gesture_layer.h"
#include "ui/chart/chord_pro_view.h"
#include "ui/chord_help/chord_help_panel.h"
#include "ui/pdf_chart/pdf_chart_view.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QKeyEvent;

namespace qv {

class AppTopBar;
class AutoscrollPillSlot;
class ChordHelpPanel;
class FocusNode;

namespace detail {

class ChartViewHeader;
class ChartViewScreenState;

class ChartViewLayout final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideBodyWidth = 900;
  static constexpr int kFloatingInset = 12;

  explicit ChartViewLayout(ChartViewScreenState& state, QWidget* parent = nullptr);

  // Shows the state.
  void rebuild();
  void focusChart();

  // What the chart is drawn with, for the view and the auto-fit probe.
  ChordProViewParams chartParams() const;
  ChordProStyle chartStyle() const;
  QSize chartAreaSize() const;
  int chartFontIndex() const;
  // The header width the inline actions follow.
  double headerWidth() const;

  AppTopBar* topBar() const { return topBar_; }
  ChartViewHeader* header() const { return header_; }
  QWidget* chartArea() const { return chartArea_; }
  ChordProView* chordProView() const { return chordPro_; }
  PdfChartView* pdfView() const { return pdf_; }
  ChartEmptyState* emptyState() const { return empty_; }
  ChordHelpPanel* chordHelpPanel() const { return chordHelp_; }
  AutoscrollPillSlot* pillSlot() const { return pillSlot_; }
  QWidget* metronomeOverlay() const { return overlay_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The top bar and the header, which fold by width.
  void rebuildBars();
  void rebuildTopBar();
  void rebuildChart();
  void rebuildChordHelp();
  void rebuildOverlay();
  void rebuildPill();
  void placeBody();
  void placeChartArea();
  bool isChartKeyTarget(const QObject* watched) const;
  bool takeChartKey(QKeyEvent& key);
  QWidget* titleBlock(double width);
  ChartGestureLayer::Callbacks gestureCallbacks(bool pdf);

  ChartViewScreenState& state_;
  QWidget* topBarHost_;
  AppTopBar* topBar_ = nullptr;
  // The last bar's inputs; the last member is what the song's play buttons
  // show (from 560, the three links, a local file).
  std::optional<
      std::tuple<QSet<QString>, QString, QString, bool, bool, bool, bool, bool, int,
                 std::tuple<bool, std::optional<QString>, std::optional<QString>, std::optional<QString>, bool>>>
      topBarFor_;
  ChartViewHeader* header_;
  QWidget* body_;
  QWidget* chartArea_;
  FocusNode* chartFocus_;
  QPointer<ChartGestureLayer> textLayer_;
  QPointer<ChordProView> chordPro_;
  QPointer<ChartGestureLayer> pdfLayer_;
  QPointer<PdfChartView> pdf_;
  QPointer<ChartEmptyState> empty_;
  QWidget* emptyHost_;
  std::optional<std::tuple<bool, bool, bool, bool>> emptyFor_;
  QPointer<ChordHelpPanel> chordHelp_;
  QWidget* overlay_ = nullptr;
  std::optional<bool> overlayPaused_;
  AutoscrollPillSlot* pillSlot_;
  int headerBuiltFor_ = -1;
  bool sized_ = false;
};

}  // namespace detail
}  // namespace qv
