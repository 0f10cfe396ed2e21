#pragma once

// The chord help's instrument label (glyph, name and tuning) and legend
// line, measured and painted as plain text. The header, the switcher and
// its menu share these measures, so a width decided from them is the width
// painted.
//
// UI thread (fonts).

#include "ui/chord_help/chord_diagram_instrument.h"
#include "ui/chord_help/chord_diagrams.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <variant>
#include <vector>

class QPainter;

namespace qv {

struct ColorScheme;

// The panel never scales text beyond this.
inline constexpr qreal kChordHelpMaxTextScale = 1.15;

// Size 11.5, weight 600, letter spacing 0.3, times `scale`.
QFont instrumentLabelFont(qreal scale);

// The width of `text` on one line in the label font, followed by a gap of
// 6 · scale and `tuning` when given.
qreal instrumentLabelTextWidth(const QString& text, const std::optional<QString>& tuning, qreal scale);
// The label's natural width: the name with its tuning, plus a 36-wide
// glyph and a 6 gap.
qreal instrumentLabelNaturalWidth(ChordDiagramInstrument instrument, qreal scale);

// Paints the label inside `rect`: the glyph (ink fitted) at `glyphSize`,
// vertically centred, a 6 gap, the name in on-surface and, with
// `showTuning`, a gap and the tuning in on-surface-variant; text that does
// not fit is clipped.
void paintInstrumentLabel(QPainter& painter, const QRectF& rect, ChordDiagramInstrument instrument,
                          const ColorScheme& scheme, const QColor& glyphColor, QSizeF glyphSize, bool showTuning,
                          qreal scale);

// One part of the legend line.
struct LegendCaption {
  QString text;
};
struct LegendSwatch {
  qreal radius;
  QColor color;  // its alpha included
  QString label;
};
struct LegendOpenRing {
  qreal size;
  qreal border;
  QString label;
};
using LegendItem = std::variant<LegendCaption, LegendSwatch, LegendOpenRing>;

// The legend of an instrument: the guitar's and ukuleles' caption, the
// piano's two swatches, the basses' tuning, role swatches and open ring.
std::vector<LegendItem> instrumentLegendItems(ChordDiagramInstrument instrument, const ChordDiagramColors& colors,
                                              const PianoDiagramColors& pianoColors);

// The legend's natural width at `scale`.
qreal instrumentLegendWidth(const std::vector<LegendItem>& items, qreal scale);
// Paints the items in a row from the left of `rect`, centred vertically,
// scaled down (never up) to fit its width.
void paintInstrumentLegend(QPainter& painter, const QRectF& rect, const std::vector<LegendItem>& items,
                           const ColorScheme& scheme, qreal scale);

}  // namespace qv
