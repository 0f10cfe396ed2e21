#pragma once

class QWidget;

namespace qv {

struct DisplaySettings;

// Places the display-settings scopes on `host`, outermost first as every
// screen below expects them: the keyboard hints, then each controller of
// `display` that is there (chord shading, section colour, theme mode, chart
// font, chord notation, chord position). `display` (may be null: the hints
// alone) outlives the host. UI thread.
void placeDisplayScopes(QWidget* host, DisplaySettings* display);

}  // namespace qv
