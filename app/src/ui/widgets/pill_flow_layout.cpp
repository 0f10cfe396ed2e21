/*
 * Arranges widgets in wrapping rows and answers how tall they get at a given width. One routine,
 * place(), serves both purposes: heightForWidth runs it as a dry run and setGeometry lets it move
 * the items, so measured and real heights follow the same wrapping. The layout owns its items, and
 * takeAt passes that ownership to the caller.
 */
#include "ui/widgets/pill_flow_layout.h"

#include <QWidget>
#include <QWidgetItem>

namespace qv {

PillFlowLayout::PillFlowLayout(int spacing, QWidget* parent) : QLayout(parent), gap_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// takeAt returns null once the list is empty, which ends the loop.
PillFlowLayout::~PillFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void PillFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* PillFlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

void PillFlowLayout::insertWidget(int index, QWidget* widget) {
  // Gives the widget the layout's parent widget, which the item alone would not do.
  addChildWidget(widget);
  items_.insert(std::clamp(index, 0, static_cast<int>(items_.size())), new QWidgetItem(widget));
  invalidate();
}

int PillFlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize PillFlowLayout::minimumSize() const {
  QSize size;
  // The widest and the tallest item decide, as rows may wrap down to one item each.
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  return size;
}

QSize PillFlowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    // Adds up a single unwrapped row with a gap after each item; the last gap comes off below.
    // Widths 40 and 60 with a gap of 8 give 116 − 8 = 108, and no items give 0 instead of −8.
    width += item->sizeHint().width() + gap_;
    height = std::max(height, item->sizeHint().height());
  }
  return {std::max(0, width - gap_), height};
}

void PillFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

int PillFlowLayout::place(const QRect& rect, bool apply) const {
  int x = rect.x();
  int y = rect.y();
  int rowHeight = 0;
  QList<QLayoutItem*> row;
  // Centring needs the row's final height, so the row is placed twice: x in the main loop, y here.
  // A 20 high item in a 30 high row moves down by 5.
  auto flush = [&] {
    for (QLayoutItem* item : row) {
      const QSize hint = item->sizeHint();
      if (apply) {
        item->setGeometry(QRect(QPoint(item->geometry().x(), y + (rowHeight - hint.height()) / 2), hint));
      }
    }
    row.clear();
  };
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // The first item of a row never wraps, even when it is too wide. QRect::right() is one less
    // than the true edge, hence the + 1. In a width of 100 with a gap of 8, items of 40 and 50 end
    // at 98 and stay together; a third of 30 would end at 136 and starts a new row.
    if (x > rect.x() && x + hint.width() > rect.right() + 1) {
      flush();
      x = rect.x();
      y += rowHeight + gap_;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
    row.append(item);
    x += hint.width() + gap_;
    rowHeight = std::max(rowHeight, hint.height());
  }
  // The last row has no wrap after it to flush it.
  flush();
  return y + rowHeight - rect.y();
}

}  // namespace qv
