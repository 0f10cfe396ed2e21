#pragma once

// DevicePixelAligned shifts what its child paints by less than one device
// pixel, so that a chosen widget inside it (the target; the child itself by
// default) starts exactly on a device pixel wherever layout placed it. A
// dialog surface centred in the window and the square covers of the library
// browser use it.
//
// Widgets keep their whole-logical-pixel geometry; the shift applies to what
// the widgets below the box paint themselves. Such a widget translates its
// painter by alignedPaintShift(*this) at the start of paintEvent and maps
// pointer positions back with alignedShift(*this), so a press at a drawn
// point reaches that point of its content.
//
// The box passes layout through unchanged and takes its child's size. The
// shift is recomputed only while painting: the setters ask for a repaint
// when a value changes, never for a new layout.
//
// Thread: the UI thread.

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

namespace qv {

class DevicePixelAligned : public QWidget {
  Q_OBJECT
 public:
  explicit DevicePixelAligned(QWidget* parent = nullptr);

  // Makes `child` the one child (taking it over); the previous one is
  // deleted.
  void setChild(QWidget* child);
  QWidget* child() const { return child_; }

  // The device pixel ratio to align to (the window's).
  qreal pixelRatio() const { return pixelRatio_; }
  void setPixelRatio(qreal ratio);
  // The size (the window's or the screen's) whose change calls for a new
  // alignment.
  QSizeF ancestorSize() const { return ancestorSize_; }
  void setAncestorSize(const QSizeF& size);
  // The widget to align; none aligns the child. Compared by identity.
  QWidget* target() const { return target_; }
  void setTarget(QWidget* target);

  // The shift of the last paint: at most half a device pixel either way.
  QPointF snapOffset() const { return snapOffset_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend QPointF alignedPaintShift(const QWidget& widget);

  // Recomputes the shifts of the aligned boxes above this one, outermost
  // first, then this box's own.
  void refreshSnap();
  void snap();

  QPointer<QWidget> child_;
  QPointer<QWidget> target_;
  qreal pixelRatio_ = 1;
  QSizeF ancestorSize_;
  QPointF snapOffset_;
};

// The shift that moves `corner` (logical pixels from the window's origin)
// to the nearest device pixel, halves up, where Qt starts the clip of a
// widget there; zero for a ratio that is not a positive finite number.
QPointF devicePixelSnap(const QPointF& corner, qreal ratio);

// The total shift of the aligned boxes above `widget`, recomputed: what its
// paintEvent translates by.
QPointF alignedPaintShift(const QWidget& widget);
// The same total as last painted: what pointer positions are mapped by.
QPointF alignedShift(const QWidget& widget);

}  // namespace qv
