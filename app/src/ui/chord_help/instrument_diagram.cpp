/*
 * Picks the resolver for an instrument, asks it for the chord's voicing and hands the result to
 * that instrument's diagram type to paint. A resolver that returns nothing leads to the bordered
 * placeholder tile instead. Both outcomes take their size from the same function, so the area a
 * caller reserves fits either one.
 */
#include "ui/chord_help/instrument_diagram.h"

#include "ui/theme/text_styles.h"

#include <QPainter>
#include <QPen>

namespace qv {

QSizeF chordDiagramSizeFor(ChordDiagramInstrument instrument) {
  const bool ukulele =
      instrument == ChordDiagramInstrument::ukulele || instrument == ChordDiagramInstrument::ukuleleBaritone;
  return ukulele ? kUkuleleDiagramSize : kFrettedDiagramSize;
}

void NoDiagramTile::paint(QPainter& painter, const QPointF& origin) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(origin, size);
  painter.setPen(QPen(borderColor, 1));
  painter.setBrush(Qt::NoBrush);
  // The half-pixel inset keeps the 1-wide border inside the box: an 84 x 78 box is stroked along
  // an 83 x 77 rectangle, so the line's outer edge meets the box's edge.
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  painter.setPen(textColor);
  painter.setFont(fontOfPixelSize(QFont(), 13));
  painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("no diagram"));
  painter.restore();
}

NoDiagramTile noDiagramTileFor(ChordDiagramInstrument instrument, const ChordDiagramColors& colors,
                               const PianoDiagramColors& pianoColors) {
  const QSizeF size = chordDiagramSizeFor(instrument);
  if (instrument == ChordDiagramInstrument::piano) return {pianoColors.whiteKeyBorder, pianoColors.blackKey, size};
  return {colors.grid, colors.marker, size};
}

// Makes the same resolver calls as paintChordDiagram, so the answer matches what gets painted. A
// change to one switch must be made in the other too.
bool hasChordDiagram(const Chord& chord, ChordDiagramInstrument instrument) {
  switch (instrument) {
    case ChordDiagramInstrument::guitar: return resolveGuitarShape(chord).has_value();
    case ChordDiagramInstrument::piano: return resolvePianoLayout(chord).has_value();
    case ChordDiagramInstrument::ukulele: return resolveUkuleleShape(chord).has_value();
    case ChordDiagramInstrument::ukuleleBaritone: return resolveUkuleleBaritoneShape(chord).has_value();
    // The basses share this branch and differ by tuning. An instrument without a bass tuning
    // passes an empty list to the resolver.
    default: return resolveBassLayout(chord, bassTuningFor(instrument).value_or(std::vector<int>{})).has_value();
  }
}

void paintChordDiagram(QPainter& painter, const QPointF& origin, const Chord& chord, ChordDiagramInstrument instrument,
                       const ChordDiagramColors& colors, const PianoDiagramColors& pianoColors) {
  const QSizeF size = chordDiagramSizeFor(instrument);
  switch (instrument) {
    case ChordDiagramInstrument::guitar:
      if (auto shape = resolveGuitarShape(chord))
        return GuitarChordDiagram{*shape, colors, size}.paint(painter, origin);
      break;
    case ChordDiagramInstrument::piano:
      if (auto layout = resolvePianoLayout(chord)) {
        return PianoChordDiagram{*layout, pianoColors, size}.paint(painter, origin);
      }
      break;
    case ChordDiagramInstrument::ukulele:
      if (auto shape = resolveUkuleleShape(chord))
        return UkuleleChordDiagram{*shape, colors, size}.paint(painter, origin);
      break;
    case ChordDiagramInstrument::ukuleleBaritone:
      if (auto shape = resolveUkuleleBaritoneShape(chord)) {
        // The baritone differs from the ukulele in the resolver alone; the diagram type, colours
        // and size are the same.
        return UkuleleChordDiagram{*shape, colors, size}.paint(painter, origin);
      }
      break;
    case ChordDiagramInstrument::bass4:
    case ChordDiagramInstrument::bass5:
    case ChordDiagramInstrument::bass6:
      if (auto layout = resolveBassLayout(chord, bassTuningFor(instrument).value_or(std::vector<int>{}))) {
        return BassChordDiagram{*layout, colors, size}.paint(painter, origin);
      }
      break;
  }
  // Reached when no case above returned, which for the listed instruments means that the resolver
  // found no voicing.
  noDiagramTileFor(instrument, colors, pianoColors).paint(painter, origin);
}

}  // namespace qv
