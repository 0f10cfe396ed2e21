#pragma once

// The controllers a view reads when no settings scope stands above it: one
// per settings-table scope kind, created at its first use and kept for the
// process. Each holds its setting's default, refuses every new value (its
// setters neither notify nor store) and stands over an empty
// InMemorySettingsRepository of its own.
//
// Thread: the UI thread.

#include "settings/table_setting_controllers.h"

namespace qv {

ChartFontController& inertChartFontController();
ChordNotationController& inertChordNotationController();
ChordPositionController& inertChordPositionController();
ChordShadingController& inertChordShadingController();
SectionColourController& inertSectionColourController();

}  // namespace qv
