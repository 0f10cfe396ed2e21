/*
 * Measures and paints two things: an instrument's label and the legend line for its diagram. The
 * label goes left to right, each text starting where the measured width of the one before it ends,
 * and is clipped at the rectangle's right edge. The legend is first built as a list of items, then
 * walked by one template that serves both measuring and painting, so the two cannot disagree on
 * positions. A legend that is too wide is shrunk as a whole instead of clipped.
 */
#include "ui/chord_help/instrument_label.h"

#include "ui/chord_help/instrument_glyph_painter.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/color_scheme.h"
#include "ui/theme/text_styles.h"

#include <QFontMetricsF>
#include <QPainter>

namespace qv {

namespace {

// These gaps are not multiplied by the text scale, and neither are the legend's dot sizes; only
// its fonts grow.
constexpr qreal kSwatchGap = 3;
constexpr qreal kLabelGap = 7;
// Passed as the right limit for legend texts so that the clip never cuts them; the legend has
// already been scaled to fit.
constexpr qreal kUnboundedRight = 1e9;

QFont fontOf(qreal size, int weight, qreal letterSpacing, qreal scale) {
  QFont font = fontOfPixelSize(QFont(), size * scale);
  font.setWeight(static_cast<QFont::Weight>(weight));
  // Absolute spacing is in pixels and does not follow the font size, so it is scaled here as well:
  // 0.3 at scale 1.15 becomes 0.345.
  if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing * scale);
  return font;
}

QFont captionFont(qreal scale) { return fontOf(10.5, 600, 0.4, scale); }
QFont legendLabelFont(qreal scale) { return fontOf(10.5, 400, 0, scale); }

// One line of text from `x` with its line box centred on `centerY`.
qreal drawLine(QPainter& painter, const QString& text, const QFont& font, const QColor& color, qreal x, qreal centerY,
               qreal maxRight) {
  const QFontMetricsF metrics(font);
  const qreal width = measureTextWidth(text, font);
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  // The clip is twice the line height, so it limits the text at the sides and leaves room above
  // and below. It intersects any clip the caller set, and the max keeps its width from going
  // negative once x is past the limit.
  painter.setClipRect(QRectF(x, centerY - metrics.height(), std::max(0.0, maxRight - x), 2 * metrics.height()),
                      Qt::IntersectClip);
  // Turns the line's centre into a baseline: with ascent 10, descent 4 and centre 20, the top is
  // 13 and the baseline 23.
  painter.drawText(QPointF(x, centerY - metrics.height() / 2 + metrics.ascent()), text);
  painter.restore();
  // The full width is returned even when the text was clipped, so the caller's next x matches the
  // measured layout.
  return width;
}

}  // namespace

QFont instrumentLabelFont(qreal scale) { return fontOf(11.5, 600, 0.3, scale); }

qreal instrumentLabelTextWidth(const QString& text, const std::optional<QString>& tuning, qreal scale) {
  const QFont font = instrumentLabelFont(scale);
  qreal width = measureTextWidth(text, font);
  // The gap counts only when there is a tuning, and it scales with the text as it does in
  // paintInstrumentLabel.
  if (tuning) width += 6 * scale + measureTextWidth(*tuning, font);
  return width;
}

qreal instrumentLabelNaturalWidth(ChordDiagramInstrument instrument, qreal scale) {
  // The 42 stays fixed while the text scales, matching the unscaled gap after the glyph in
  // paintInstrumentLabel. The tuning is counted here whether or not the label later shows it.
  return instrumentLabelTextWidth(chordDiagramInstrumentName(instrument), chordDiagramInstrumentTuningLabel(instrument),
                                  scale) +
         42;
}

void paintInstrumentLabel(QPainter& painter, const QRectF& rect, ChordDiagramInstrument instrument,
                          const ColorScheme& scheme, const QColor& glyphColor, QSizeF glyphSize, bool showTuning,
                          qreal scale) {
  const QRectF glyph(rect.left(), rect.center().y() - glyphSize.height() / 2, glyphSize.width(), glyphSize.height());
  // `true` makes a ukulele's ink span the glyph's full height; the other instruments ignore it.
  InstrumentGlyphPainter{instrument, glyphColor, true}.paint(painter, glyph);
  const QFont font = instrumentLabelFont(scale);
  qreal x = glyph.right() + 6;
  x += drawLine(painter, chordDiagramInstrumentName(instrument), font, scheme.onSurface, x, rect.center().y(),
                rect.right());
  const std::optional<QString> tuning = chordDiagramInstrumentTuningLabel(instrument);
  if (showTuning && tuning) {
    // When the name alone passes the right edge, this text starts beyond it and gets a clip of
    // zero width.
    drawLine(painter, *tuning, font, scheme.onSurfaceVariant, x + 6 * scale, rect.center().y(), rect.right());
  }
}

