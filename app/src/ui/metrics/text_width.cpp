#include "ui/metrics/text_width.h"

#include <QFontMetricsF>
#include <cmath>

namespace qv {

QFont TextScaler::scaled(QFont font) const {
  if (factor == 1) return font;
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * factor);
  } else {
    font.setPixelSize(qRound(font.pixelSize() * factor));
  }
  return font;
}

qreal toWholePixels(qreal width) { return std::ceil(width); }

// QFontMetricsF lays the text out as one unbounded line on a text engine of
// its own and drops it on return; a QTextLayout gives the same width at about
// half again the cost.
qreal measureTextWidth(const QString& text, const QFont& font, TextScaler scaler, bool wholePixels) {
  if (text.isEmpty()) return 0;
  const qreal width = QFontMetricsF(scaler.scaled(font)).horizontalAdvance(text);
  return wholePixels ? toWholePixels(width) : width;
}

}  // namespace qv
