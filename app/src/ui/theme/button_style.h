#pragma once

// Push buttons painted by the theme. A QPushButton that carries a
// "buttonKind" property ("filled", "outlined" or "text") is drawn in that
// look of the theme above it (themeForPainting): radius and label colour
// from `looks.filledButton`, `outlinedButton` or `textButton`; filled ones
// on primary with the on-primary label, outlined ones inside a 1-pixel
// outline, text ones without fill. A true "destructive" property turns the
// fill to the error colour with the on-error label (filled) or the label to
// the error colour (the others). Colours the button's own palette sets for
// its button or button-text role win over the look. Under the pointer the
// label colour lies over the button at 0.08, while pressed at 0.12; a
// keyboard focus draws a ring in the label colour inside the edge.
// Disabled: on-surface at 0.38 for the label and at 0.12 for the fill or
// outline. The buttons repaint when that theme changes. Other widgets keep
// the application's style.
//
// Thread: the UI thread.

namespace qv {

// Wraps the application's style once; later calls do nothing. Call it
// before the first window shows.
void installThemeButtonStyle();

}  // namespace qv
