#include "ui/theme/seed_scheme.h"

#include "ui/theme/cam16.h"
#include "ui/theme/hct.h"

namespace qv {

namespace {

using color::TonalPalette;

// The tonal spot palettes: the seed's hue at a moderate chroma, a muted
// secondary, a tertiary turned by 60°, two near-grey neutrals and the
// fixed red of errors.
struct Palettes {
  TonalPalette primary;
  TonalPalette secondary;
  TonalPalette tertiary;
  TonalPalette neutral;
  TonalPalette neutralVariant;
  TonalPalette error;
};

Palettes palettesOf(QRgb seed) {
  const double hue = color::Hct::of(seed).hue;
  return {{hue, 36}, {hue, 16}, {color::sanitizeDegrees(hue + 60), 24}, {hue, 6}, {hue, 8}, {25, 84}};
}

// One role's tone in light and in dark.
struct Tones {
  double light;
  double dark;
};

QColor at(const TonalPalette& palette, Tones tones, bool dark) {
  return QColor::fromRgb(palette.tone(dark ? tones.dark : tones.light));
}

}  // namespace

// At standard contrast every role's fixed tone already meets its contrast
// aim against its background, so the tones are used as they are.
ColorScheme schemeFromSeed(QRgb seed, ThemeBrightness brightness) {
  const Palettes p = palettesOf(seed);
  const bool d = brightness == ThemeBrightness::dark;
  ColorScheme s;
  s.brightness = brightness;
  s.primary = at(p.primary, {40, 80}, d);
  s.onPrimary = at(p.primary, {100, 20}, d);
  s.primaryContainer = at(p.primary, {90, 30}, d);
  s.onPrimaryContainer = at(p.primary, {10, 90}, d);
  s.secondary = at(p.secondary, {40, 80}, d);
  s.onSecondary = at(p.secondary, {100, 20}, d);
  s.secondaryContainer = at(p.secondary, {90, 30}, d);
  s.onSecondaryContainer = at(p.secondary, {10, 90}, d);
  s.tertiary = at(p.tertiary, {40, 80}, d);
  s.onTertiary = at(p.tertiary, {100, 20}, d);
  s.tertiaryContainer = at(p.tertiary, {90, 30}, d);
  s.onTertiaryContainer = at(p.tertiary, {10, 90}, d);
  s.error = at(p.error, {40, 80}, d);
  s.onError = at(p.error, {100, 20}, d);
  s.errorContainer = at(p.error, {90, 30}, d);
  s.onErrorContainer = at(p.error, {10, 90}, d);
  s.surface = at(p.neutral, {98, 6}, d);
  s.onSurface = at(p.neutral, {10, 90}, d);
  s.surfaceDim = at(p.neutral, {87, 6}, d);
  s.surfaceBright = at(p.neutral, {98, 24}, d);
  s.surfaceContainerLowest = at(p.neutral, {100, 4}, d);
  s.surfaceContainerLow = at(p.neutral, {96, 10}, d);
  s.surfaceContainer = at(p.neutral, {94, 12}, d);
  s.surfaceContainerHigh = at(p.neutral, {92, 17}, d);
  s.surfaceContainerHighest = at(p.neutral, {90, 22}, d);
  s.onSurfaceVariant = at(p.neutralVariant, {30, 80}, d);
  s.outline = at(p.neutralVariant, {50, 60}, d);
  s.outlineVariant = at(p.neutralVariant, {80, 30}, d);
  s.shadow = QColor(Qt::black);
  s.scrim = QColor(Qt::black);
  s.inverseSurface = at(p.neutral, {20, 90}, d);
  s.onInverseSurface = at(p.neutral, {95, 20}, d);
  s.inversePrimary = at(p.primary, {80, 40}, d);
  s.surfaceTint = s.primary;
  return s;
}

}  // namespace qv
