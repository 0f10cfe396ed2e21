/*
 * Turns pixel-based text styles into QFonts and builds the type scale around one colour. Line
 * height and colour stay in TextStyle, since a QFont carries neither, so whoever draws the text
 * applies them.
 */
#include "ui/theme/text_styles.h"

namespace qv {

namespace {

// Text sizes are logical pixels at the reference 96 dpi.
constexpr qreal kPointsPerPixel = 72.0 / 96.0;

}  // namespace

QFont fontOfPixelSize(QFont font, qreal pixelSize) {
  // The point size takes fractions, while QFont's pixel size is a whole number: 14 pixels become
  // 10.5 points.
  font.setPointSizeF(pixelSize * kPointsPerPixel);
  return font;
}

QFont TextStyle::font(const QFont& base) const {
  QFont f = fontOfPixelSize(base, size);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  // Only ever adds italics; an italic base stays italic.
  if (italic) f.setItalic(true);
  return f;
}

TextStyle TextStyle::withColor(const QColor& c) const {
  TextStyle s = *this;
  s.color = c;
  return s;
}

TextStyle TextStyle::withSize(qreal s) const {
  TextStyle t = *this;
  t.size = s;
  return t;
}

TextTheme materialTypeScale(const QColor& onSurface) {
  const auto style = [&onSurface](qreal size, qreal lineHeight, int weight, qreal spacing) {
    return TextStyle{size, weight, spacing, lineHeight, onSurface};
  };
  constexpr int regular = QFont::Normal;
  constexpr int medium = QFont::Medium;
  // Filled by position in the field order of TextTheme, labels before bodies; swapped entries
  // would still compile.
  return {
      style(57, 64, regular, -0.25), style(45, 52, regular, 0),    style(36, 44, regular, 0),
      style(32, 40, regular, 0),     style(28, 36, regular, 0),    style(24, 32, regular, 0),
      style(22, 28, regular, 0),     style(16, 24, medium, 0.15),  style(14, 20, medium, 0.1),
      style(14, 20, medium, 0.1),    style(12, 16, medium, 0.5),   style(11, 16, medium, 0.5),
      style(16, 24, regular, 0.5),   style(14, 20, regular, 0.25), style(12, 16, regular, 0.4),
  };
}

}  // namespace qv
