#pragma once

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class QPainter;
class QPalette;
class QPointF;
class QWidget;

namespace qv {

struct AppTheme;

// The colour roles key caps are drawn from. Optional roles fall back as the
// style says (outline-variant to on-background, shadow to black, the
// containers to surface, on-surface-variant to on-surface).
struct KeyCapScheme {
  bool dark = false;
  QColor surface;
  QColor onSurface;
  QColor onBackground;
  std::optional<QColor> onSurfaceVariant;
  std::optional<QColor> outlineVariant;
  std::optional<QColor> shadow;
  std::optional<QColor> surfaceContainerHigh;
  std::optional<QColor> surfaceContainerLow;
};

// The scheme for `widget`: from the theme above it, or from its palette
// (keyCapSchemeFromPalette) where no theme stands above it. UI thread only.
KeyCapScheme keyCapSchemeOf(const QWidget& widget);

// The key-cap roles of a theme.
KeyCapScheme keyCapSchemeFromTheme(const AppTheme& theme);

// A scheme from a widget palette: dark when the window colour is dark.
KeyCapScheme keyCapSchemeFromPalette(const QPalette& palette);

// How one key cap is drawn, sizes in logical pixels.
struct KeyCapStyle {
  qreal baseRadius = 0;
  QColor baseColor;
  QColor shadowColor;  // with its opacity
  qreal shadowOffsetY = 0;
  qreal shadowBlur = 0;
  qreal depth = 0;  // bottom padding of the base under the face
  qreal faceRadius = 0;
  qreal faceMinWidth = 0;
  qreal facePaddingX = 0;
  qreal facePaddingY = 0;
  std::array<qreal, 3> gradientStops{};
  std::array<QColor, 3> gradientColors;  // top to bottom
  qreal borderWidth = 0;
  QColor borderColor;  // with its opacity
  QStringList fontFamilies;
  qreal fontSize = 0;
  int fontWeight = 0;
  qreal letterSpacing = 0;
  qreal lineHeight = 0;  // times fontSize
  QColor textColor;

  QFont font() const;
};

// The cap style of `scheme`, large (help and menu rows) or small.
KeyCapStyle keyCapStyle(const KeyCapScheme& scheme, bool large);

// The italic text of separators and notes beside the caps.
struct KeyCapsTextStyle {
  qreal fontSize = 0;
  QColor color;

  QFont font() const;
};

KeyCapsTextStyle keyCapsTextStyle(const KeyCapScheme& scheme, bool large);

// The size of the cap of `label`: its base, depth included; the shadow
// draws outside it.
QSizeF keyCapSize(const QString& label, const KeyCapStyle& style);

// Draws the cap of `label` with its top-left corner at `topLeft`.
void paintKeyCap(QPainter& painter, const QPointF& topLeft, const QString& label, const KeyCapStyle& style);

}  // namespace qv
