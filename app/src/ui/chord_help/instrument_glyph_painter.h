#pragma once

// The one-colour glyph of each chord-help instrument: the guitar box,
// piano keys, a bass with its string count, a ukulele and a baritone
// ukulele. Used by the chord help's label and menu, the settings dialog's
// instrument rows and the chart-service picker's sheet types; it paints
// into any rectangle of any QPainter.
//
// Geometry: any thread. Painting text needs fonts: the UI thread or a QImage.

#include "ui/chord_help/chord_diagram_instrument.h"
#include "ui/chord_help/diagram_geometry.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <optional>

class QPainter;

namespace qv {

// The ukulele's small bout, drawn only outside the big bout: start and
// sweep in radians (clockwise, y down).
struct GlyphArc {
  qreal start = 0;
  qreal sweep = 0;
};

// How the ukulele's 24 x 17 design maps into a painter.
struct UkuleleGlyphPlacement {
  qreal scale = 1;
  qreal dx = 0;
  qreal dy = 0;
  QPointF map(qreal x, qreal y) const { return {dx + scale * x, dy + scale * y}; }
};

class InstrumentGlyphPainter {
 public:
  ChordDiagramInstrument instrument = ChordDiagramInstrument::guitar;
  QColor color;
  // The ukuleles only: their ink spans the full height; else their design
  // box is fitted and centred.
  bool fitInkHeight = false;

  // "4", "5" or "6" for the basses; none for the others.
  std::optional<QString> variantDigit() const;

  // The glyph at `size` (the guitar's is design units under
  // GuitarChordGlyphPainter::placement; paint applies it).
  DiagramGeometry geometry(const QSizeF& size) const;
  void paint(QPainter& painter, const QRectF& rect) const;
  bool shouldRepaint(const InstrumentGlyphPainter& previous) const;

  // Computed once on first use.
  static const GlyphArc& ukuleleSmallBoutArc();
  static qreal ukuleleInkTop();
  static qreal ukuleleInkBottom() { return 16.0; }
  static UkuleleGlyphPlacement ukulelePlacement(const QSizeF& size, bool fitInkHeight);
};

}  // namespace qv
