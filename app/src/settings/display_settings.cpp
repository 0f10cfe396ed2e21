/*
 * Runs the asynchronous load of one setting per step and puts the finished controller into the
 * shared DisplaySettings. The steps have one signature, so start-up can call them from a table,
 * and each takes its own copy of the sources, from which it moves the one it needs.
 */
#include "settings/display_settings.h"

#include "settings/shortcut_hints_setting.h"

namespace qv {

QCoro::Task<> loadThemeStep(DisplaySettings& into, SettingsSources from) {
  // The member is assigned only once the load has finished; if the load throws, it stays as it
  // was.
  into.theme = co_await ThemeModeController::load(std::move(from.preferences));
}

QCoro::Task<> loadChartFontStep(DisplaySettings& into, SettingsSources from) {
  into.chartFont = co_await ChartFontController::load(std::move(from.repository));
}

QCoro::Task<> loadChordNotationStep(DisplaySettings& into, SettingsSources from) {
  into.chordNotation = co_await ChordNotationController::load(std::move(from.repository));
}

QCoro::Task<> loadChordPositionStep(DisplaySettings& into, SettingsSources from) {
  into.chordPosition = co_await ChordPositionController::load(std::move(from.repository));
}

QCoro::Task<> loadChordShadingStep(DisplaySettings& into, SettingsSources from) {
  into.chordShading = co_await ChordShadingController::load(std::move(from.repository));
}

QCoro::Task<> loadSectionColourStep(DisplaySettings& into, SettingsSources from) {
  into.sectionColour = co_await SectionColourController::load(std::move(from.repository));
}

// The target is unnamed because this step builds no controller; the parameter is there to fit
// DisplaySettingsStep.
QCoro::Task<> loadShortcutHintsStep(DisplaySettings&, SettingsSources from) {
  co_await loadShortcutHintsSetting(std::move(from.repository));
}

QCoro::Task<> loadVideoSizeStep(DisplaySettings& into, SettingsSources from) {
  into.videoSize = co_await VideoSizeController::load(std::move(from.preferences));
}

QCoro::Task<> loadVideoPositionStep(DisplaySettings& into, SettingsSources from) {
  into.videoPosition = co_await VideoPositionController::load(std::move(from.preferences));
}

}  // namespace qv
