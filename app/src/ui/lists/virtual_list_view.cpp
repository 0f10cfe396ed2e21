/*
 * Shows a long list or grid by keeping widgets just for the rows near the viewport. Layout
 * changes, resizes and scrolling all end in relayout, which runs one layoutPass: it finds the rows
 * in the build band, has the builder make or update them, sets the scroll range and releases the
 * widgets that were not reused. List rows have measured heights, with a running mean standing in
 * for unmeasured ones, while grid and column-major cells get theirs by arithmetic. setColumns and
 * setFooter place nothing themselves, so a layout must follow them. Content coordinates become
 * viewport coordinates by subtracting the scroll offset.
 */
#include "ui/lists/virtual_list_view.h"

#include "keyboard/column_major_layout.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The height a list row is taken to have before any row was measured.
constexpr qreal kFirstEstimate = 48;

// Rounds the edges, not the size, so rows that touch in content still touch on screen: a row from
// 10.4 to 30.8 becomes 10 to 31, and the next one starts at 31.
QRect snapped(const QRectF& r) {
  const int left = static_cast<int>(std::lround(r.left()));
  const int top = static_cast<int>(std::lround(r.top()));
  return QRect(left, top, static_cast<int>(std::lround(r.right())) - left,
               static_cast<int>(std::lround(r.bottom())) - top);
}

}  // namespace

VirtualListView::VirtualListView(Builder build, Identity identity, QWidget* parent)
    : QAbstractScrollArea(parent), build_(std::move(build)), identity_(std::move(identity)) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(40);
}

VirtualListView::~VirtualListView() = default;

// Measured heights survive as long as the count stays the same; a new count resets them to
// unmeasured, even when the row widgets themselves are kept.
void VirtualListView::setLayout(const VirtualListLayout& layout) {
  const bool countChanged = layout.count != layout_.count;
  layout_ = layout;
  if (countChanged) {
    if (!layout_.keepRowsOnCountChange) releaseAll();
    heights_ = QVector<int>(layout_.count, 0);
    measuredSum_ = 0;
    measuredCount_ = 0;
  }
  offsetsDirty_ = true;
  setVerticalScrollBarPolicy(layout_.shrinkWrap || !layout_.scrollable ? Qt::ScrollBarAlwaysOff
                                                                       : Qt::ScrollBarAsNeeded);
  setSizePolicy(QSizePolicy::Preferred, layout_.shrinkWrap ? QSizePolicy::Fixed : QSizePolicy::Expanding);
  relayout();
}

// Only the pointer is stored, so the partition must outlive its use here or be replaced by another
// call.
void VirtualListView::setColumns(const ColumnMajorLayout* columns, ColumnCells cells) {
  columns_ = columns;
  cells_ = std::move(cells);
}

void VirtualListView::setFooter(QWidget* footer) {
  if (footer_ == footer) return;
  if (footer_) footer_->deleteLater();
  footer_ = footer;
  if (footer_) {
    footer_->setParent(viewport());
    footer_->show();
  }
}

bool VirtualListView::isListForm() const {
  switch (layout_.form) {
    case ListForm::list:
    case ListForm::reorderable: return true;
    case ListForm::footered: return !layout_.footerGrid;
    default: return false;
  }
}

// In the footered form the bottom padding belongs below the footer, so contentHeight adds it there
// instead of after the items.
qreal VirtualListView::itemsBottomPadding() const {
  return layout_.form == ListForm::footered ? 0 : layout_.padding.bottom();
}

// Splits the width left after paddings and gaps. With a viewport of 320, side paddings of 10,
// three columns and spacing 6, the inner width is 300 and each cell gets (300 - 12) / 3 = 96.
qreal VirtualListView::cellWidth() const {
  const int c = std::max(1, layout_.columnCount);
  const qreal inner = viewport()->width() - layout_.padding.left() - layout_.padding.right();
  return std::max(0.0, (inner - (c - 1) * layout_.crossAxisSpacing) / c);
}

// Grid cells are square unless the layout gives an extent.
qreal VirtualListView::gridExtent() const { return layout_.itemExtent.value_or(cellWidth()); }

qreal VirtualListView::meanHeight() const {
  return measuredCount_ > 0 ? measuredSum_ / measuredCount_ : kFirstEstimate;
}

// Fills count + 1 entries, so the last one is the total height and a row's height is the
// difference of two neighbours. Heights of 40, unmeasured and 60 have a mean of 50 and give
// offsets 0, 40, 90 and 150. Whoever changes heights_ must set offsetsDirty_, or the old offsets
// stay in use.
void VirtualListView::rebuildOffsets() const {
  if (!offsetsDirty_) return;
  const qreal mean = meanHeight();
  offsets_.resize(layout_.count + 1);
  qreal y = 0;
  for (int i = 0; i < layout_.count; ++i) {
    offsets_[i] = y;
    y += heights_[i] > 0 ? heights_[i] : mean;
  }
  offsets_[layout_.count] = y;
  offsetsDirty_ = false;
}

