#pragma once

// Text styles: size, weight, letter spacing and colour in logical pixels,
// and the Material 3 type scale that views name by role ("medium title" is
// titleMedium, "small body" is bodySmall). Pure data; any thread.

#include <QColor>
#include <QFont>

namespace qv {

// A font of `pixelSize` logical pixels (fractions kept).
QFont fontOfPixelSize(QFont font, qreal pixelSize);

struct TextStyle {
  qreal size = 14;
  int weight = QFont::Normal;  // 100 … 900
  qreal letterSpacing = 0;     // logical pixels
  qreal lineHeight = 0;        // logical pixels; 0 for the font's own
  QColor color;
  bool italic = false;

  // `base` (the application font by default) at this size, weight and
  // letter spacing.
  QFont font(const QFont& base = QFont()) const;
  TextStyle withColor(const QColor& c) const;
  TextStyle withSize(qreal s) const;
};

// The fifteen roles of the type scale, all in on-surface.
struct TextTheme {
  TextStyle displayLarge;
  TextStyle displayMedium;
  TextStyle displaySmall;
  TextStyle headlineLarge;
  TextStyle headlineMedium;
  TextStyle headlineSmall;
  TextStyle titleLarge;
  TextStyle titleMedium;
  TextStyle titleSmall;
  TextStyle labelLarge;
  TextStyle labelMedium;
  TextStyle labelSmall;
  TextStyle bodyLarge;
  TextStyle bodyMedium;
  TextStyle bodySmall;
};

TextTheme materialTypeScale(const QColor& onSurface);

}  // namespace qv
