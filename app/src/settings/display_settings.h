#pragma once

// The display settings start-up loads, one labelled step each, after the
// fresh-container session purge and before the band state.

#include "repositories/settings_repository.h"
#include "settings/shared_preferences.h"
#include "settings/table_setting_controllers.h"
#include "settings/theme_mode_controller.h"
#include "settings/video_dock_controllers.h"

#include <qcoro/qcorotask.h>
#include <array>
#include <memory>

namespace qv {

// The controllers the steps build; each is none until its step has run.
// Owned by start-up for the life of the process; the root view hands them
// down. UI thread.
struct DisplaySettings {
  std::unique_ptr<ThemeModeController> theme;
  std::unique_ptr<ChartFontController> chartFont;
  std::unique_ptr<ChordNotationController> chordNotation;
  std::unique_ptr<ChordPositionController> chordPosition;
  std::unique_ptr<ChordShadingController> chordShading;
  std::unique_ptr<SectionColourController> sectionColour;
  std::unique_ptr<VideoSizeController> videoSize;
  std::unique_ptr<VideoPositionController> videoPosition;
};

// Where the steps read: the settings-table steps through `repository`, the
// theme and video steps from `preferences` (which their controllers keep).
struct SettingsSources {
  std::shared_ptr<const SettingsRepository> repository;
  PreferencesSource preferences;
};

// One step: loads one setting into `into` (which must outlive the task). A
// failed read reaches the caller, which names the step.
using DisplaySettingsStep = QCoro::Task<> (*)(DisplaySettings& into, SettingsSources from);

// "Theme initialization".
QCoro::Task<> loadThemeStep(DisplaySettings& into, SettingsSources from);
// "Chart font initialization".
QCoro::Task<> loadChartFontStep(DisplaySettings& into, SettingsSources from);
// "Chord notation initialization".
QCoro::Task<> loadChordNotationStep(DisplaySettings& into, SettingsSources from);
// "Chord position initialization".
QCoro::Task<> loadChordPositionStep(DisplaySettings& into, SettingsSources from);
// "Chord shading initialization".
QCoro::Task<> loadChordShadingStep(DisplaySettings& into, SettingsSources from);
// "Section colour initialization".
QCoro::Task<> loadSectionColourStep(DisplaySettings& into, SettingsSources from);
// "Shortcut hints initialization": sets the process-wide hints switch.
QCoro::Task<> loadShortcutHintsStep(DisplaySettings& into, SettingsSources from);
// "Video size initialization".
QCoro::Task<> loadVideoSizeStep(DisplaySettings& into, SettingsSources from);
// "Video position initialization".
QCoro::Task<> loadVideoPositionStep(DisplaySettings& into, SettingsSources from);

// The nine steps in start-up order: the first nine of the ten settings
// steps (the tenth, the library art size, belongs to the library header).
inline constexpr std::array<DisplaySettingsStep, 9> kDisplaySettingsSteps = {
    loadThemeStep,         loadChartFontStep,     loadChordNotationStep, loadChordPositionStep, loadChordShadingStep,
    loadSectionColourStep, loadShortcutHintsStep, loadVideoSizeStep,     loadVideoPositionStep,
};

}  // namespace qv