qreal VirtualListView::listItemsHeight() const {
  rebuildOffsets();
  return offsets_[layout_.count];
}

// Rounds up so that a partly filled last row counts: 7 items in 3 columns make (7 + 2) / 3 = 3
// rows. The column-major form asks the cells instead, since their row count need not follow from
// the item count.
int VirtualListView::rowsOfGrid() const {
  if (layout_.form == ListForm::columnMajor) return cells_.rows ? cells_.rows() : 0;
  const int c = std::max(1, layout_.columnCount);
  return (layout_.count + c - 1) / c;
}

// The column-major form applies no paddings or spacing of the layout; its horizontal positions
// come from the partition.
QRectF VirtualListView::cellRect(int column, int row) const {
  if (layout_.form == ListForm::columnMajor) {
    const qreal extent = layout_.itemExtent.value_or(0);
    const qreal width = columns_ ? columns_->columnWidth(viewport()->width()) : viewport()->width();
    const qreal left = columns_ ? columns_->columnLeft(column, viewport()->width()) : 0;
    return {left, row * extent, width, extent};
  }
  const qreal width = cellWidth();
  const qreal extent = gridExtent();
  return {layout_.padding.left() + column * (width + layout_.crossAxisSpacing),
          itemsTop() + row * (extent + layout_.mainAxisSpacing), width, extent};
}

QRectF VirtualListView::rowRect(int index) const {
  if (index < 0 || index >= layout_.count) return {};
  if (isListForm()) {
    rebuildOffsets();
    return {static_cast<qreal>(layout_.padding.left()), itemsTop() + offsets_[index],
            viewport()->width() - static_cast<qreal>(layout_.padding.left() + layout_.padding.right()),
            offsets_[index + 1] - offsets_[index]};
  }
  if (layout_.form == ListForm::columnMajor) {
    if (!columns_) return {};
    return cellRect(columns_->columnOf(index), columns_->rowOf(index));
  }
  const int c = std::max(1, layout_.columnCount);
  return cellRect(index % c, index / c);
}

qreal VirtualListView::contentHeight() const {
  qreal items = 0;
  if (layout_.form == ListForm::columnMajor) return rowsOfGrid() * layout_.itemExtent.value_or(0);
  if (isListForm()) {
    items = listItemsHeight();
  } else {
    const int rows = rowsOfGrid();
    items = rows > 0 ? rows * gridExtent() + (rows - 1) * layout_.mainAxisSpacing : 0;
  }
  qreal footer = 0;
  if (layout_.form == ListForm::footered && footer_) {
    footer = measure(footer_, viewport()->width() - layout_.padding.left() - layout_.padding.right()) +
             layout_.padding.bottom();
  }
  return itemsTop() + items + itemsBottomPadding() + footer;
}

// Prefers height-for-width, so a row with wrapped text gets the height it needs at this width.
int VirtualListView::measure(QWidget* row, int width) const {
  if (row->hasHeightForWidth()) return std::max(0, row->heightForWidth(width));
  return std::max(0, row->sizeHint().height());
}

// The index must match too: an identity whose widget was last placed at another index yields null
// rather than a row with stale content.
QWidget* VirtualListView::rowWidget(int index) const {
  if (index < 0 || index >= layout_.count) return nullptr;
  const auto it = live_.constFind(identity_(index));
  return it != live_.constEnd() && it->index == index ? it->widget.data() : nullptr;
}

// Takes the widget out of live_ and records it in kept. What is still in live_ when the pass ends
// is therefore no longer shown and gets released.
QWidget* VirtualListView::place(int index, const QRectF& content, QHash<ListItemId, Live>& kept) {
  const ListItemId id = identity_(index);
  QWidget* existing = nullptr;
  if (auto it = live_.find(id); it != live_.end()) {
    existing = it->widget;
    live_.erase(it);
  }
  QWidget* row = build_(existing, index);
  if (existing && existing != row) {
    existing->hide();
    existing->deleteLater();
  }
  if (!row) return nullptr;
  if (row->parentWidget() != viewport()) row->setParent(viewport());
  const QRect r = snapped(content.translated(0, -offset()));
  row->setGeometry(r);
  row->show();
  kept.insert(id, Live{row, index});
  return row;
}

