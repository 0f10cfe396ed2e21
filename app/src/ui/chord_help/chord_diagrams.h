#pragma once

// The chord help's small chord diagrams: a fretted box for guitar and
// ukulele, one octave of keys for the piano and a bass fretboard whose dots
// are sized by the note's role. Each painter turns its inputs into a
// DiagramGeometry (pure) and draws that in one pass into a given rectangle
// of any QPainter, so the settings rows and pickers can reuse them. The
// voicings come from app/src/chords; nothing here resolves one.
//
// Geometry: any thread. Painting text needs fonts: the UI thread or a QImage.

#include "chords/bass_voicing.h"
#include "chords/guitar_voicings.h"
#include "chords/piano_voicing.h"
#include "chords/ukulele_voicings.h"
#include "ui/chord_help/diagram_geometry.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace qv {

struct ColorScheme;

struct ChordDiagramColors {
  QColor grid;    // strings, fret lines, the nut
  QColor dot;     // fretted dots and barres: the chord accent
  QColor marker;  // open rings, mute crosses, the position label

  // grid = outline-variant, dot = `dot`, marker = on-surface-variant (each
  // on-surface where the scheme leaves it unset).
  static ChordDiagramColors from(const ColorScheme& scheme, const QColor& dot);
  bool operator==(const ChordDiagramColors&) const = default;
};

// The piano's one palette, independent of the theme.
struct PianoDiagramColors {
  QColor whiteKey = QColor::fromRgba(0xFFF4F4F6);
  QColor whiteKeyBorder = QColor::fromRgba(0xFF6E7176);
  QColor blackKey = QColor::fromRgba(0xFF20232A);
  QColor chordTone = QColor::fromRgba(0xFF3A43C4);
  QColor chordToneOnBlack = QColor::fromRgba(0xFFB7BEFF);
  QColor bass = QColor::fromRgba(0xFF00ACC1);
  QColor bassOnBlack = QColor::fromRgba(0xFF4DD8E6);
  QColor markOutline = QColor::fromRgba(0xFF20232A);
  QColor markOutlineOnBlack = QColor::fromRgba(0xFFF4F4F6);

  bool operator==(const PianoDiagramColors&) const = default;
};

size_t qHash(const PianoDiagramColors& colors, size_t seed = 0);

// The bass diagram's dot radii at 84 x 78 with four or five strings; the
// legend's swatches use them.
struct BassLegendDotRadii {
  qreal root;
  qreal fifth;
  qreal tone;
};
inline constexpr BassLegendDotRadii kBassLegendDotRadii{5.28, 3.96, 2.904};

// The colour of a bass diagram's slash-bass dot, also the legend's.
inline constexpr QRgb kBassSlashColor = 0xFF00ACC1;

// The width of `text` laid out at a font size.
using LabelMeasure = std::function<qreal(const QString& text, qreal fontSize)>;

struct PositionLabelLayout {
  qreal fontSize = 11;
  QRectF box;  // left, top, right, bottom
};

// Where the "<base>fr" label goes: size 11 ending at `width`, unless the
// base fret has two digits and the label would start left of gridRight +
// 5.2, then size 10. The box runs from the text's left to `width`, from
// 9 − 0.72 × size down to the baseline 9.
PositionLabelLayout layoutPositionLabel(int baseFret, const LabelMeasure& measure, qreal gridRight, qreal width);

// The real measure of the label: the application font, weight 600.
qreal measurePositionLabel(const QString& text, qreal fontSize);

// A barre between string numbers counted from the highest string (1).
struct DiagramBarre {
  int firstString = 0;
  int fret = 0;
  int lastString = 0;
  bool operator==(const DiagramBarre&) const = default;
};

// The guitar and ukulele box.
struct FrettedDiagramPainter {
  std::vector<std::optional<int>> frets;  // lowest string first; none = muted
  int baseFret = 1;
  int fretRows = 4;
  std::vector<DiagramBarre> barres;
  ChordDiagramColors colors;

  // Nothing for fewer than two strings or no fret rows.
  DiagramGeometry geometry(const QSizeF& size, const LabelMeasure& measure = measurePositionLabel) const;
  void paint(QPainter& painter, const QRectF& rect) const;
  bool shouldRepaint(const FrettedDiagramPainter& previous) const;
};

struct PianoDiagramPainter {
  PianoLayout layout;
  PianoDiagramColors colors;

  DiagramGeometry geometry(const QSizeF& size) const;
  void paint(QPainter& painter, const QRectF& rect) const;
  bool shouldRepaint(const PianoDiagramPainter& previous) const;
};

struct BassDiagramPainter {
  BassLayout layout;
  ChordDiagramColors colors;

  // Nothing for a tuning of fewer than two strings.
  DiagramGeometry geometry(const QSizeF& size) const;
  void paint(QPainter& painter, const QRectF& rect) const;
  bool shouldRepaint(const BassDiagramPainter& previous) const;
};

// The diagram views: a value that paints its painter at `size`.
inline constexpr QSizeF kFrettedDiagramSize{84, 78};
inline constexpr QSizeF kUkuleleDiagramSize{62, 78};

struct GuitarChordDiagram {
  GuitarShape shape;
  ChordDiagramColors colors;
  QSizeF size = kFrettedDiagramSize;

  FrettedDiagramPainter painter() const;
  // Paints at `origin`, `size` large.
  void paint(QPainter& painter, const QPointF& origin) const;
};

struct UkuleleChordDiagram {
  UkuleleShape shape;
  ChordDiagramColors colors;
  QSizeF size = kUkuleleDiagramSize;

  FrettedDiagramPainter painter() const;
  void paint(QPainter& painter, const QPointF& origin) const;
};

struct PianoChordDiagram {
  PianoLayout layout;
  PianoDiagramColors colors;
  QSizeF size = kFrettedDiagramSize;

  PianoDiagramPainter painter() const { return {layout, colors}; }
  void paint(QPainter& painter, const QPointF& origin) const;
};

struct BassChordDiagram {
  BassLayout layout;
  ChordDiagramColors colors;
  QSizeF size = kFrettedDiagramSize;

  BassDiagramPainter painter() const { return {layout, colors}; }
  void paint(QPainter& painter, const QPointF& origin) const;
};

}  // namespace qv
