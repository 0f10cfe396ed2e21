/*
 * Lays out, paints and routes pointer input for a chart whose rows are plain items inside one
 * widget. The flow measures the rows without laying them out, picks one column or several, then
 * lays each row out once and keeps its offset; painting, hit testing and accessibility all read
 * those offsets. A layout is cached for a single width, so the canvas asks for its own width again
 * before using offsets that a height query at another width may have replaced. Changes merely drop
 * the cache, and the next paint, resize or height query lays out anew.
 */
#include "ui/chart/chart_canvas.h"

#include "ui/chart/chart_accessible.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

qreal finiteOrZero(qreal v) { return std::isfinite(v) ? v : 0; }

// Tells the setters whether a new layout is due. NaN differs from itself, so storing NaN counts as
// a change every time.
template <class T>
bool assign(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- ChartHeaderGap

ChartHeaderGap::ChartHeaderGap(std::unique_ptr<ChartRowItem> child) : child_(std::move(child)) {}

// The gap is counted whatever atColumnTop says, because the flow subtracts it itself for a heading
// that starts a column.
QSizeF ChartHeaderGap::drySize(const ChartHeaderConstraints& constraints) const {
  const QSizeF child = child_->drySize(constraints.loosened());
  return constraints.constrain({child.width(), child.height() + kGap});
}

qreal ChartHeaderGap::maxIntrinsicWidth() const { return child_->maxIntrinsicWidth(); }

// The gap comes out of the height limits before the child sees them and is added back afterwards.
// With a minimum height of 40 away from a column top, the child gets 33 and the whole is 40 again.
// The limits stop at 0, so a maximum below the gap does not turn negative.
QSizeF ChartHeaderGap::layout(const ChartHeaderConstraints& constraints) {
  topGap_ = constraints.atColumnTop ? 0 : kGap;
  const ChartHeaderConstraints deflated{constraints.minWidth, constraints.maxWidth,
                                        std::max(constraints.minHeight - topGap_, qreal(0)),
                                        std::max(constraints.maxHeight - topGap_, qreal(0)), false};
  const QSizeF child = child_->layout(deflated);
  const QSizeF own = constraints.constrain({child.width(), child.height() + topGap_});
  setSize(own);
  return own;
}

void ChartHeaderGap::paint(QPainter& painter) const {
  painter.save();
  painter.translate(0, topGap_);
  child_->paint(painter);
  painter.restore();
}

bool ChartHeaderGap::hitTest(const QPointF& point) const { return child_->hitTest(point - QPointF(0, topGap_)); }
void ChartHeaderGap::pointerPress(const QPointF& point) { child_->pointerPress(point - QPointF(0, topGap_)); }
void ChartHeaderGap::pointerMove(const QPointF& point) { child_->pointerMove(point - QPointF(0, topGap_)); }
void ChartHeaderGap::pointerRelease(const QPointF& point) { child_->pointerRelease(point - QPointF(0, topGap_)); }

bool ChartHeaderGap::takesHorizontalDragAt(const QPointF& point) const {
  return child_->takesHorizontalDragAt(point - QPointF(0, topGap_));
}

QList<ChartAccessibleElement> ChartHeaderGap::accessibleElements() const {
  QList<ChartAccessibleElement> elements = child_->accessibleElements();
  for (ChartAccessibleElement& e : elements) e.rect.translate(0, topGap_);
  return elements;
}

// The child talks to the host directly. A request naming the child rather than this wrapper
// matches no row in the canvas, which then repaints completely.
void ChartHeaderGap::setHost(ChartItemHost* host) {
  ChartRowItem::setHost(host);
  child_->setHost(host);
}

// ---------------------------------------------------------------- RenderChartColumnFlow

RenderChartColumnFlow::RenderChartColumnFlow(QObject* context) : context_(context) {}

bool RenderChartColumnFlow::setViewportHeight(qreal height) { return assign(viewportHeight_, height); }
bool RenderChartColumnFlow::setRowKinds(std::vector<ChartRowKind> kinds) { return assign(rowKinds_, std::move(kinds)); }
bool RenderChartColumnFlow::setRowOverlayReservations(std::optional<std::vector<qreal>> reservations) {
  return assign(reservations_, std::move(reservations));
}
bool RenderChartColumnFlow::setRigidContentWidth(qreal width) { return assign(rigidContentWidth_, width); }
bool RenderChartColumnFlow::setTrailingCornerWidth(qreal width) { return assign(trailingCornerWidth_, width); }
bool RenderChartColumnFlow::setTrailingCornerBottomReserve(qreal reserve) {
  return assign(trailingCornerBottomReserve_, reserve);
}
bool RenderChartColumnFlow::setSingleColumnBottomPadding(qreal padding) {
  return assign(singleColumnBottomPadding_, padding);
}
bool RenderChartColumnFlow::setGutter(qreal gutter) { return assign(gutter_, gutter); }
bool RenderChartColumnFlow::setMinColumnWidth(qreal width) { return assign(minColumnWidth_, width); }

bool RenderChartColumnFlow::setOnGeometry(std::function<void(const ChartFlowGeometry&)> onGeometry) {
  const bool fromNone = !onGeometry_ && onGeometry;
  onGeometry_ = std::move(onGeometry);
  if (fromNone) lastGeometry_.reset();
  return fromNone;
}

// Asks for dry sizes only, so trying several widths leaves the rows' real layout alone. NaN
// becomes 0 here, since it would spoil every sum and comparison that follows.
std::vector<qreal> RenderChartColumnFlow::measure(qreal width) const {
  std::vector<qreal> heights;
  heights.reserve(children_.size());
  const ChartHeaderConstraints dry{0, width, 0, kUnbounded, false};
  for (const ChartRowItem* child : children_) {
    const qreal h = child->drySize(dry).height();
    heights.push_back(std::isnan(h) ? 0 : h);
  }
  return heights;
}

std::vector<qreal> RenderChartColumnFlow::rowWidths() const {
  std::vector<qreal> widths;
  widths.reserve(children_.size());
  for (const ChartRowItem* child : children_) widths.push_back(finiteOrZero(child->maxIntrinsicWidth()));
  return widths;
}

// A list shorter than the rows is allowed: rows past its end reserve nothing, as do negative and
// non-finite entries.
qreal RenderChartColumnFlow::reservation(size_t index) const {
  if (!reservations_ || index >= reservations_->size()) return 0;
  const qreal r = (*reservations_)[index];
  return std::isfinite(r) && r > 0 ? r : 0;
}

// Space is kept free at the bottom only if the last column reaches under the corner controls.
// Three columns of 400 with gaps of 32 reach 1264; in a width of 1300 with controls 100 wide, that
// passes 1200 and the reserve applies.
qreal RenderChartColumnFlow::cornerReserveFor(qreal columnWidth, qreal gap, int count, qreal availableWidth) const {
  if (trailingCornerWidth_ <= 0 || trailingCornerBottomReserve_ <= 0) return 0;
  const qreal reach = count * columnWidth + (count - 1) * gap;
  return reach > availableWidth - trailingCornerWidth_ ? trailingCornerBottomReserve_ : 0;
}

// Looks for a row that ends below the top of the corner zone and is wide enough to run under the
// controls. With a viewport of 800 and a reserve of 60 the zone starts at 740, so a row ending at
// 750 counts if its natural width exceeds the width left of the controls. Both lists must have one
// entry per row.
bool RenderChartColumnFlow::cornerNeedsPadding(const std::vector<qreal>& heights, const std::vector<qreal>& widths,
                                               qreal width, qreal headerGap) const {
  const qreal zoneTop = viewportHeight_ - trailingCornerBottomReserve_;
  qreal running = 0;
  for (size_t i = 0; i < heights.size(); ++i) {
    const bool firstHeader = i == 0 && !rowKinds_.empty() && rowKinds_[0] == ChartRowKind::header;
    running += firstHeader ? heights[i] - headerGap : heights[i];
    if (heights[i] > 0 && running > zoneTop && widths[i] > width - trailingCornerWidth_) return true;
  }
  return false;
}

QSizeF RenderChartColumnFlow::performLayout(const ChartHeaderConstraints& constraints) {
  const qreal W = constraints.maxWidth;
  const qreal H = viewportHeight_;
  const qreal R = rigidContentWidth_;
  const size_t rows = children_.size();
  std::optional<std::vector<qreal>> widths;
  // Natural widths are gathered on first use and at most once per layout; a chart that fits in one
  // column may need none.
  const auto widthsNow = [&]() -> const std::vector<qreal>& {
    if (!widths) widths = rowWidths();
    return *widths;
  };
  // Done before the early return below, because the geometry report of a single column carries
  // this width too.
  if (onGeometry_) {
    const auto& w = widthsNow();
    widestRowWidth_ = w.empty() ? 0 : *std::max_element(w.begin(), w.end());
  }
  qreal headerGap = 0;
  for (const ChartRowItem* child : children_) headerGap = std::max(headerGap, child->columnTopGap());
  const bool firstIsHeader = rows > 0 && !rowKinds_.empty() && rowKinds_[0] == ChartRowKind::header;

  const std::vector<qreal> heights = measure(W);
  qreal total = 0;
  for (qreal h : heights) total += h;
  // Dry heights include the gap, but a heading in the first row stands at a column top and loses
  // it.
  if (firstIsHeader) total -= headerGap;

  // A non-finite width takes one column, as a non-finite height does: no
  // column count is ever derived from it.
  const bool heightUsable = std::isfinite(H) && H > 0;
  if (!std::isfinite(W) || !heightUsable || (total <= H && W >= R)) {
    // The plain comparisons come first, so the natural widths are read only when the content
    // reaches down into the corner zone.
    const bool padded = heightUsable && std::isfinite(W) && trailingCornerWidth_ > 0 &&
                        trailingCornerBottomReserve_ > 0 && total > H - trailingCornerBottomReserve_ &&
                        cornerNeedsPadding(heights, widthsNow(), W, headerGap);
    return layoutSingleColumn(constraints, padded, W, total);
  }

  const auto& w = widthsNow();
  const qreal B = w.empty() ? 0 : *std::max_element(w.begin(), w.end());
  // First choice: columns as wide as the widest natural row. The heights measured at W are reused,
  // since no row has to wrap at this width.
  if (B > 0 && B <= W && B >= R) {
    // Solves n * B + (n - 1) * 24 <= W for n. For W 1200 and B 280 this is 1224 / 304, so 4
    // columns, and the leftover 80 pixels give three gaps of about 26.7.
    const qreal fitting = std::floor((W + 24) / (24 + B));
    // Capping before the cast keeps a very small B from producing a count beyond the range of int.
    const int u = static_cast<int>(std::min(fitting, static_cast<qreal>(std::max<size_t>(rows, maxColumns_))));
    const auto tryColumns = [&](int n) -> std::optional<QSizeF> {
      const qreal gap = n < 2 ? gutter_ : std::clamp((W - B * n) / (n - 1), qreal(24), qreal(160));
      const qreal reserve = cornerReserveFor(B, gap, n, W);
      const ColumnPacking packing = balancedPackChartRows(n, heights, rowKinds_, headerGap, reserve, H);
      if (!packing.fits) return std::nullopt;
      // The computed gap spreads exactly n columns over the width. If the packing needed fewer,
      // the plain gutter is used instead.
      return layoutColumns(constraints, packing, B, packing.columnStarts.size() == n ? gap : gutter_);
    };
    // The largest count up to the maximum that fits wins. Only when none does are counts above the
    // maximum tried, upwards one by one and no further than one column per row.
    for (int n = std::min(u, maxColumns_); n >= 2; --n) {
      if (auto laid = tryColumns(n)) return *laid;
    }
    for (int n = maxColumns_ + 1; n <= std::min(u, static_cast<int>(rows)); ++n) {
      if (auto laid = tryColumns(n)) return *laid;
    }
  }

  if (W >= 592) {
    const qreal floor = wrappingColumnFloor(typicalRowWidth(w, rowKinds_));
    // Second choice: narrower columns in which rows wrap, fewest first. For W 1000 and a gutter of
    // 32, two columns are 484 wide and three are 312. V shrinks as j grows, so falling below a
    // limit ends the search, while a V of at least B just moves on to the next count. Wrapping
    // changes heights, hence the new measurement for each V.
    for (int j = 2; j <= maxColumns_; ++j) {
      const qreal V = (W - gutter_ * (j - 1)) / j;
      if (V < floor || V < R) break;
      if (V >= B) continue;
      const std::vector<qreal> wrapped = measure(V);
      const qreal reserve = cornerReserveFor(V, gutter_, j, W);
      const ColumnPacking packing = balancedPackChartRows(j, wrapped, rowKinds_, headerGap, reserve, H);
      if (packing.fits) return layoutColumns(constraints, packing, V, gutter_);
    }
  }

  // A width below the rigid content width fails both column searches and ends here. The column is
  // then made at least one pixel taller than the viewport: 801 for a viewport of 800, even if the
  // rows total 300.
  const qreal minHeight = W < R ? std::max(total, H + 1) : total;
  return layoutSingleColumn(constraints, true, W, minHeight);
}

QSizeF RenderChartColumnFlow::layoutSingleColumn(const ChartHeaderConstraints& incoming, bool padded, qreal width,
                                                 qreal minHeight) {
  columnCount_ = 1;
  dividerOffsets_.clear();
  offsets_.assign(children_.size(), QPointF());
  qreal y = 0;
  for (size_t i = 0; i < children_.size(); ++i) {
    // Testing y rather than the index means that a row after zero-height rows still counts as the
    // column top.
    const ChartHeaderConstraints c{0, width, reservation(i), kUnbounded, y == 0};
    const QSizeF laid = children_[i]->layout(c);
    offsets_[i] = QPointF(0, y);
    y += finiteOrZero(laid.height());
  }
  const qreal height = std::max(finiteOrZero(minHeight), y) + (padded ? singleColumnBottomPadding_ : 0);
  size_ = incoming.constrain({width, height});
  reportGeometry({1, width, 0, widestRowWidth_, width, {0}});
  return size_;
}

// Column c holds the rows from its start up to the next column's start, and the last column runs
// to the final row. Dividers sit in the middle of the gaps: with columns of 400 and a gap of 32,
// the first is at 416.
QSizeF RenderChartColumnFlow::layoutColumns(const ChartHeaderConstraints& incoming, const ColumnPacking& packing,
                                            qreal columnWidth, qreal gap) {
  const QList<int>& starts = packing.columnStarts;
  columnCount_ = static_cast<int>(starts.size());
  dividerOffsets_.clear();
  for (int i = 1; i < columnCount_; ++i) dividerOffsets_.push_back(i * (columnWidth + gap) - gap / 2);
  offsets_.assign(children_.size(), QPointF());
  qreal tallest = 0;
  for (int c = 0; c < columnCount_; ++c) {
    const size_t end = c + 1 < columnCount_ ? static_cast<size_t>(starts[c + 1]) : children_.size();
    qreal y = 0;
    for (size_t i = static_cast<size_t>(starts[c]); i < end; ++i) {
      const bool top = y == 0;
      const ChartRowKind kind = i < rowKinds_.size() ? rowKinds_[i] : ChartRowKind::line;
      // A spacer at a column top is given no height, so y stays 0 and the row after it is treated
      // as the top as well. Rows without a kind count as lines.
      const ChartHeaderConstraints rowConstraints =
          top && kind == ChartRowKind::spacer ? ChartHeaderConstraints{0, columnWidth, 0, 0, true}
                                              : ChartHeaderConstraints{0, columnWidth, reservation(i), kUnbounded, top};
      const QSizeF laid = children_[i]->layout(rowConstraints);
      offsets_[i] = QPointF(c * (columnWidth + gap), y);
      y += finiteOrZero(laid.height());
    }
    tallest = std::max(tallest, y);
  }
  size_ = incoming.constrain({incoming.maxWidth, std::max(finiteOrZero(packing.height), tallest)});
  reportGeometry({columnCount_, columnWidth, gap, widestRowWidth_, incoming.maxWidth, starts});
  return size_;
}

void RenderChartColumnFlow::reportGeometry(const ChartFlowGeometry& geometry) {
  if (!onGeometry_ || !context_) return;
  if (lastGeometry_ == geometry) return;
  lastGeometry_ = geometry;
  // Reported from the event loop, so a callback that changes the canvas does not re-enter the
  // running layout. The geometry is copied for that delay, and the callback is tested again
  // because it may have been cleared meanwhile.
  QTimer::singleShot(0, context_, [this, geometry] {
    if (onGeometry_) onGeometry_(geometry);
  });
}

void RenderChartColumnFlow::paint(QPainter& painter, const QRectF& exposed) const {
  // Both sizes are checked because new children can be set before a layout has given them offsets.
  for (size_t i = 0; i < children_.size() && i < offsets_.size(); ++i) {
    const QRectF rect(offsets_[i], children_[i]->size());
    if (rect.isEmpty() || !rect.intersects(exposed)) continue;
    painter.save();
    painter.translate(offsets_[i]);
    children_[i]->paint(painter);
    painter.restore();
  }
  for (qreal x : dividerOffsets_) painter.fillRect(QRectF(x - 0.5, 0, 1, size_.height()), dividerColor_);
}

// ---------------------------------------------------------------- ChartCanvas

ChartCanvas::ChartCanvas(QWidget* parent) : QWidget(parent), flow_(this) {
  installChartAccessibility();
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

ChartCanvas::~ChartCanvas() = default;

void ChartCanvas::setRows(std::vector<std::unique_ptr<ChartRowItem>> rows, std::vector<ChartRowKind> kinds) {
  // The grabbed row is about to be destroyed, so the pointer is dropped first; that row gets no
  // cancel.
  grabbed_ = nullptr;
  rows_ = std::move(rows);
  std::vector<ChartRowItem*> children;
  children.reserve(rows_.size());
  for (auto& row : rows_) {
    row->setHost(this);
    children.push_back(row.get());
  }
  flow_.setChildren(std::move(children));
  flow_.setRowKinds(std::move(kinds));
  invalidate();
}

// The index must be below rowCount(): the offset lookup tolerates a larger one, the row access
// does not.
QRectF ChartCanvas::rowRect(size_t index) const { return {flow_.offsetOf(index), rows_[index]->size()}; }

void ChartCanvas::setViewportHeight(qreal height) {
  if (flow_.setViewportHeight(height)) invalidate();
}

void ChartCanvas::setRowOverlayReservations(std::optional<std::vector<qreal>> reservations) {
  if (flow_.setRowOverlayReservations(std::move(reservations))) invalidate();
}

void ChartCanvas::setRigidContentWidth(qreal width) {
  if (flow_.setRigidContentWidth(width)) invalidate();
}

void ChartCanvas::setCornerControls(qreal trailingWidth, qreal bottomReserve, qreal singleColumnBottomPadding) {
  // Each result is stored first, because chaining the calls with || would skip the later setters
  // once one reported a change.
  const bool a = flow_.setTrailingCornerWidth(trailingWidth);
  const bool b = flow_.setTrailingCornerBottomReserve(bottomReserve);
  const bool c = flow_.setSingleColumnBottomPadding(singleColumnBottomPadding);
  if (a || b || c) invalidate();
}

void ChartCanvas::setDividerColor(const QColor& color) {
  if (flow_.dividerColor() == color) return;
  flow_.setDividerColor(color);
  update();
}

void ChartCanvas::setOnGeometry(std::function<void(const ChartFlowGeometry&)> onGeometry) {
  if (flow_.setOnGeometry(std::move(onGeometry))) invalidate();
}

// Just one width is remembered. A height query at another width rearranges the rows, so callers
// that need the offsets on screen call this with width() first. The height is capped at the
// largest a widget can have.
qreal ChartCanvas::layoutAt(qreal width) {
  if (laidOutWidth_ && *laidOutWidth_ == width) return laidOutHeight_;
  const QSizeF size = flow_.performLayout({0, width, 0, kUnbounded, false});
  laidOutWidth_ = width;
  laidOutHeight_ = std::min(finiteOrZero(size.height()), static_cast<qreal>(QWIDGETSIZE_MAX));
  ++layoutCount_;
  return laidOutHeight_;
}

QList<ChartAccessibleElement> ChartCanvas::accessibleElements() const {
  const_cast<ChartCanvas*>(this)->layoutAt(width());
  QList<ChartAccessibleElement> all;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const QPointF origin = flow_.offsetOf(i);
    for (ChartAccessibleElement e : rows_[i]->accessibleElements()) {
      // The row index is part of the key, so inserting a row shifts the keys of the rows after it.
      e.key = QStringLiteral("row %1 %2").arg(i).arg(e.key);
      e.rect.translate(origin);
      all.append(std::move(e));
    }
  }
  return all;
}

int ChartCanvas::heightForWidth(int width) const {
  // Rounded up, so a height of 812.3 becomes 813 and the last row keeps its bottom edge.
  return static_cast<int>(std::ceil(const_cast<ChartCanvas*>(this)->layoutAt(width)));
}

QSize ChartCanvas::sizeHint() const {
  const int w = width() > 0 ? width() : 640;
  return {w, heightForWidth(w)};
}

void ChartCanvas::paintEvent(QPaintEvent* event) {
  layoutAt(width());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  flow_.paint(painter, QRectF(event->rect()));
}

void ChartCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutAt(width());
}

