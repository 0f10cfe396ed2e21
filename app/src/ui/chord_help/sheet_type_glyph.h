#pragma once

// The small square glyph of each kind of sheet the chart service offers
// (the chart-service picker's sheet-type toggle and search results).
// Chords and the two stringed instruments reuse the chord-help glyphs; the
// tab staff and the snare drum are drawn here.
//
// Painters and geometry: any thread. The widget: the UI thread.

#include "import/ug_sheet_type.h"
#include "ui/chord_help/diagram_geometry.h"
#include "ui/chord_help/instrument_glyph_painter.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <array>
#include <optional>
#include <variant>

class QPainter;

namespace qv {

class ChordDiagramIcon;

// A six-line tab staff with its bar and a rising row of three fret marks,
// designed between the staff positions 5 and 19 and scaled to the height,
// each line on a pixel centre.
class TabStaffGlyphPainter {
 public:
  QColor color;

  // The staff lines' y in an area `height` high, top line first.
  static std::array<qreal, 6> lineYs(qreal height);
  DiagramGeometry geometry(const QSizeF& size) const;
  void paint(QPainter& painter, const QRectF& rect) const;
  bool shouldRepaint(const TabStaffGlyphPainter& previous) const;
};

// A snare drum in 1 px outlines: two crossed sticks above the head, the
// shell sides and the bottom rim.
class SnareDrumGlyphPainter {
 public:
  QColor color;

  DiagramGeometry geometry(const QSizeF& size) const;
  void paint(QPainter& painter, const QRectF& rect) const;
  bool shouldRepaint(const SnareDrumGlyphPainter& previous) const;
};

// What draws a sheet type into its paint area: every type but chords, which
// is a ChordDiagramIcon over the whole glyph.
using SheetTypeAreaPainter = std::variant<TabStaffGlyphPainter, InstrumentGlyphPainter, SnareDrumGlyphPainter>;
std::optional<SheetTypeAreaPainter> sheetTypeAreaPainter(UgSheetType type, const QColor& color);

// The paint area in a glyph of edge `s`: s wide and 0.75 s high, at the
// top offset floor((s − 0.75 s) / 2).
QRectF sheetTypePaintArea(qreal s);

// The glyph, exactly s by s: s is the given size, else the icon theme's
// (iconThemeOf), else 24; the colour is the icon theme's, else the theme's
// on-surface. It follows changes of both where it sits and repaints only
// when its look changed.
class SheetTypeGlyph : public QWidget {
  Q_OBJECT
 public:
  explicit SheetTypeGlyph(UgSheetType type, std::optional<qreal> size = std::nullopt, QWidget* parent = nullptr);

  UgSheetType type() const { return type_; }
  // The edge s and the colour it draws with now.
  qreal edge() const { return edge_; }
  QColor color() const;
  // The chords' icon child; null for the other types.
  ChordDiagramIcon* chordIcon() const { return chordIcon_; }
  // The painter of the paint area; none for chords.
  const std::optional<SheetTypeAreaPainter>& areaPainter() const { return painter_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();

  UgSheetType type_;
  std::optional<qreal> size_;
  qreal edge_ = 0;
  std::optional<SheetTypeAreaPainter> painter_;
  ChordDiagramIcon* chordIcon_ = nullptr;
};

}  // namespace qv
