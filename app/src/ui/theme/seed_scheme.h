#pragma once

// The Material 3 colour scheme generated from one seed colour (the tonal
// spot variant at standard contrast). Pure; any thread.

#include "settings/app_theme_choice.h"
#include "ui/theme/color_scheme.h"

#include <QtGui/qrgb.h>

namespace qv {

ColorScheme schemeFromSeed(QRgb seed, ThemeBrightness brightness);

}  // namespace qv