// Called before the event is passed on, so a row asking the host for the pointer sees the current
// one. Move events carry no button of their own, so the pressed button is kept.
void ChartCanvas::recordPointer(const QMouseEvent& event) {
  const QInputDevice::DeviceType type = event.device() ? event.device()->type() : QInputDevice::DeviceType::Mouse;
  pointer_.button = event.button() == Qt::NoButton ? pointer_.button : event.button();
  pointer_.globalPosition = event.globalPosition();
  pointer_.directTouch = type == QInputDevice::DeviceType::TouchScreen || type == QInputDevice::DeviceType::Stylus;
}

void ChartCanvas::mousePressEvent(QMouseEvent* event) {
  layoutAt(width());
  recordPointer(*event);
  const QPointF point = event->position();
  for (size_t i = rows_.size(); i-- > 0;) {
    const QRectF rect = rowRect(i);
    if (!rect.contains(point) || !rows_[i]->hitTest(point - rect.topLeft())) continue;
    grabbed_ = rows_[i].get();
    // Moves and the release are translated by this stored origin, so the row's coordinates stay
    // continuous even if a layout moves it during the press.
    grabbedOrigin_ = rect.topLeft();
    grabbed_->pointerPress(point - grabbedOrigin_);
    event->accept();
    return;
  }
  event->ignore();
}

void ChartCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!grabbed_) return event->ignore();
  recordPointer(*event);
  grabbed_->pointerMove(event->position() - grabbedOrigin_);
  event->accept();
}

void ChartCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (!grabbed_) return event->ignore();
  recordPointer(*event);
  // Cleared before the row is told, so an ungrab that arrives during or after the release cancels
  // nothing.
  ChartRowItem* item = std::exchange(grabbed_, nullptr);
  item->pointerRelease(event->position() - grabbedOrigin_);
  event->accept();
}

// Unlike a press, the last row in order containing the point decides alone; its hitTest is not
// asked.
bool ChartCanvas::takesHorizontalDragAt(const QPointF& point) const {
  for (size_t i = rows_.size(); i-- > 0;) {
    const QRectF rect = rowRect(i);
    if (rect.contains(point)) return rows_[i]->takesHorizontalDragAt(point - rect.topLeft());
  }
  return false;
}

bool ChartCanvas::event(QEvent* event) {
  if (event->type() == QEvent::UngrabMouse) {
    if (ChartRowItem* item = std::exchange(grabbed_, nullptr)) item->pointerCancel();
    return true;
  }
  return QWidget::event(event);
}

void ChartCanvas::itemNeedsPaint(const ChartRowItem& item) {
  const std::optional<size_t> index = indexOf(item);
  // Without a current layout the row's rectangle may be outdated, so the whole canvas is
  // repainted.
  if (index && laidOutWidth_) {
    update(rowRect(*index).toAlignedRect());
  } else {
    update();
  }
}

void ChartCanvas::itemNeedsLayout(const ChartRowItem&) { invalidate(); }

// Runs no layout itself, so several changes in a row cost one. updateGeometry makes the parent
// layout ask for the height again.
void ChartCanvas::invalidate() {
  laidOutWidth_.reset();
  updateGeometry();
  update();
}

std::optional<size_t> ChartCanvas::indexOf(const ChartRowItem& item) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].get() == &item) return i;
  }
  return std::nullopt;
}

}  // namespace qv
