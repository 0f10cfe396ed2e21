#pragma once

// What a diagram or glyph draws, as plain values: lines, rectangles,
// circles, arcs, ovals and texts in painting order. Each painter computes this
// list from its inputs with a pure function and draws it in one QPainter
// pass, so tests check the numbers and images show the result.
//
// Values: any thread. Painting: the UI thread or a QImage on any thread.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <numbers>
#include <optional>
#include <variant>
#include <vector>

class QPainter;

namespace qv {

struct DiagramLine {
  QPointF from;
  QPointF to;
  qreal width = 1;
  QColor color;
  Qt::PenCapStyle cap = Qt::FlatCap;
};

// A filled rectangle with separate top and bottom corner radii, outlined
// when `outline` is set.
struct DiagramRect {
  QRectF rect;
  qreal topRadius = 0;
  qreal bottomRadius = 0;
  std::optional<QColor> fill;
  std::optional<QColor> outline;
  qreal outlineWidth = 1;
};

// A filled and/or stroked circle.
struct DiagramCircle {
  QPointF center;
  qreal radius = 0;
  std::optional<QColor> fill;
  std::optional<QColor> stroke;
  qreal strokeWidth = 1;
};

// An open arc; angles in radians, clockwise from the x axis (y points down).
struct DiagramArc {
  QPointF center;
  qreal radius = 0;
  qreal startAngle = 0;
  qreal sweepAngle = 0;
  qreal width = 1;
  QColor color;
};

// The outline of the oval inscribed in `box`, or of its arc from
// `startAngle` sweeping `sweepAngle` (radians, clockwise from the x axis, y
// down); a sweep of a full turn or more is the whole oval.
struct DiagramOval {
  QRectF box;
  qreal startAngle = 0;
  qreal sweepAngle = 2 * std::numbers::pi;
  qreal width = 1;
  QColor color;
};

// One line of plain text drawn with its alphabetic baseline at `baseline`;
// `box` is the box it was placed by.
struct DiagramText {
  QString text;
  QFont font;
  QPointF baseline;
  QRectF box;
  QColor color;
};

using DiagramItem = std::variant<DiagramLine, DiagramRect, DiagramCircle, DiagramArc, DiagramOval, DiagramText>;

struct DiagramGeometry {
  std::vector<DiagramItem> items;

  template <class T>
  void add(T item) {
    items.emplace_back(std::move(item));
  }
  // The items of one kind, in painting order.
  template <class T>
  std::vector<T> all() const {
    std::vector<T> out;
    for (const DiagramItem& item : items) {
      if (const T* typed = std::get_if<T>(&item)) out.push_back(*typed);
    }
    return out;
  }
};

// An arc of the geometry in Qt's terms (QPainterPath::arcTo): degrees,
// counter-clockwise on screen.
struct QtArcAngles {
  qreal startDegrees = 0;
  qreal spanDegrees = 0;
};
QtArcAngles qtArcAngles(qreal startAngle, qreal sweepAngle);

// Draws every item in order, antialiased, at the painter's origin; the
// painter's state is left as it was. Texts are drawn as plain text.
void paintDiagramGeometry(QPainter& painter, const DiagramGeometry& geometry);

}  // namespace qv
