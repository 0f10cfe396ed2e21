#pragma once

// The width a text takes on one line in a given font. Every call builds and
// drops a text layout; callers that measure many texts keep the results.
//
// Thread: any thread that may use fonts (the UI thread in practice).

#include <QFont>
#include <QString>

namespace qv {

// How text sizes are scaled: the user's text size factor, or none.
struct TextScaler {
  qreal factor = 1;

  static TextScaler none() { return {}; }
  // `font` with its size multiplied by the factor.
  QFont scaled(QFont font) const;
};

// The width in logical pixels of `text` laid out as one line, left to right,
// without a width limit; 0 for an empty text. With `wholePixels` it is
// rounded up to the next whole logical pixel.
qreal measureTextWidth(const QString& text, const QFont& font, TextScaler scaler = TextScaler::none(),
                       bool wholePixels = false);

// A width rounded up to whole logical pixels (7.3 → 8, 8.0 → 8).
qreal toWholePixels(qreal width);

}  // namespace qv