void VirtualListView::layoutPass() {
  const int off = offset();
  const qreal vh = viewportHeight();
  const qreal bandTop = layout_.shrinkWrap ? -1e12 : off - kBuildBand;
  const qreal bandBottom = layout_.shrinkWrap ? 1e12 : off + vh + kBuildBand;
  QHash<ListItemId, Live> kept;

  if (isListForm()) {
    rebuildOffsets();
    const int width = viewport()->width() - layout_.padding.left() - layout_.padding.right();
    // Gives the first row whose bottom edge lies below y, or count when there is none. With
    // offsets 0, 40, 90, 150 and no top padding, y = 40 gives row 1, because row 0 ends exactly
    // there.
    const auto firstBelow = [&](qreal y) {
      return static_cast<int>(std::upper_bound(offsets_.begin() + 1, offsets_.end(), y - itemsTop()) -
                              (offsets_.begin() + 1));
    };
    // The row at the top of the viewport keeps its place while rows above
    // it are measured.
    const int anchor = std::min(firstBelow(off), std::max(0, layout_.count - 1));
    // Must be taken before any measuring, as it records where the anchor stood on screen; it is
    // negative when the row is partly scrolled out.
    const qreal anchorScreen = layout_.count > 0 ? itemsTop() + offsets_[anchor] - off : 0;
    // New heights shift the offsets and can bring other rows into the band, so the walk is
    // repeated until nothing changes, at most three times. Offsets stay fixed within a pass and
    // are rebuilt between passes.
    for (int pass = 0; pass < 3; ++pass) {
      bool changed = false;
      for (int i = firstBelow(bandTop); i < layout_.count && itemsTop() + offsets_[i] < bandBottom; ++i) {
        const ListItemId id = identity_(i);
        QWidget* existing = nullptr;
        // A later pass finds the widget in kept, since an earlier one already moved it out of
        // live_. Looking only in live_ would build a second widget for the same row.
        if (auto it = live_.find(id); it != live_.end()) {
          existing = it->widget;
          live_.erase(it);
        } else if (auto k = kept.find(id); k != kept.end()) {
          existing = k->widget;
          kept.erase(k);
        }
        QWidget* row = build_(existing, i);
        if (existing && existing != row) {
          existing->hide();
          existing->deleteLater();
        }
        if (!row) continue;
        if (row->parentWidget() != viewport()) row->setParent(viewport());
        kept.insert(id, Live{row, i});
        const int h = measure(row, width);
        if (heights_[i] != h) {
          // A row measured before swaps its old height for the new one in the sum; a first
          // measurement also raises the count.
          if (heights_[i] > 0) {
            measuredSum_ -= heights_[i];
          } else {
            ++measuredCount_;
          }
          measuredSum_ += h;
          heights_[i] = h;
          changed = true;
        }
      }
      if (!changed) break;
      offsetsDirty_ = true;
      rebuildOffsets();
    }
    // The range has to grow first, or setValue below would clamp the corrected offset to the old
    // maximum.
    updateRange();
    if (layout_.count > 0 && !layout_.shrinkWrap) {
      // Moves the offset by as much as the anchor moved. If the anchor was at 500 with offset 510,
      // and measuring puts it at 530, the target is 530 + 10 = 540.
      const qreal target = itemsTop() + offsets_[anchor] - anchorScreen;
      if (std::lround(target) != off) verticalScrollBar()->setValue(static_cast<int>(std::lround(target)));
    }
    // Geometry is set last, once heights and offset have settled.
    for (const Live& live : kept) {
      live.widget->setGeometry(snapped(rowRect(live.index).translated(0, -offset())));
      live.widget->show();
    }
  } else if (layout_.form == ListForm::columnMajor) {
    const qreal extent = layout_.itemExtent.value_or(0);
    const int rows = rowsOfGrid();
    if (extent > 0 && columns_ && cells_.itemAt) {
      const int first = std::max(0, static_cast<int>(std::floor(bandTop / extent)));
      const int last = std::min(rows - 1, static_cast<int>(std::floor(bandBottom / extent)));
      for (int r = first; r <= last; ++r) {
        for (int j = 0; j < columns_->columns(); ++j) {
          if (const auto item = cells_.itemAt(j, r)) place(*item, cellRect(j, r), kept);
        }
      }
    }
    updateRange();
  } else {
    const int c = std::max(1, layout_.columnCount);
    const qreal stride = gridExtent() + layout_.mainAxisSpacing;
    const int rows = rowsOfGrid();
    if (stride > 0) {
      const int first = std::max(0, static_cast<int>(std::floor((bandTop - itemsTop()) / stride)));
      const int last = std::min(rows - 1, static_cast<int>(std::floor((bandBottom - itemsTop()) / stride)));
      for (int r = first; r <= last; ++r) {
        // The second condition stops at the last item when the final row is not full.
        for (int j = 0; j < c && r * c + j < layout_.count; ++j) place(r * c + j, cellRect(j, r), kept);
      }
    }
    updateRange();
  }

  if (layout_.form == ListForm::footered && footer_) {
    // Works back from the end of the content, which puts the footer directly under the items.
    const qreal top = contentHeight() - layout_.padding.bottom() -
                      measure(footer_, viewport()->width() - layout_.padding.left() - layout_.padding.right());
    footer_->setGeometry(snapped(QRectF(layout_.padding.left(), top,
                                        viewport()->width() - layout_.padding.left() - layout_.padding.right(),
                                        contentHeight() - layout_.padding.bottom() - top)
                                     .translated(0, -offset())));
    footer_->show();
  }
  // The order matters: live_ now holds just the widgets this pass did not reuse, and they must go
  // before kept replaces it.
  releaseAll();
  live_ = std::move(kept);
}

