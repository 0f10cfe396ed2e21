#pragma once

#include "settings/app_theme_choice.h"
#include "settings/setting_controller.h"
#include "settings/shared_preferences.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

// What a stored "theme_mode" text loads as: the choice, and whether the
// text must be rewritten as the choice's value name (only the three older
// theme names are).
struct StoredThemeReading {
  AppThemeChoice choice = AppThemeChoice::backstage;
  bool rewrite = false;
};

// "marquee", "spotlight" and "ballad" are older names of backstage, analog
// and warmUp; "dark" and "system" read as backstage and "light" as warmUp
// (kept as stored); any other text that is no value name, and no text, as
// backstage.
StoredThemeReading readStoredTheme(const std::optional<QString>& text);

// The user's theme, kept in the device preferences under "theme_mode".
//
// Thread: the UI thread. Lives for the process.
class ThemeModeController : public SettingController<AppThemeChoice> {
 public:
  ThemeModeController(AppThemeChoice value, PreferencesSource preferences)
      : SettingController(value), preferences_(std::move(preferences)) {}

  // "Theme initialization": reads the preference from `preferences` (which
  // the controller keeps for its writes) and, for an older theme name,
  // stores the value name before it returns. A failed preferences load
  // reaches the caller.
  static QCoro::Task<std::unique_ptr<ThemeModeController>> load(PreferencesSource preferences);

  // Publishes `choice`, then stores its value name. True when the file was
  // written or nothing needed storing; false when the write failed (the
  // choice stays published for the run).
  QCoro::Task<bool> setTheme(AppThemeChoice choice);

 private:
  PreferencesSource preferences_;
};

}  // namespace qv
