/*
 * Turns the stored theme text into a choice and keeps the two in step. Loading also replaces an
 * older theme name with the current one; setting publishes first and stores second.
 */
#include "settings/theme_mode_controller.h"

#include "settings/preference_writes.h"

namespace qv {

namespace {

QString themeKey() { return QStringLiteral("theme_mode"); }

std::optional<AppThemeChoice> olderThemeName(const std::optional<QString>& text) {
  if (text == QStringLiteral("marquee")) return AppThemeChoice::backstage;
  if (text == QStringLiteral("spotlight")) return AppThemeChoice::analog;
  if (text == QStringLiteral("ballad")) return AppThemeChoice::warmUp;
  return std::nullopt;
}

}  // namespace

StoredThemeReading readStoredTheme(const std::optional<QString>& text) {
  const std::optional<AppThemeChoice> older = olderThemeName(text);
  // Covers current value names and the fallback; the branches below then override the choice for
  // other known texts. "spotlight" ends as analog with rewrite true, "light" as warmUp with
  // rewrite false.
  StoredThemeReading reading{appThemeChoiceNamed(text).value_or(AppThemeChoice::backstage), older.has_value()};
  if (text == QStringLiteral("dark") || text == QStringLiteral("system")) {
    reading.choice = AppThemeChoice::backstage;
  } else if (text == QStringLiteral("light")) {
    reading.choice = AppThemeChoice::warmUp;
  } else if (older) {
    reading.choice = *older;
  }
  return reading;
}

QCoro::Task<std::unique_ptr<ThemeModeController>> ThemeModeController::load(PreferencesSource preferences) {
  SharedPreferences* loaded = co_await preferences();
  const StoredThemeReading reading = readStoredTheme(loaded->getString(themeKey()));
  // The result is not checked: after a failed write the choice still loads, and the next load
  // finds the older name again.
  if (reading.rewrite) co_await loaded->setString(themeKey(), valueName(reading.choice));
  co_return std::make_unique<ThemeModeController>(reading.choice, std::move(preferences));
}

QCoro::Task<bool> ThemeModeController::setTheme(AppThemeChoice choice) {
  if (!publish(choice)) return storedNothing();
  return storePreferenceString(preferences_, themeKey(), valueName(choice));
}

}  // namespace qv
