#pragma once

// The application theme: built from the user's theme choice, it holds the
// colour scheme, the colours derived from it, the look of every standard
// control, the text styles and the two extensions. Views paint from the
// theme found above them (themeForPainting, theme_scope.h); stock widgets
// get paletteOf(theme).
//
// Pure values; any thread. The lookups read the widget tree: UI thread.

#include "settings/app_theme_choice.h"
#include "ui/theme/color_scheme.h"
#include "ui/theme/component_looks.h"
#include "ui/theme/text_styles.h"
#include "ui/theme/theme_extensions.h"

#include <QColor>
#include <optional>

class QPalette;
class QWidget;

namespace qv {

// Colours the theme derives for its own surfaces.
struct DerivedColors {
  QColor topBar;
  QColor dialog;
  QColor popupMenu;
  QColor line;  // dividers, the top bar's bottom line in dark themes
  QColor tooltip;
  QColor tooltipText;
  QColor messageBar;
  QColor messageBarText;
  QColor messageBarAction;
};

// The background-bound colours of the choice; the performance view's dark
// and paper-white stages use them as well.
struct StageColors {
  QColor highlightOnDark;
  QColor commentOnDark;
  QColor highlightOnLight;
  QColor commentOnLight;
};

struct AppTheme {
  AppThemeChoice choice = AppThemeChoice::backstage;
  QColor seed;
  ColorScheme scheme;
  DerivedColors colors;
  StageColors stage;
  ComponentLooks looks;
  TextTheme text;
  VisualDensity density = kCompactDensity;
  QColor pageBackground;  // pages and canvas
  QColor card;
  std::optional<AppAccents> accents;
  std::optional<TagPalette> tags;

  bool isDark() const { return scheme.isDark(); }
  ThemeBrightness brightness() const { return scheme.brightness; }
  // The accents, or the scheme's primary for both when the theme has none.
  QColor accent() const;
  QColor chordAccent() const;
};

// The complete theme of `choice`: the seed's Material 3 scheme with the
// choice's colours laid in, the derived colours and the control looks.
AppTheme buildAppTheme(AppThemeChoice choice);

// Text colour for `background`: white when white's contrast ratio against
// it is at least that of 0xFF0F0F0F, else 0xFF0F0F0F.
QColor onColorFor(const QColor& background);

// The palette stock widgets draw with under `theme`.
QPalette paletteOf(const AppTheme& theme);

// The theme of the nearest ThemeScope at or above `view`; `view` depends on
// it from now on (updated at each change). Throws StateError when no theme
// stands above it: every view lives below the root view's theme or a
// start-up screen's. For code outside event dispatch, where a missing theme
// is a programming error; paint and event handlers use themeForPainting.
const AppTheme& themeOf(QWidget* view);
// The same for paint and event handlers (paintEvent, resizeEvent, mouse,
// key, enter, leave, show and change events, size hints asked by a layout),
// which never throw: where no theme stands above `view` it answers one fixed
// fallback theme (backstage), and the first time a view of some class finds
// none, one debug line names the class.
const AppTheme& themeForPainting(QWidget* view);
// The same without the dependency, or nullptr where no theme stands.
const AppTheme* findThemeOf(const QWidget* view);

}  // namespace qv
