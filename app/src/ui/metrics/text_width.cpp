#include "ui/metrics/text_width.h"

#include <QTextLayout>
#include <QTextOption>
#include <cmath>
#include <limits>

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

qreal measureTextWidth(const QString& text, const QFont& font, TextScaler scaler, bool wholePixels) {
  if (text.isEmpty()) return 0;
  QTextLayout layout(text, scaler.scaled(font));
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(std::numeric_limits<int>::max() / 256.0);
  layout.endLayout();
  const qreal width = line.naturalTextWidth();
  return wholePixels ? toWholePixels(width) : width;
}

}  // namespace qv
