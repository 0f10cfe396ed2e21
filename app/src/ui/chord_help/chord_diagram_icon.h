#pragma once

// The tiny guitar chord box that stands for chord diagrams at icon size (the
// chart view's chord-help entry, the chords sheet type of the chart-service
// picker). Designed in a 24-unit box and scaled to the space given.
//
// Geometry: any thread. The widget: the UI thread.

#include "ui/chord_help/diagram_geometry.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <optional>

class QPainter;

namespace qv {

// How the 24-unit design maps into the painter: x' = dx + scale · x.
struct GlyphPlacement {
  qreal scale = 1;
  qreal dx = 0;
  qreal dy = 0;
};

class GuitarChordGlyphPainter {
 public:
  QColor color;
  std::optional<qreal> inkHeight;

  // With an ink height h: scale h / 18.1, centred across, and the design
  // y 3.5 (the nut's top edge) on the whole pixel round((height − h) / 2).
  // Without: the 24-unit box scaled to the width, no shift.
  static GlyphPlacement placement(const QSizeF& size, std::optional<qreal> inkHeight);
  // The glyph in design units: nut, six strings, two frets, three dots.
  static DiagramGeometry designGeometry(const QColor& color);
  // Draws the glyph into `size` at the painter's origin; the painter's
  // state is left as it was.
  static void paintGlyph(QPainter& painter, const QSizeF& size, const QColor& color,
                         std::optional<qreal> inkHeight = std::nullopt);

  void paint(QPainter& painter, const QRectF& rect) const;
  bool shouldRepaint(const GuitarChordGlyphPainter& previous) const;
};

// The edge and colour an icon takes: its own, else the ambient icon
// theme's (iconThemeOf), else 24 and opaque black.
struct ChordDiagramIconLook {
  qreal size = 24;
  QColor color;
};
ChordDiagramIconLook resolveChordDiagramIconLook(std::optional<qreal> size, std::optional<QColor> color,
                                                 std::optional<qreal> ambientSize = std::nullopt,
                                                 std::optional<QColor> ambientColor = std::nullopt);

// The icon as a widget of fixed square size. What it is not given it takes
// from the icon theme where it sits, following its changes and moves.
class ChordDiagramIcon : public QWidget {
  Q_OBJECT
 public:
  explicit ChordDiagramIcon(std::optional<qreal> size = std::nullopt, std::optional<QColor> color = std::nullopt,
                            std::optional<qreal> inkHeight = std::nullopt, QWidget* parent = nullptr);

  // The edge and colour it draws with now.
  const ChordDiagramIconLook& look() const { return look_; }
  std::optional<qreal> inkHeight() const { return inkHeight_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();

  std::optional<qreal> size_;
  std::optional<QColor> color_;
  std::optional<qreal> inkHeight_;
  // Edge 0 until the first refresh fixes the size.
  ChordDiagramIconLook look_{0, {}};
};

}  // namespace qv
