#pragma once

// One row of a chart canvas: a light object, not a widget, that measures
// itself without being laid out (dry size), is laid out once in the chosen
// arrangement, paints itself and takes pointer presses at its points.
//
// Thread: the UI thread.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <limits>

class QPainter;
class QWidget;

namespace qv {

inline constexpr qreal kUnbounded = std::numeric_limits<qreal>::infinity();

// Box constraints, with whether the row opens a column (only a heading
// wrapper reads the flag).
struct ChartHeaderConstraints {
  qreal minWidth = 0;
  qreal maxWidth = kUnbounded;
  qreal minHeight = 0;
  qreal maxHeight = kUnbounded;
  bool atColumnTop = false;

  bool operator==(const ChartHeaderConstraints&) const = default;
  bool hasBoundedWidth() const;
  // `size` clamped into the bounds.
  QSizeF constrain(const QSizeF& size) const;
  // Width 0 … maxWidth, height 0 … unbounded, without the flag.
  ChartHeaderConstraints loosened() const;
};

size_t qHash(const ChartHeaderConstraints& constraints, size_t seed = 0);

// A keyed part of an item that assistive technology sees as one element.
struct ChartAccessibleElement {
  QString key;  // stable across layouts
  QString text;
  QRectF rect;          // item coordinates
  bool button = false;  // pressing it acts (a grid row's chord cell)
};

class ChartRowItem;

// The pointer behind the press, move or release being delivered.
struct ChartPointerInfo {
  Qt::MouseButton button = Qt::LeftButton;
  QPointF globalPosition;
  bool directTouch = false;  // touch, stylus or eraser
};

// What an item asks of the canvas it sits on.
class ChartItemHost {
 public:
  virtual ~ChartItemHost() = default;
  virtual void itemNeedsPaint(const ChartRowItem& item) = 0;
  virtual void itemNeedsLayout(const ChartRowItem& item) = 0;
  // The widget the items are drawn on, which opens their dialogs; none by
  // default.
  virtual QWidget* hostWidget() { return nullptr; }
  // The pointer of the event being delivered to an item.
  virtual ChartPointerInfo currentPointer() const { return {}; }
};

class ChartRowItem {
 public:
  virtual ~ChartRowItem() = default;

  // The size a layout under `constraints` would give, without laying out.
  virtual QSizeF drySize(const ChartHeaderConstraints& constraints) const = 0;
  // The width the row takes on one line, unbounded.
  virtual qreal maxIntrinsicWidth() const = 0;
  // Lays the row out; returns its size (within the constraints).
  virtual QSizeF layout(const ChartHeaderConstraints& constraints) = 0;
  // Paints at the painter's origin, the row's top left.
  virtual void paint(QPainter& painter) const = 0;
  // Whether a press at `point` (item coordinates) is this item's; false by
  // default, so presses reach the scroll area.
  virtual bool hitTest(const QPointF& point) const;
  // The press, moves and release of a pointer this item took.
  virtual void pointerPress(const QPointF& point);
  virtual void pointerMove(const QPointF& point);
  virtual void pointerRelease(const QPointF& point);
  // The pointer went to someone else (a gesture claimed it); no release
  // follows.
  virtual void pointerCancel();
  // Whether a horizontal drag starting at `point` is the item's (the gesture
  // layer then leaves it to the item).
  virtual bool takesHorizontalDragAt(const QPointF& point) const;
  // The extra gap above the row that disappears at a column top (7 for a
  // heading wrapper, else 0).
  virtual qreal columnTopGap() const;
  virtual QList<ChartAccessibleElement> accessibleElements() const;

  // The size of the last layout.
  QSizeF size() const { return size_; }
  // The canvas the item sits on; a wrapper passes it on to its child.
  virtual void setHost(ChartItemHost* host) { host_ = host; }
  ChartItemHost* host() const { return host_; }

 protected:
  void setSize(const QSizeF& size) { size_ = size; }
  void markNeedsPaint() const;
  void markNeedsLayout() const;

 private:
  QSizeF size_;
  ChartItemHost* host_ = nullptr;
};

}  // namespace qv
