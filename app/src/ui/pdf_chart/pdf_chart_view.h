#pragma once

// The pages of a PDF chart in one column at the zoomed width, for the chart
// view and the stage view. The view opens its file through
// pdfChartRendererOpener(), renders the pages in sight (and one viewport
// ahead) through its page cache at the settled zoom and the screen's pixel
// ratio (at most kMaxRenderWidth pixels wide), and shows the images of the
// previous width until the new ones arrive. Its scroll area's vertical bar
// is the host's scroll position (autoscroll and page turns drive it); the
// horizontal bar is its own and scrolls only while zoomed in. Zooming keeps
// the top of the view and its horizontal middle in place; re-rendering
// waits until the zoom rested kSettleDelay. Ctrl with the wheel zooms by
// 0.25 a notch; while Ctrl is held neither bar scrolls.
//
// States: opening → showing pages, or a message → (another file) opening
// again → destroyed. A renderer that opens after the view is gone is
// disposed at once. Thread: the UI thread; the zoom controller must outlive
// the view or be replaced through setChart first.

#include "art/song_file_refs.h"
#include "keyboard/one_shot_timers.h"
#include "ui/pdf_chart/pdf_page_slot.h"

#include <qcoro/qcorotask.h>
#include <QAbstractScrollArea>
#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace qv {

class EarlyKeyHandlerRegistration;
class PdfChartRenderer;
class PdfPageCache;
class PdfZoomController;
class PrimaryModifierWheel;

// What a PDF chart view shows: the file and its stored row (the same path
// with an equal row does not reopen).
struct PdfChartViewInputs {
  QString file;
  std::optional<PdfChartRef> storedRef;
  PdfZoomController* zoom = nullptr;
};

class PdfChartView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxRenderWidth = 2400;
  static constexpr qreal kPageGap = 8;
  static constexpr qreal kSideGutter = 16;
  static constexpr std::chrono::milliseconds kSettleDelay{180};
  static constexpr double kWheelZoomStep = 0.25;

  // The chart view's padding: 16 all round.
  static QMarginsF chartViewPadding() { return {16, 16, 16, 16}; }
  // The stage view's: 20, 8, 20 and 46 (left, top, right, bottom).
  static QMarginsF stageViewPadding() { return {20, 8, 20, 46}; }

  // `background` none: the theme's surface colour.
  PdfChartView(PdfChartViewInputs inputs, QMarginsF padding, std::optional<QColor> background = std::nullopt,
               QWidget* parent = nullptr, OneShotTimers& timers = systemTimers());
  ~PdfChartView() override;

  // The host's new inputs: another zoom controller is listened to from now
  // on; another path or stored row closes the document and opens again.
  void setChart(PdfChartViewInputs inputs);

  // The scroll area of the pages; its vertical bar is the host's position.
  QAbstractScrollArea* scrollArea() const;

  // For tests and the hosts.
  std::optional<QString> errorMessage() const { return errorMessage_; }
  bool isOpening() const { return !errorMessage_ && !cache_; }
  PdfPageCache* pageCache() const { return cache_.get(); }
  double displayedScale() const { return displayedScale_; }
  double settledScale() const { return settledScale_; }
  // The pixel width pages are rendered at; 0 while nothing is laid out.
  int renderWidth() const { return renderWidth_; }
  bool exactMatch() const { return exactMatch_; }
  // Whether Ctrl was held at the last key event.
  bool ctrlHeld() const { return ctrlHeld_; }
  // The displayed page width P; 0 while nothing is laid out.
  qreal pageWidth() const { return pageWidth_; }
  // Where page `page` starts in the content, before scrolling.
  qreal pageTop(int page) const;
  // How the slot of `page` drew last; none when it was not built.
  std::optional<detail::PdfSlotFiltering> slotFiltering(int page) const;
  // The pages built in the last layout pass.
  QList<int> builtPages() const;
  // Tests: the pixel ratio to lay out for; none: the screen's.
  void setDevicePixelRatioForTesting(std::optional<qreal> ratio);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class PagesArea;
  friend class PagesArea;

  QCoro::Task<> open(QString file, int serial);
  void closeDocument();
  void showOpened(std::shared_ptr<PdfChartRenderer> renderer);
  void showMessage(const QString& message);
  void listenTo(PdfZoomController* zoom);
  void onZoomChanged(double scale);
  void reanchor(double ratio);
  void trackCtrl();
  void relayout();
  void buildSlots();
  void paintPages(QPainter& painter, const QRect& exposed);
  qreal devicePixelRatioForLayout() const;
  QColor backgroundColor();

  PdfChartViewInputs inputs_;
  QMarginsF padding_;
  std::optional<QColor> background_;
  OneShotTimers& timers_;
  QStackedLayout* stack_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* blank_ = nullptr;
  PagesArea* area_ = nullptr;
  PrimaryModifierWheel* wheel_ = nullptr;

  std::shared_ptr<PdfChartRenderer> renderer_;
  std::unique_ptr<PdfPageCache> cache_;
  std::optional<QString> errorMessage_;
  double displayedScale_ = 1.0;
  double settledScale_ = 1.0;
  std::unique_ptr<OneShotTimer> settleTimer_;
  bool ctrlHeld_ = false;
  bool disposed_ = false;
  int openSerial_ = 0;
  QMetaObject::Connection zoomConnection_;
  std::unique_ptr<EarlyKeyHandlerRegistration> ctrlTracking_;
  std::optional<qreal> ratioForTesting_;

  // The layout pass.
  qreal availableWidth_ = 0;  // A
  qreal pageWidth_ = 0;       // P
  int renderWidth_ = 0;       // R
  bool exactMatch_ = false;
  std::vector<qreal> pageTops_;  // content offsets, one per page, then the end
  std::map<int, detail::PdfPageSlot> slots_;
};

}  // namespace qv
