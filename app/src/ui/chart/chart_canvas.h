#pragma once

// The chart as one widget. ChartCanvas paints every row item itself, laid
// out by its RenderChartColumnFlow, which packs the rows into side-by-side
// columns of the visible height from their dry sizes and lays each row out
// once, in the arrangement it chose. ChartHeaderGap wraps a heading row with
// the gap above it that a column top takes away.
//
// Thread: the UI thread.

#include "ui/chart/chart_row_item.h"
#include "ui/chart/column_flow.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

// A heading row with a 7-pixel gap above it, none at a column top. Its dry
// height always counts the gap (packing takes it off at a column top).
class ChartHeaderGap final : public ChartRowItem {
 public:
  static constexpr qreal kGap = 7;
  explicit ChartHeaderGap(std::unique_ptr<ChartRowItem> child);

  ChartRowItem& child() const { return *child_; }
  // The gap of the last layout: 0 at a column top, else 7.
  qreal topGap() const { return topGap_; }

  QSizeF drySize(const ChartHeaderConstraints& constraints) const override;
  qreal maxIntrinsicWidth() const override;
  QSizeF layout(const ChartHeaderConstraints& constraints) override;
  void paint(QPainter& painter) const override;
  bool hitTest(const QPointF& point) const override;
  void pointerPress(const QPointF& point) override;
  void pointerMove(const QPointF& point) override;
  void pointerRelease(const QPointF& point) override;
  void pointerCancel() override { child_->pointerCancel(); }
  bool takesHorizontalDragAt(const QPointF& point) const override;
  qreal columnTopGap() const override { return kGap; }
  QList<ChartAccessibleElement> accessibleElements() const override;
  void setHost(ChartItemHost* host) override;

 private:
  std::unique_ptr<ChartRowItem> child_;
  qreal topGap_ = kGap;
};

// The column flow over a canvas's rows. It keeps its configuration and the
// last arrangement; every layout decides afresh.
class RenderChartColumnFlow {
 public:
  static constexpr int kMaxColumns = 6;
  static constexpr qreal kGutter = 32;
  static constexpr qreal kMinColumnWidth = 500;

  // `context` carries the after-frame geometry report; the report never
  // runs once it is gone.
  explicit RenderChartColumnFlow(QObject* context);

  // Configuration. Each setter answers whether the value changed and a new
  // layout is due.
  bool setViewportHeight(qreal height);
  bool setRowKinds(std::vector<ChartRowKind> kinds);
  bool setRowOverlayReservations(std::optional<std::vector<qreal>> reservations);
  bool setRigidContentWidth(qreal width);
  bool setTrailingCornerWidth(qreal width);
  bool setTrailingCornerBottomReserve(qreal reserve);
  bool setSingleColumnBottomPadding(qreal padding);
  bool setGutter(qreal gutter);
  bool setMinColumnWidth(qreal width);
  // A repaint only.
  void setDividerColor(const QColor& color) { dividerColor_ = color; }
  // From none to a callback: forgets the last geometry and answers true (the
  // callback hears the current arrangement on the next layout). Replacing or
  // clearing it answers false.
  bool setOnGeometry(std::function<void(const ChartFlowGeometry&)> onGeometry);

  qreal viewportHeight() const { return viewportHeight_; }
  const std::vector<ChartRowKind>& rowKinds() const { return rowKinds_; }
  qreal gutter() const { return gutter_; }
  qreal minColumnWidth() const { return minColumnWidth_; }
  int maxColumns() const { return maxColumns_; }
  qreal rigidContentWidth() const { return rigidContentWidth_; }
  qreal trailingCornerWidth() const { return trailingCornerWidth_; }
  qreal trailingCornerBottomReserve() const { return trailingCornerBottomReserve_; }
  qreal singleColumnBottomPadding() const { return singleColumnBottomPadding_; }
  const std::optional<std::vector<qreal>>& rowOverlayReservations() const { return reservations_; }
  bool hasOnGeometry() const { return static_cast<bool>(onGeometry_); }
  QColor dividerColor() const { return dividerColor_; }

  // The rows, in order; not owned.
  void setChildren(std::vector<ChartRowItem*> children) { children_ = std::move(children); }
  const std::vector<ChartRowItem*>& children() const { return children_; }

  // Chooses the arrangement for `constraints` (its maximum width is W) and
  // lays every row out once in it. Returns the flow's size.
  QSizeF performLayout(const ChartHeaderConstraints& constraints);

  // Rows first, each at its offset, then the dividers.
  void paint(QPainter& painter, const QRectF& exposed) const;

  // State of the last layout.
  int columnCount() const { return columnCount_; }
  const std::vector<qreal>& dividerOffsets() const { return dividerOffsets_; }
  qreal widestRowWidth() const { return widestRowWidth_; }
  const std::optional<ChartFlowGeometry>& lastGeometry() const { return lastGeometry_; }
  // The top-left of row `index` in the last layout; the origin before one.
  QPointF offsetOf(size_t index) const { return index < offsets_.size() ? offsets_[index] : QPointF(); }
  QSizeF size() const { return size_; }

