/*
 * Turns chord shapes, key sets and bass positions into DiagramGeometry values made of lines,
 * circles, rectangles and text, then draws them. Each geometry() works in local coordinates from
 * (0, 0) for a given size, and paintAt moves the painter to the target rectangle before drawing.
 * Shapes are added back to front: grid or keys first, marks last. The view structs at the end
 * build a painter from their fields on each call and pass it a rectangle at the caller's origin.
 * shouldRepaint compares the painters' inputs and knows nothing of a size change.
 */
#include "ui/chord_help/chord_diagrams.h"

#include "ui/metrics/text_width.h"
#include "ui/theme/color_scheme.h"
#include "ui/theme/text_styles.h"

#include <QHashFunctions>
#include <QPainter>
#include <algorithm>

namespace qv {

namespace {

// Shared by the fretted box and the bass board. The 11 units above the grid hold the open rings,
// the mute crosses and the position label's baseline.
constexpr qreal kGridLeft = 5;
constexpr qreal kGridTop = 11;
constexpr qreal kLabelBaseline = 9;
constexpr qreal kOpenRingY = 4.4;

// Used both to measure the label and to draw it, so its width and its right alignment agree.
QFont positionLabelFont(qreal fontSize) {
  QFont font = fontOfPixelSize(QFont(), fontSize);
  font.setWeight(QFont::DemiBold);
  return font;
}

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// The string lines and `rows` + 1 fret lines of a box from the grid left to
// `right`, from the grid top to `bottom`.
void addGrid(DiagramGeometry& g, int strings, qreal gap, qreal right, qreal bottom, int rows, qreal fretGap,
             const QColor& color) {
  // The caller derives gap as (right - kGridLeft) / (strings - 1), so the last string lands
  // exactly on `right`.
  for (int j = 0; j < strings; ++j) {
    const qreal x = kGridLeft + j * gap;
    g.add(DiagramLine{{x, kGridTop}, {x, bottom}, 1.0, color});
  }
  for (int i = 0; i <= rows; ++i) {
    const qreal y = kGridTop + i * fretGap;
    g.add(DiagramLine{{kGridLeft, y}, {right, y}, 1.0, color});
  }
}

// Covers the thinner top fret line. The square cap adds half the pen width, 1.75, at each end, so
// the nut reaches past the outer strings.
void addNut(DiagramGeometry& g, qreal right, const QColor& color) {
  g.add(DiagramLine{{kGridLeft, kGridTop}, {right, kGridTop}, 3.5, color, Qt::SquareCap});
}

void addOpenRing(DiagramGeometry& g, qreal x, const QColor& color) {
  g.add(DiagramCircle{{x, kOpenRingY}, 2.6, std::nullopt, color, 1.2});
}

// The cross spans y 2.0 to 6.8, centred on 4.4 like the open rings, so both kinds of mark line up.
void addMuted(DiagramGeometry& g, qreal x, const QColor& color) {
  g.add(DiagramLine{{x - 2.4, 2.0}, {x + 2.4, 6.8}, 1.2, color});
  g.add(DiagramLine{{x + 2.4, 2.0}, {x - 2.4, 6.8}, 1.2, color});
}

void paintAt(QPainter& painter, const QRectF& rect, const DiagramGeometry& geometry) {
  painter.save();
  painter.translate(rect.topLeft());
  paintDiagramGeometry(painter, geometry);
  painter.restore();
}

// Serves both the guitar and the ukulele shape, which need frets, baseFret, barres and a
// fretRows() method. The barres are copied field by field in DiagramBarre's declared order: first
// string, fret, last string.
template <class Shape>
FrettedDiagramPainter frettedPainterOf(const Shape& shape, const ChordDiagramColors& colors) {
  FrettedDiagramPainter painter;
  painter.frets.assign(shape.frets.begin(), shape.frets.end());
  painter.baseFret = shape.baseFret;
  painter.fretRows = shape.fretRows();
  for (const auto& barre : shape.barres) painter.barres.push_back({barre.firstString, barre.fret, barre.lastString});
  painter.colors = colors;
  return painter;
}

}  // namespace

ChordDiagramColors ChordDiagramColors::from(const ColorScheme& scheme, const QColor& dot) {
  return {scheme.outlineVariant.isValid() ? scheme.outlineVariant : scheme.onSurface, dot,
          scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface};
}

// Hashes the 8-bit RGBA value of each colour. Colours that differ only in finer precision share a
// hash and are left to operator==. A new palette field belongs here too.
size_t qHash(const PianoDiagramColors& colors, size_t seed) {
  return qHashMulti(seed, colors.whiteKey.rgba(), colors.whiteKeyBorder.rgba(), colors.blackKey.rgba(),
                    colors.chordTone.rgba(), colors.chordToneOnBlack.rgba(), colors.bass.rgba(),
                    colors.bassOnBlack.rgba(), colors.markOutline.rgba(), colors.markOutlineOnBlack.rgba());
}

PositionLabelLayout layoutPositionLabel(int baseFret, const LabelMeasure& measure, qreal gridRight, qreal width) {
  const QString text = QString::number(baseFret) + QStringLiteral("fr");
  const qreal left11 = width - measure(text, 11);
  // With a grid ending at 60 in a width of 84 the limit is 65.2: a two-digit label 20 wide at size
  // 11 would start at 64, so it drops to size 10. A one-digit label keeps size 11 whatever its
  // width.
  if (baseFret >= 10 && left11 < gridRight + 3.2 + 2.0) {
    return {10, QRectF(QPointF(width - measure(text, 10), kLabelBaseline - 0.72 * 10), QPointF(width, kLabelBaseline))};
  }
  return {11, QRectF(QPointF(left11, kLabelBaseline - 0.72 * 11), QPointF(width, kLabelBaseline))};
}

qreal measurePositionLabel(const QString& text, qreal fontSize) {
  return measureTextWidth(text, positionLabelFont(fontSize));
}

// At 84 x 78 with six strings and four rows, right is 60, gap 11, fretGap 16.5 and the dot radius
// 3.52. Four strings at 62 x 78 also give a gap of 11, so the dots come out equally large.
DiagramGeometry FrettedDiagramPainter::geometry(const QSizeF& size, const LabelMeasure& measure) const {
  DiagramGeometry g;
  const int n = static_cast<int>(frets.size());
  if (n < 2 || fretRows < 1) return g;
  const qreal w = size.width();
  const qreal h = size.height();
  // The 24 units kept free on the right give the position label room, as it is aligned to the full
  // width.
  const qreal right = w - 5 - 19;
  const qreal gap = (right - kGridLeft) / (n - 1);
  const qreal fretGap = (h - 1 - kGridTop) / fretRows;
  const auto stringX = [&](int index) { return kGridLeft + index * gap; };
  // Barres number the strings from the highest, while frets are indexed from the lowest. With six
  // strings, number 6 is index 0 at the left edge and number 1 is index 5 at the right.
  const auto numberX = [&](int number) { return kGridLeft + (n - number) * gap; };
  // The middle of a fret's row. With baseFret 5 and fretGap 16.5, fret 7 gives 11 + 2.5 * 16.5 =
  // 52.25.
  const auto rowY = [&](int fret) { return kGridTop + (fret - baseFret + 0.5) * fretGap; };

  addGrid(g, n, gap, right, h - 1, fretRows, fretGap, colors.grid);
  if (baseFret == 1) {
    addNut(g, right, colors.grid);
  } else {
    const PositionLabelLayout label = layoutPositionLabel(baseFret, measure, right, w);
    // Must spell the label as layoutPositionLabel does, since that function measured its own copy
    // to choose the size and box.
    const QString text = QString::number(baseFret) + QStringLiteral("fr");
    g.add(DiagramText{text,
                      positionLabelFont(label.fontSize),
                      {w - measure(text, label.fontSize), kLabelBaseline},
                      label.box,
                      colors.marker});
  }
  // Taking the smaller spacing keeps a dot at 0.64 of it across, so neighbouring dots do not
  // touch.
  const qreal r = 0.32 * std::min(gap, fretGap);
  for (const DiagramBarre& barre : barres) {
    const qreal y = rowY(barre.fret);
    // Runs left to right when firstString is the larger number. The loop below still adds a dot
    // for a fretted string under the barre, and in the same colour it merges with the bar.
    g.add(DiagramRect{
        QRectF(QPointF(numberX(barre.firstString) - r, y - r), QPointF(numberX(barre.lastString) + r, y + r)), r, r,
        colors.dot, std::nullopt});
  }
  // An empty entry is a muted string and 0 an open one. Other values are absolute frets and need
  // to lie between baseFret and baseFret + fretRows - 1 to land inside the grid.
  for (int j = 0; j < n; ++j) {
    const std::optional<int>& fret = frets[static_cast<size_t>(j)];
    if (!fret) {
      addMuted(g, stringX(j), colors.marker);
    } else if (*fret == 0) {
      addOpenRing(g, stringX(j), colors.marker);
    } else {
      g.add(DiagramCircle{{stringX(j), rowY(*fret)}, r, colors.dot, std::nullopt});
    }
  }
  return g;
}

void FrettedDiagramPainter::paint(QPainter& painter, const QRectF& rect) const {
  paintAt(painter, rect, geometry(rect.size()));
}

bool FrettedDiagramPainter::shouldRepaint(const FrettedDiagramPainter& previous) const {
  return baseFret != previous.baseFret || fretRows != previous.fretRows || !(colors == previous.colors) ||
         frets != previous.frets || barres != previous.barres;
}

// Keys go in before marks, and white keys before black, because the black ones overlap them. At 84
// x 78 a white key is 12 wide, a black one 7.44 wide and 46.8 high.
DiagramGeometry PianoDiagramPainter::geometry(const QSizeF& size) const {
  static constexpr std::array<int, 7> kWhite = {0, 2, 4, 5, 7, 9, 11};
  // Each black key with the white key it follows.
  static constexpr std::array<std::pair<int, int>, 5> kBlack = {{{1, 0}, {3, 1}, {6, 3}, {8, 4}, {10, 5}}};
  DiagramGeometry g;
  const qreal w = size.width() / 7;
  const qreal h = size.height();
  const qreal b = 0.62 * w;
  const qreal blackBottom = 0.6 * h;
  for (size_t i = 0; i < kWhite.size(); ++i) {
    g.add(DiagramRect{QRectF(i * w, 0, w, h), 0, 2.0, colors.whiteKey, colors.whiteKeyBorder, 1.0});
  }
  for (const auto& [pitch, after] : kBlack) {
    // The border between white key `after` and the next, on which the black key is centred. Pitch
    // 1 follows key 0, so at key width 12 it spans 8.28 to 15.72.
    const qreal x = (after + 1) * w;
    g.add(DiagramRect{QRectF(x - b / 2, 0, b, blackBottom), 0, 2.0, colors.blackKey, std::nullopt});
  }
  // The bass is tested first, so a pitch that is both bass and chord tone gets the bass colour.
  // The caller passes the colour pair for white or black keys.
  const auto markOf = [&](int pitch, const QColor& bass, const QColor& tone) -> std::optional<QColor> {
    if (layout.bassPitchClass && *layout.bassPitchClass == pitch) return bass;
    if (std::ranges::find(layout.pitchClasses, pitch) != layout.pitchClasses.end()) return tone;
    return std::nullopt;
  };
  for (size_t i = 0; i < kWhite.size(); ++i) {
    if (auto color = markOf(kWhite[i], colors.bass, colors.chordTone)) {
      const qreal r = 0.34 * w;
      g.add(DiagramCircle{{(i + 0.5) * w, h - r - 4}, r, *color, colors.markOutline, 1.4});
    }
  }
  for (const auto& [pitch, after] : kBlack) {
    if (auto color = markOf(pitch, colors.bassOnBlack, colors.chordToneOnBlack)) {
      const qreal r = 0.42 * b;
      g.add(DiagramCircle{{(after + 1) * w, blackBottom - r - 3}, r, *color, colors.markOutlineOnBlack, 1.4});
    }
  }
  return g;
}

void PianoDiagramPainter::paint(QPainter& painter, const QRectF& rect) const {
  paintAt(painter, rect, geometry(rect.size()));
}

bool PianoDiagramPainter::shouldRepaint(const PianoDiagramPainter& previous) const {
  return !(layout == previous.layout) || !(colors == previous.colors);
}

DiagramGeometry BassDiagramPainter::geometry(const QSizeF& size) const {
  DiagramGeometry g;
  const int n = static_cast<int>(layout.tuning.size());
  if (n < 2) return g;
  const qreal w = size.width();
  const qreal h = size.height();
  const qreal right = w - 5 - 4;
  const qreal gap = (right - kGridLeft) / (n - 1);
  const qreal fretGap = (h - 1 - kGridTop) / 4;
  addGrid(g, n, gap, right, h - 1, 4, fretGap, colors.grid);
  addNut(g, right, colors.grid);
  const qreal r = 0.32 * std::min(gap, fretGap);
  for (const BassFretPosition& position : layout.positions) {
    if (position.string < 0 || position.string >= n) continue;
    const qreal x = kGridLeft + position.string * gap;
    // An open string gets a ring whatever its role, even when it sounds the slash bass.
    if (position.fret == 0) {
      addOpenRing(g, x, colors.marker);
      continue;
    }
    // The second modulo keeps the result in 0 to 11 for a negative sum too: 31 gives 7, and -3
    // gives -3 + 12 = 9.
    const int pitch = ((layout.tuning[static_cast<size_t>(position.string)] + position.fret) % 12 + 12) % 12;
    const QPointF center(x, kGridTop + (position.fret - 0.5) * fretGap);
    // The slash bass takes precedence over the role, and its dot has the full radius.
    if (layout.bassPitchClass && *layout.bassPitchClass == pitch) {
      g.add(DiagramCircle{center, r, QColor::fromRgba(kBassSlashColor), std::nullopt});
      continue;
    }
    switch (position.role) {
      case BassNoteRole::root: g.add(DiagramCircle{center, r, colors.dot, std::nullopt}); break;
      case BassNoteRole::fifth: g.add(DiagramCircle{center, 0.75 * r, colors.dot, std::nullopt}); break;
      case BassNoteRole::tone: g.add(DiagramCircle{center, 0.55 * r, withAlpha(colors.dot, 0.45), std::nullopt}); break;
    }
  }
  return g;
}

void BassDiagramPainter::paint(QPainter& painter, const QRectF& rect) const {
  paintAt(painter, rect, geometry(rect.size()));
}

bool BassDiagramPainter::shouldRepaint(const BassDiagramPainter& previous) const {
  return !(layout == previous.layout) || !(colors == previous.colors);
}

FrettedDiagramPainter GuitarChordDiagram::painter() const { return frettedPainterOf(shape, colors); }

void GuitarChordDiagram::paint(QPainter& p, const QPointF& origin) const { painter().paint(p, QRectF(origin, size)); }

FrettedDiagramPainter UkuleleChordDiagram::painter() const { return frettedPainterOf(shape, colors); }

void UkuleleChordDiagram::paint(QPainter& p, const QPointF& origin) const { painter().paint(p, QRectF(origin, size)); }

void PianoChordDiagram::paint(QPainter& p, const QPointF& origin) const { painter().paint(p, QRectF(origin, size)); }

void BassChordDiagram::paint(QPainter& p, const QPointF& origin) const { painter().paint(p, QRectF(origin, size)); }

}  // namespace qv