// The maximum is the content that does not fit: a height of 950.2 rounds up to 951, and a viewport
// of 400 leaves 551. A shrink-wrapped view does not scroll, but tells its parent layout that its
// size hint may have changed.
void VirtualListView::updateRange() {
  const int content = static_cast<int>(std::ceil(contentHeight()));
  const int vh = viewportHeight();
  verticalScrollBar()->setPageStep(vh);
  verticalScrollBar()->setRange(0, layout_.shrinkWrap ? 0 : std::max(0, content - vh));
  if (layout_.shrinkWrap) updateGeometry();
}

// Hides each widget at once because deleteLater waits for the event loop, and the old row would
// stay visible until then.
void VirtualListView::releaseAll() {
  for (const Live& live : std::as_const(live_)) {
    if (!live.widget) continue;
    live.widget->hide();
    live.widget->deleteLater();
  }
  live_.clear();
}

// Setting the range or value inside a pass calls scrollContentsBy, which comes back here; the flag
// keeps that from starting a nested pass over half-moved rows.
void VirtualListView::relayout() {
  if (placing_) return;
  placing_ = true;
  layoutPass();
  placing_ = false;
}

void VirtualListView::refreshRows() { relayout(); }

int VirtualListView::offset() const { return verticalScrollBar()->value(); }
int VirtualListView::maximumOffset() const { return verticalScrollBar()->maximum(); }
int VirtualListView::viewportHeight() const { return viewport()->height(); }

void VirtualListView::jumpTo(qreal target) {
  verticalScrollBar()->setValue(
      static_cast<int>(std::lround(std::clamp(target, 0.0, static_cast<qreal>(maximumOffset())))));
}

// Returns 0 to count, where count means after the last row. With offsets 0, 40 and 90, y = 70
// gives 2; a tie such as y = 65 keeps the earlier boundary, 1.
int VirtualListView::insertionRowAt(qreal y) const {
  rebuildOffsets();
  // The boundary between rows nearest `y`.
  int best = 0;
  qreal bestDistance = std::abs(y - itemsTop());
  for (int i = 1; i <= layout_.count; ++i) {
    const qreal d = std::abs(y - (itemsTop() + offsets_[i]));
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

QSize VirtualListView::sizeHint() const {
  if (!layout_.shrinkWrap) return QAbstractScrollArea::sizeHint();
  return {QAbstractScrollArea::sizeHint().width(), static_cast<int>(std::ceil(contentHeight())) + 2 * frameWidth()};
}

// A shrink-wrapped view cannot scroll to hidden rows, so its minimum is its full height.
QSize VirtualListView::minimumSizeHint() const {
  if (!layout_.shrinkWrap) return QAbstractScrollArea::minimumSizeHint();
  return sizeHint();
}

void VirtualListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (event->size().width() != event->oldSize().width()) offsetsDirty_ = true;
  // Must precede relayout, which reads the partition this hook may update.
  if (beforeLayout_) beforeLayout_();
  relayout();
}

// The signal is sent even when relayout returns early during a pass, so a listener can see the new
// offset before the rows have moved.
void VirtualListView::scrollContentsBy(int, int) {
  relayout();
  Q_EMIT offsetChanged(offset());
}

void VirtualListView::wheelEvent(QWheelEvent* event) {
  if (!layout_.scrollable || layout_.shrinkWrap) {
    // Ignoring the event lets it travel on to a parent, so an enclosing scroll area can use it.
    event->ignore();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

// The list's keys are the navigator's; the scroll area's own would scroll
// past it.
void VirtualListView::keyPressEvent(QKeyEvent* event) { event->ignore(); }

}  // namespace qv
