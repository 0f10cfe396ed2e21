/*
 * Builds each instrument's one-colour glyph as a geometry list and paints it into a rectangle. The
 * piano and the basses are laid out as fractions of the requested size, while the ukuleles are
 * designed on a 24 x 17 grid that a placement scales and shifts. The guitar comes from its own
 * painter in design units, so painting takes a separate path for it. The constants for the
 * ukulele's body feed both its drawing and the arc computed from its two circles, so they must
 * change together with the ink bounds.
 */
#include "ui/chord_help/instrument_glyph_painter.h"

#include "ui/chord_help/chord_diagram_icon.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/text_styles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

// Centres and radii are in the 24 x 17 design's units. The big bout's lowest point is 10.5 + 5 =
// 15.5, and half of its 1-wide stroke brings the ink to the 16.0 that ukuleleInkBottom returns.
constexpr QPointF kBigBout{6.5, 10.5};
constexpr qreal kBigBoutRadius = 5;
constexpr QPointF kSmallBout{13.56, 6.75};
constexpr qreal kSmallBoutRadius = 3.9;

QFont boldFont(qreal size) {
  QFont font = fontOfPixelSize(QFont(), size);
  font.setWeight(QFont::Bold);
  return font;
}

// Where the baseline of a one-line text of `fontSize` with line height 1.0
// falls below its top: the line box split in the font's ascent to descent.
qreal baselineBelow(const QFont& font, qreal fontSize, qreal top) {
  const QFontMetricsF metrics(font);
  const qreal total = metrics.ascent() + metrics.descent();
  // With ascent 9, descent 3, size 12 and top 2, the baseline is 2 + 0.75 * 12 = 11. The 0.8 share
  // stands in when the font reports no height, which avoids dividing by zero.
  return top + (total > 0 ? metrics.ascent() / total : 0.8) * fontSize;
}

// Finds the part of the small circle outside the big one by the law of cosines. The direction to
// the big centre is the middle of the hidden part and alpha is half its angle, so the arc starts
// alpha past that direction and sweeps the rest of the turn. Here d is about 7.99 and alpha 0.52,
// giving start 3.17 and sweep 5.24.
GlyphArc smallBoutArc() {
  const qreal dx = kBigBout.x() - kSmallBout.x();
  const qreal dy = kBigBout.y() - kSmallBout.y();
  const qreal d = std::hypot(dx, dy);
  const qreal c =
      (d * d + kSmallBoutRadius * kSmallBoutRadius - kBigBoutRadius * kBigBoutRadius) / (2 * d * kSmallBoutRadius);
  // The circles do not cross at two points, so acos has no useful angle and the whole circle is
  // drawn.
  if (c <= -1 || c >= 1) return {0, 2 * std::numbers::pi};
  const qreal alpha = std::acos(c);
  return {std::atan2(dy, dx) + alpha, 2 * std::numbers::pi - 2 * alpha};
}

// Strings and frets fill the left 55% of the width and the digit is centred in the rest. Three
// strings are drawn for every bass; the digit alone tells the variants apart.
void addBass(DiagramGeometry& g, const QSizeF& size, const QColor& color, const QString& digit) {
  const qreal w = size.width();
  const qreal h = size.height();
  const qreal b = 0.55 * w;
  const qreal stringWidth = std::max(1.7, 1.7 * h / 18);
  for (qreal x : {0.0, b / 2, b}) g.add(DiagramLine{{x, 0}, {x, h}, stringWidth, color});
  const qreal outline = std::max(1.0, h / 18);
  for (qreal y : {h / 3, 2 * h / 3}) g.add(DiagramLine{{0, y}, {b, y}, outline, color});
  const QFont font = boldFont(0.75 * h);
  const qreal textWidth = measureTextWidth(digit, font);
  const qreal top = (h - 0.75 * h) / 2;
  const qreal left = b + (w - b - textWidth) / 2;
  g.add(DiagramText{
      digit, font, {left, baselineBelow(font, 0.75 * h, top)}, QRectF(left, top, textWidth, 0.75 * h), color});
}

void addPiano(DiagramGeometry& g, const QSizeF& size, const QColor& color) {
  const qreal w = size.width();
  const qreal h = size.height();
  const qreal stroke = std::max(1.0, h / 18);
  g.add(DiagramRect{QRectF(0, 0, w, h).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), 0, 0, std::nullopt,
                    color, stroke});
  // The separators start at 0.4 of the height, behind the black keys that reach down to 0.62, so
  // the two join without a gap.
  for (qreal x : {w / 4, w / 2, 3 * w / 4}) g.add(DiagramLine{{x, 0.4 * h}, {x, h}, stroke, color});
  for (qreal centre : {0.22 * w, 0.5 * w, 0.78 * w}) {
    g.add(DiagramRect{QRectF(centre - 0.075 * w, 0, 0.15 * w, 0.62 * h), 0, 0, color, std::nullopt});
  }
}

