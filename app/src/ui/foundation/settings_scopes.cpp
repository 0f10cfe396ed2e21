/*
 * Resolves each display setting's controller from the nearest scope above a view. The `of`
 * functions go through lookup, which also makes the view dependent on whichever controller it
 * returns, inert fallback included; only the theme mode has no fallback.
 */
#include "ui/foundation/settings_scopes.h"

#include "core/errors.h"
#include "settings/inert_settings_controllers.h"

namespace qv {

ThemeModeController& ThemeModeScope::of(QWidget* view) {
  // With a null fallback, a miss registers no dependency before the throw.
  ThemeModeController* found = lookup<ThemeModeScope>(view, nullptr);
  if (!found) throw StateError(QStringLiteral("No theme mode scope above this view"));
  return *found;
}

ChartFontController& ChartFontScope::of(QWidget* view) {
  return *lookup<ChartFontScope>(view, &inertChartFontController());
}

ChordNotationController& ChordNotationScope::of(QWidget* view) {
  return *lookup<ChordNotationScope>(view, &inertChordNotationController());
}

ChordNotation ChordNotationScope::read(const QWidget* view) {
  const ChordNotationScope* scope = scopeOf<ChordNotationScope>(view);
  // Uses scopeOf directly, since lookup would register a dependency.
  return (scope ? scope->controller() : inertChordNotationController()).value();
}

ChordPositionController& ChordPositionScope::of(QWidget* view) {
  return *lookup<ChordPositionScope>(view, &inertChordPositionController());
}

ChordShadingController& ChordShadingScope::of(QWidget* view) {
  return *lookup<ChordShadingScope>(view, &inertChordShadingController());
}

SectionColourController& SectionColourScope::of(QWidget* view) {
  return *lookup<SectionColourScope>(view, &inertSectionColourController());
}

}  // namespace qv
