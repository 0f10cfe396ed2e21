#pragma once

// The nine themes a user can choose and the data each carries: label,
// brightness and the fifteen colours the application theme is built from.
// Pure; any thread.

#include <QtGui/qrgb.h>
#include <QString>
#include <array>
#include <optional>

namespace qv {

// Stored by value name under the preference "theme_mode". The first five are
// dark, the last four light.
enum class AppThemeChoice { backstage, reverb, analog, greenRoom, backline, warmUp, soundcheck, setlist, acoustic };

inline constexpr std::array<AppThemeChoice, 9> kAppThemeChoices = {
    AppThemeChoice::backstage,  AppThemeChoice::reverb,   AppThemeChoice::analog,
    AppThemeChoice::greenRoom,  AppThemeChoice::backline, AppThemeChoice::warmUp,
    AppThemeChoice::soundcheck, AppThemeChoice::setlist,  AppThemeChoice::acoustic,
};

enum class ThemeBrightness { dark, light };

// The UI toolkit's theme mode to run a theme with.
enum class ThemeMode { light, dark };

// The fifteen colours of a theme (32-bit ARGB), in declaration order.
struct ThemeColors {
  QRgb seed;
  QRgb primary;
  QRgb secondary;
  QRgb tertiary;
  QRgb surface;
  QRgb surfaceContainerLowest;
  QRgb surfaceContainerLow;
  QRgb surfaceContainerHigh;
  QRgb surfaceContainerHighest;
  QRgb highlightOnDark;
  QRgb commentOnDark;
  QRgb highlightOnLight;
  QRgb commentOnLight;
  QRgb accent;
  QRgb chordAccent;
};

// "backstage", "greenRoom", …
QString valueName(AppThemeChoice choice);
// The choice whose value name equals `text` exactly; none otherwise.
std::optional<AppThemeChoice> appThemeChoiceNamed(const std::optional<QString>& text);
// "Backstage", "Green Room", "Warm-Up", …
QString labelOf(AppThemeChoice choice);
ThemeBrightness brightnessOf(AppThemeChoice choice);
const ThemeColors& colorsOf(AppThemeChoice choice);

// Dark for the five dark themes, light for the four light ones.
ThemeMode themeModeOf(AppThemeChoice choice);

// The comment colour for the theme's own background: the dark variant for a
// dark theme, the light one for a light theme.
QRgb chartCommentColor(AppThemeChoice choice);

// The colour 30 % of the way from `comment` to `onSurface`, every channel
// and alpha interpolated and rounded: what comment lines are drawn in.
QRgb softenedCommentColor(QRgb comment, QRgb onSurface);

}  // namespace qv
