#pragma once

// The settings dialog: the application's look, chord display, metronome
// and privacy choice, and the version of the build, in four tabs of
// setting rows.
//
// Thread: the UI thread.

#include "repositories/settings_repository.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>
#include <memory>

namespace qv {

// The tabs, in their order.
enum class SettingsTab { appearance, chords, metronome, about };

// The tab's label: "Appearance", "Chords", "Metronome", "About".
QString settingsTabLabel(SettingsTab tab);

// Opens the dialog as a modal route over the navigator nearest `context`,
// on `initialTab`; ends once it has closed. Without `settings` only the
// rows that need none are shown. Throws StateError when no navigator stands
// above `context`.
QCoro::Task<> showSettingsDialog(QWidget* context, std::shared_ptr<const SettingsRepository> settings,
                                 SettingsTab initialTab = SettingsTab::appearance);

}  // namespace qv