void addUkulele(DiagramGeometry& g, const QSizeF& size, const QColor& color, bool fit, bool baritone) {
  const UkuleleGlyphPlacement at = InstrumentGlyphPainter::ukulelePlacement(size, fit);
  const qreal a = at.scale;
  // Strokes scale with the design but never get thinner than 1, so a small glyph stays visible.
  const qreal body = std::max(1.0, a);
  g.add(DiagramCircle{at.map(kBigBout.x(), kBigBout.y()), kBigBoutRadius * a, std::nullopt, color, body});
  const GlyphArc& arc = InstrumentGlyphPainter::ukuleleSmallBoutArc();
  g.add(DiagramArc{at.map(kSmallBout.x(), kSmallBout.y()), kSmallBoutRadius * a, arc.start, arc.sweep, body, color});
  g.add(DiagramCircle{at.map(8.6, 9.4), 1.7 * a, color, std::nullopt});
  const qreal neck = std::max(1.0, 1.7 * a);
  g.add(DiagramLine{at.map(16.3, 5.3), at.map(21.1, 2.9), neck, color});
  // This short bar is centred on the neck's end: the midpoint of its ends is (21.1, 2.9).
  g.add(DiagramLine{at.map(20.4, 1.7), at.map(21.8, 4.1), neck, color});
  if (!baritone) return;
  const QString letter = QStringLiteral("B");
  const qreal fontSize = size.height() * 10.5 / 17;
  const QFont font = boldFont(fontSize);
  const qreal textWidth = measureTextWidth(letter, font);
  // Centres the letter on design x 19.3, then keeps it inside the glyph. The inner max keeps the
  // upper bound from falling below 0, since std::clamp requires ordered bounds.
  const qreal left = std::clamp(at.dx + 19.3 * a - textWidth / 2, 0.0, std::max(0.0, size.width() - textWidth));
  const qreal baseline = at.dy + 16 * a;
  g.add(DiagramText{letter, font, {left, baseline}, QRectF(left, baseline - fontSize, textWidth, fontSize), color});
}

}  // namespace

std::optional<QString> InstrumentGlyphPainter::variantDigit() const {
  switch (instrument) {
    case ChordDiagramInstrument::bass4: return QStringLiteral("4");
    case ChordDiagramInstrument::bass5: return QStringLiteral("5");
    case ChordDiagramInstrument::bass6: return QStringLiteral("6");
    default: return std::nullopt;
  }
}

const GlyphArc& InstrumentGlyphPainter::ukuleleSmallBoutArc() {
  static const GlyphArc arc = smallBoutArc();
  return arc;
}

qreal InstrumentGlyphPainter::ukuleleInkTop() {
  // The highest ink is a corner of the bar that starts at y 1.7. Its half width, 0.85, points
  // across the bar, and the vertical share of that is 1.4 / 2.78, so the top is about 1.27.
  static const qreal top = 1.7 - 1.4 * 0.85 / std::sqrt(1.4 * 1.4 + 2.4 * 2.4);
  return top;
}

UkuleleGlyphPlacement InstrumentGlyphPainter::ukulelePlacement(const QSizeF& size, bool fitInkHeight) {
  const qreal w = size.width();
  const qreal h = size.height();
  if (fitInkHeight) {
    // Solves for the scale and shift that put the ink's top at -0.3 and its bottom at h. For h =
    // 17 the scale is about 1.175 and dy about -1.79, and 16 * 1.175 - 1.79 gives 17 again. Width
    // plays no part in the scale.
    const qreal a = (h + 0.3) / (ukuleleInkBottom() - ukuleleInkTop());
    return {a, (w - 24 * a) / 2, -0.3 - ukuleleInkTop() * a};
  }
  // The tighter side decides: 36 x 17 gives scale 1, dx 6 and dy 0.
  const qreal a = std::min(w / 24, h / 17);
  return {a, (w - 24 * a) / 2, (h - 17 * a) / 2};
}

DiagramGeometry InstrumentGlyphPainter::geometry(const QSizeF& size) const {
  DiagramGeometry g;
  switch (instrument) {
    // Ignores `size`, unlike the other cases; whoever draws this list must apply the guitar's
    // placement.
    case ChordDiagramInstrument::guitar: return GuitarChordGlyphPainter::designGeometry(color);
    case ChordDiagramInstrument::piano: addPiano(g, size, color); break;
    case ChordDiagramInstrument::bass4:
    case ChordDiagramInstrument::bass5:
    case ChordDiagramInstrument::bass6: addBass(g, size, color, variantDigit().value_or(QString())); break;
    case ChordDiagramInstrument::ukulele: addUkulele(g, size, color, fitInkHeight, false); break;
    case ChordDiagramInstrument::ukuleleBaritone: addUkulele(g, size, color, fitInkHeight, true); break;
  }
  return g;
}

void InstrumentGlyphPainter::paint(QPainter& painter, const QRectF& rect) const {
  painter.save();
  painter.translate(rect.topLeft());
  if (instrument == ChordDiagramInstrument::guitar) {
    GuitarChordGlyphPainter::paintGlyph(painter, rect.size(), color, rect.height());
  } else {
    paintDiagramGeometry(painter, geometry(rect.size()));
  }
  painter.restore();
}

bool InstrumentGlyphPainter::shouldRepaint(const InstrumentGlyphPainter& previous) const {
  // Compares every field that affects the drawing; a new one must be added here or its changes
  // would not ask for a repaint.
  return instrument != previous.instrument || color != previous.color || fitInkHeight != previous.fitInkHeight;
}

}  // namespace qv
