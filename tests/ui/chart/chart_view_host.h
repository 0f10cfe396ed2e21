#pragma once

// A window for chart views: the theme and the display-settings scopes a
// root view places, over controllers the test can change.

#include "settings/in_memory_settings_repository.h"
#include "settings/table_setting_controllers.h"
#include "settings/theme_mode_controller.h"
#include "support/test_image.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <QWidget>
#include <memory>

namespace qv::test {

struct ChartViewHost {
  explicit ChartViewHost(AppThemeChoice choice = AppThemeChoice::backstage, ChordShading shading = ChordShading::soft,
                         bool sectionColours = true)
      : settings(std::make_shared<InMemorySettingsRepository>()),
        shading(settings, shading),
        notation(settings, ChordNotation::standard),
        colours(settings, sectionColours),
        mode(choice, PreferencesSource()) {
    theme = new ThemeScope(&window, buildAppTheme(choice));
    new ChordShadingScope(&window, this->shading);
    new SectionColourScope(&window, colours);
    new ThemeModeScope(&window, mode);
    new ChordNotationScope(&window, notation);
  }

  std::shared_ptr<InMemorySettingsRepository> settings;
  ChordShadingController shading;
  ChordNotationController notation;
  SectionColourController colours;
  ThemeModeController mode;
  QWidget window;
  ThemeScope* theme = nullptr;
};

// The chart font of the tests.
inline QString testFamily() { return testFont(20).family(); }

}  // namespace qv::test