std::vector<LegendItem> instrumentLegendItems(ChordDiagramInstrument instrument, const ChordDiagramColors& colors,
                                              const PianoDiagramColors& pianoColors) {
  switch (instrument) {
    case ChordDiagramInstrument::guitar: return {LegendCaption{QStringLiteral("EADGBe - Guitar")}};
    case ChordDiagramInstrument::ukulele: return {LegendCaption{kUkuleleLegendLabel}};
    case ChordDiagramInstrument::ukuleleBaritone: return {LegendCaption{kUkuleleBaritoneLegendLabel}};
    case ChordDiagramInstrument::piano:
      return {LegendSwatch{kBassLegendDotRadii.root, pianoColors.chordTone, QStringLiteral("chord")},
              LegendSwatch{kBassLegendDotRadii.root, pianoColors.bass, QStringLiteral("/bass")}};
    // The basses leave the switch here and share the legend built below.
    default: break;
  }
  QColor tone = colors.dot;
  // Sets the copy's alpha to 0.45, replacing the alpha it had; `colors.dot` itself stays as it was
  // for the root and fifth.
  tone.setAlphaF(0.45F);
  return {LegendCaption{bassTuningNameFor(instrument).value_or(QString())},
          LegendSwatch{kBassLegendDotRadii.root, colors.dot, QStringLiteral("root")},
          LegendSwatch{kBassLegendDotRadii.fifth, colors.dot, QStringLiteral("5th")},
          LegendSwatch{kBassLegendDotRadii.tone, tone, QStringLiteral("tone")},
          LegendSwatch{kBassLegendDotRadii.root, QColor::fromRgba(kBassSlashColor), QStringLiteral("/bass")},
          LegendOpenRing{5.2, 1.2, QStringLiteral("open")}};
}

namespace {

// Walks the items left to right from `x`: `onItem` gets each item and its x;
// returns the end.
template <class Fn>
qreal walkLegend(const std::vector<LegendItem>& items, qreal scale, qreal x, Fn onItem) {
  const QFont caption = captionFont(scale);
  const QFont label = legendLabelFont(scale);
  for (size_t i = 0; i < items.size(); ++i) {
    const LegendItem& item = items[i];
    // Called before x moves on, so the callback receives the item's left edge.
    onItem(item, x);
    if (const auto* c = std::get_if<LegendCaption>(&item)) {
      x += measureTextWidth(c->text, caption);
      // A caption adds its gap only when another item follows, so a lone caption measures exactly
      // its text. Swatches and rings add theirs even at the end: radius 4 with a label 20 wide
      // takes 8 + 3 + 20 + 7 = 38.
      if (i + 1 < items.size()) x += kLabelGap;
    } else if (const auto* s = std::get_if<LegendSwatch>(&item)) {
      x += 2 * s->radius + kSwatchGap + measureTextWidth(s->label, label) + kLabelGap;
    } else if (const auto* o = std::get_if<LegendOpenRing>(&item)) {
      x += o->size + kSwatchGap + measureTextWidth(o->label, label) + kLabelGap;
    }
  }
  return x;
}

}  // namespace

qreal instrumentLegendWidth(const std::vector<LegendItem>& items, qreal scale) {
  // Walking from 0 with a callback that does nothing makes the end position the width.
  return walkLegend(items, scale, 0, [](const LegendItem&, qreal) {});
}

void paintInstrumentLegend(QPainter& painter, const QRectF& rect, const std::vector<LegendItem>& items,
                           const ColorScheme& scheme, qreal scale) {
  const qreal natural = instrumentLegendWidth(items, scale);
  // A legend 200 wide in a rectangle of 150 is drawn at 0.75, and one of 100 stays at 1. The
  // second test rules out dividing by zero for an empty legend.
  const qreal fit = natural > rect.width() && natural > 0 ? rect.width() / natural : 1.0;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Translating before scaling leaves the rectangle's own position unscaled. The items are then
  // laid out from x 0 around y 0 in the units of the walk.
  painter.translate(rect.left(), rect.center().y());
  painter.scale(fit, fit);
  const QFont caption = captionFont(scale);
  const QFont label = legendLabelFont(scale);
  walkLegend(items, scale, 0, [&](const LegendItem& item, qreal x) {
    if (const auto* c = std::get_if<LegendCaption>(&item)) {
      drawLine(painter, c->text, caption, scheme.onSurface, x, 0, kUnboundedRight);
    } else if (const auto* s = std::get_if<LegendSwatch>(&item)) {
      // The pen is cleared for each swatch because a ring drawn earlier leaves its outline pen
      // set.
      painter.setPen(Qt::NoPen);
      painter.setBrush(s->color);
      painter.drawEllipse(QPointF(x + s->radius, 0), s->radius, s->radius);
      drawLine(painter, s->label, label, scheme.onSurfaceVariant, x + 2 * s->radius + kSwatchGap, 0, kUnboundedRight);
    } else if (const auto* o = std::get_if<LegendOpenRing>(&item)) {
      painter.setPen(QPen(scheme.onSurfaceVariant, o->border));
      painter.setBrush(Qt::NoBrush);
      const qreal inset = o->border / 2;
      // The stroke is centred on the ellipse, so the ellipse is drawn smaller: size 5.2 with
      // border 1.2 gives a 4.0 ellipse inset by 0.6, whose outer edge spans the 5.2 that
      // walkLegend counts.
      painter.drawEllipse(QRectF(x + inset, -o->size / 2 + inset, o->size - o->border, o->size - o->border));
      drawLine(painter, o->label, label, scheme.onSurfaceVariant, x + o->size + kSwatchGap, 0, kUnboundedRight);
    }
  });
  painter.restore();
}

}  // namespace qv
