#pragma once

// One chord's diagram on one instrument, as the chord help shows it: the
// voicing resolved for the instrument and drawn at the help's size, or the
// "no diagram" box of that size when the instrument has no voicing.
//
// UI thread (fonts), or a QImage on any thread.

#include "chordpro/chord.h"
#include "ui/chord_help/chord_diagram_instrument.h"
#include "ui/chord_help/chord_diagrams.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace qv {

// 62 x 78 for the ukuleles, else 84 x 78.
QSizeF chordDiagramSizeFor(ChordDiagramInstrument instrument);

// The box that stands in for a chord without a voicing: a 1-pixel border
// with corners of radius 4 and "no diagram" centred, size 13.
struct NoDiagramTile {
  QColor borderColor;
  QColor textColor;
  QSizeF size;

  void paint(QPainter& painter, const QPointF& origin) const;
};

// The no-diagram tile's colours: the piano's palette border and black-key
// colours on the piano, else `grid` and `marker`.
NoDiagramTile noDiagramTileFor(ChordDiagramInstrument instrument, const ChordDiagramColors& colors,
                               const PianoDiagramColors& pianoColors);

// Whether `instrument` has a voicing of `chord`.
bool hasChordDiagram(const Chord& chord, ChordDiagramInstrument instrument);

// Paints the chord's diagram on the instrument at `origin`, at
// chordDiagramSizeFor; the no-diagram tile when it has no voicing.
void paintChordDiagram(QPainter& painter, const QPointF& origin, const Chord& chord, ChordDiagramInstrument instrument,
                       const ChordDiagramColors& colors, const PianoDiagramColors& pianoColors);

}  // namespace qv