 private:
  std::vector<qreal> measure(qreal width) const;
  std::vector<qreal> rowWidths() const;
  qreal reservation(size_t index) const;
  qreal cornerReserveFor(qreal columnWidth, qreal gap, int count, qreal availableWidth) const;
  bool cornerNeedsPadding(const std::vector<qreal>& heights, const std::vector<qreal>& widths, qreal width,
                          qreal headerGap) const;
  QSizeF layoutSingleColumn(const ChartHeaderConstraints& incoming, bool padded, qreal width, qreal minHeight);
  QSizeF layoutColumns(const ChartHeaderConstraints& incoming, const ColumnPacking& packing, qreal columnWidth,
                       qreal gap);
  void reportGeometry(const ChartFlowGeometry& geometry);

  QPointer<QObject> context_;
  qreal viewportHeight_ = kUnbounded;
  std::vector<ChartRowKind> rowKinds_;
  std::optional<std::vector<qreal>> reservations_;
  int maxColumns_ = kMaxColumns;
  qreal gutter_ = kGutter;
  qreal minColumnWidth_ = kMinColumnWidth;  // kept for callers; no step reads it
  qreal rigidContentWidth_ = 0;
  qreal trailingCornerWidth_ = 0;
  qreal trailingCornerBottomReserve_ = 0;
  qreal singleColumnBottomPadding_ = 0;
  QColor dividerColor_;
  std::function<void(const ChartFlowGeometry&)> onGeometry_;
  std::vector<ChartRowItem*> children_;

  int columnCount_ = 1;
  std::vector<qreal> dividerOffsets_;
  qreal widestRowWidth_ = 0;
  std::optional<ChartFlowGeometry> lastGeometry_;
  std::vector<QPointF> offsets_;
  QSizeF size_;
};

// The chart's one widget. It owns its rows and lays them out when its width
// changes or a row asks; it answers heightForWidth from that layout. It
// paints only the rows meeting the exposed rectangle, then the gutter
// dividers. A press goes to the row under it that takes it, the last
// painted first; a press no row takes is ignored, so it reaches the scroll
// area.
class ChartCanvas final : public QWidget, private ChartItemHost {
  Q_OBJECT
 public:
  explicit ChartCanvas(QWidget* parent = nullptr);
  ~ChartCanvas() override;

  // Replaces the rows and their kinds (parallel lists).
  void setRows(std::vector<std::unique_ptr<ChartRowItem>> rows, std::vector<ChartRowKind> kinds);
  size_t rowCount() const { return rows_.size(); }
  ChartRowItem& row(size_t index) const { return *rows_[index]; }
  // The row's rectangle in canvas coordinates, from the last layout.
  QRectF rowRect(size_t index) const;

  // The flow's configuration; a change asks for a new layout.
  void setViewportHeight(qreal height);
  void setRowOverlayReservations(std::optional<std::vector<qreal>> reservations);
  void setRigidContentWidth(qreal width);
  void setCornerControls(qreal trailingWidth, qreal bottomReserve, qreal singleColumnBottomPadding);
  void setDividerColor(const QColor& color);
  void setOnGeometry(std::function<void(const ChartFlowGeometry&)> onGeometry);

  const RenderChartColumnFlow& flow() const { return flow_; }
  // Lays out at `width` now unless the last layout was at that width and
  // nothing asked for another; returns the height.
  qreal layoutAt(qreal width);
  // Whether a horizontal drag starting at `point` (canvas coordinates) is
  // the row's under it.
  bool takesHorizontalDragAt(const QPointF& point) const;
  // How many layouts the canvas ran (a resize to the same width runs none).
  int layoutCount() const { return layoutCount_; }

  // The accessible elements of every row, in row order, in canvas
  // coordinates, each key prefixed with its row ("row 3 heading"). The
  // canvas's accessible interface has one child per element.
  QList<ChartAccessibleElement> accessibleElements() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A lost grab (a gesture claimed the pointer) cancels the item's press.
  bool event(QEvent* event) override;

 private:
  void itemNeedsPaint(const ChartRowItem& item) override;
  void itemNeedsLayout(const ChartRowItem& item) override;
  QWidget* hostWidget() override { return this; }
  ChartPointerInfo currentPointer() const override { return pointer_; }
  void recordPointer(const QMouseEvent& event);
  void invalidate();
  std::optional<size_t> indexOf(const ChartRowItem& item) const;

  std::vector<std::unique_ptr<ChartRowItem>> rows_;
  RenderChartColumnFlow flow_;
  std::optional<qreal> laidOutWidth_;
  qreal laidOutHeight_ = 0;
  int layoutCount_ = 0;
  ChartRowItem* grabbed_ = nullptr;
  QPointF grabbedOrigin_;
  ChartPointerInfo pointer_;
};

}  // namespace qv
