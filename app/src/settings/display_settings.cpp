#include "settings/display_settings.h"

#include "settings/shortcut_hints_setting.h"

namespace qv {

QCoro::Task<> loadThemeStep(DisplaySettings& into, std::shared_ptr<const SettingsRepository>) {
  into.theme = co_await ThemeModeController::load();
}

QCoro::Task<> loadChartFontStep(DisplaySettings& into, std::shared_ptr<const SettingsRepository> repository) {
  into.chartFont = co_await ChartFontController::load(std::move(repository));
}

QCoro::Task<> loadChordNotationStep(DisplaySettings& into, std::shared_ptr<const SettingsRepository> repository) {
  into.chordNotation = co_await ChordNotationController::load(std::move(repository));
}

QCoro::Task<> loadChordPositionStep(DisplaySettings& into, std::shared_ptr<const SettingsRepository> repository) {
  into.chordPosition = co_await ChordPositionController::load(std::move(repository));
}

QCoro::Task<> loadChordShadingStep(DisplaySettings& into, std::shared_ptr<const SettingsRepository> repository) {
  into.chordShading = co_await ChordShadingController::load(std::move(repository));
}

QCoro::Task<> loadSectionColourStep(DisplaySettings& into, std::shared_ptr<const SettingsRepository> repository) {
  into.sectionColour = co_await SectionColourController::load(std::move(repository));
}

QCoro::Task<> loadShortcutHintsStep(DisplaySettings&, std::shared_ptr<const SettingsRepository> repository) {
  co_await loadShortcutHintsSetting(std::move(repository));
}

QCoro::Task<> loadVideoSizeStep(DisplaySettings& into, std::shared_ptr<const SettingsRepository>) {
  into.videoSize = co_await VideoSizeController::load();
}

QCoro::Task<> loadVideoPositionStep(DisplaySettings& into, std::shared_ptr<const SettingsRepository>) {
  into.videoPosition = co_await VideoPositionController::load();
}

}  // namespace qv
