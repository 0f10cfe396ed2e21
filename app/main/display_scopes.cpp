/*
 * Creates one scope object on `host` for the keyboard hints and one for each display setting that
 * has a controller, in the order the header promises.
 */
#include "main/display_scopes.h"

#include "keyboard/keyboard_hints.h"
#include "settings/display_settings.h"
#include "ui/foundation/settings_scopes.h"

namespace qv {

void placeDisplayScopes(QWidget* host, DisplaySettings* display) {
  new KeyboardHintsScope(host);
  if (!display) return;
  // The controllers are handed over by reference, so a null one has to be skipped here; the same
  // holds for the lines below.
  if (display->chordShading) new ChordShadingScope(host, *display->chordShading);
  if (display->sectionColour) new SectionColourScope(host, *display->sectionColour);
  if (display->theme) new ThemeModeScope(host, *display->theme);
  if (display->chartFont) new ChartFontScope(host, *display->chartFont);
  if (display->chordNotation) new ChordNotationScope(host, *display->chordNotation);
  if (display->chordPosition) new ChordPositionScope(host, *display->chordPosition);
}

}  // namespace qv
