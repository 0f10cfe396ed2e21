/*
 * Carries one finished set of interface colours together with the brightness it was made for;
 * schemeFromSeed fills it, and nothing here derives one role from another.
 */
#pragma once

// The colour roles of a Material 3 colour scheme. Pure data; any thread.

#include "settings/app_theme_choice.h"

#include <QColor>

namespace qv {

// A default-constructed scheme says dark while its colours are still invalid QColors, so set the
// roles before painting with it.
struct ColorScheme {
  // Stored, not inferred from the surface colour, so it has to be set together with the roles.
  ThemeBrightness brightness = ThemeBrightness::dark;

  QColor primary;
  QColor onPrimary;
  QColor primaryContainer;
  QColor onPrimaryContainer;
  QColor secondary;
  QColor onSecondary;
  QColor secondaryContainer;
  QColor onSecondaryContainer;
  QColor tertiary;
  QColor onTertiary;
  QColor tertiaryContainer;
  QColor onTertiaryContainer;
  QColor error;
  QColor onError;
  QColor errorContainer;
  QColor onErrorContainer;

  QColor surface;
  QColor onSurface;
  QColor surfaceDim;
  QColor surfaceBright;
  QColor surfaceContainerLowest;
  QColor surfaceContainerLow;
  QColor surfaceContainer;
  QColor surfaceContainerHigh;
  QColor surfaceContainerHighest;
  QColor onSurfaceVariant;

  QColor outline;
  QColor outlineVariant;
  QColor shadow;
  QColor scrim;
  QColor inverseSurface;
  QColor onInverseSurface;
  QColor inversePrimary;
  QColor surfaceTint;

  bool isDark() const { return brightness == ThemeBrightness::dark; }
};

}  // namespace qv
