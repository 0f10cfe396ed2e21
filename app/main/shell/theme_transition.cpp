/*
 * Blends two complete themes and plays that blend into a ThemeScope when the theme mode changes.
 * lerpAppTheme starts from a copy of the nearer theme and lets the helpers overwrite the colours
 * in it, so whatever they do not touch switches at the half-way point. ThemeTransition keeps the
 * two ends, and its animation's value from 0 to 1 picks the blend to show. Both ends must be set
 * before the animation starts, since each step reads them.
 */
#include "main/shell/theme_transition.h"

#include "settings/theme_mode_controller.h"
#include "ui/theme/theme_scope.h"

#include <QVariantAnimation>
#include <optional>

namespace qv {
namespace {

void lerpInto(QColor& into, const QColor& a, const QColor& b, qreal t) { into = lerpColor(a, b, t); }

// With a colour on one side only there is nothing to blend, so `into` keeps what the copied theme
// gave it: a colour that only `a` has shows until t reaches 0.5, then goes.
void lerpInto(std::optional<QColor>& into, const std::optional<QColor>& a, const std::optional<QColor>& b, qreal t) {
  if (a && b) into = lerpColor(*a, *b, t);
}

// Only the colour moves gradually; the style's other values come from the copied theme and jump at
// the half-way point.
void lerpInto(TextStyle& into, const TextStyle& a, const TextStyle& b, qreal t) {
  lerpInto(into.color, a.color, b.color, t);
}

void lerpScheme(ColorScheme& into, const ColorScheme& a, const ColorScheme& b, qreal t) {
  // Member pointers let one loop treat the roles alike. A role missing from this list would not
  // fade but jump at t = 0.5, so a new ColorScheme colour belongs here too.
  for (QColor ColorScheme::*role : {&ColorScheme::primary,
                                    &ColorScheme::onPrimary,
                                    &ColorScheme::primaryContainer,
                                    &ColorScheme::onPrimaryContainer,
                                    &ColorScheme::secondary,
                                    &ColorScheme::onSecondary,
                                    &ColorScheme::secondaryContainer,
                                    &ColorScheme::onSecondaryContainer,
                                    &ColorScheme::tertiary,
                                    &ColorScheme::onTertiary,
                                    &ColorScheme::tertiaryContainer,
                                    &ColorScheme::onTertiaryContainer,
                                    &ColorScheme::error,
                                    &ColorScheme::onError,
                                    &ColorScheme::errorContainer,
                                    &ColorScheme::onErrorContainer,
                                    &ColorScheme::surface,
                                    &ColorScheme::onSurface,
                                    &ColorScheme::surfaceDim,
                                    &ColorScheme::surfaceBright,
                                    &ColorScheme::surfaceContainerLowest,
                                    &ColorScheme::surfaceContainerLow,
                                    &ColorScheme::surfaceContainer,
                                    &ColorScheme::surfaceContainerHigh,
                                    &ColorScheme::surfaceContainerHighest,
                                    &ColorScheme::onSurfaceVariant,
                                    &ColorScheme::outline,
                                    &ColorScheme::outlineVariant,
                                    &ColorScheme::shadow,
                                    &ColorScheme::scrim,
                                    &ColorScheme::inverseSurface,
                                    &ColorScheme::onInverseSurface,
                                    &ColorScheme::inversePrimary,
                                    &ColorScheme::surfaceTint}) {
    lerpInto(into.*role, a.*role, b.*role, t);
  }
}

// As in lerpScheme, the list must name each colour that is meant to fade.
void lerpDerived(DerivedColors& into, const DerivedColors& a, const DerivedColors& b, qreal t) {
  for (QColor DerivedColors::*colour :
       {&DerivedColors::topBar, &DerivedColors::dialog, &DerivedColors::popupMenu, &DerivedColors::line,
        &DerivedColors::tooltip, &DerivedColors::tooltipText, &DerivedColors::messageBar,
        &DerivedColors::messageBarText, &DerivedColors::messageBarAction}) {
    lerpInto(into.*colour, a.*colour, b.*colour, t);
  }
}

// Each colour blends with its namesake, so an on-dark colour never mixes with an on-light one,
// even when the theme passes from dark to light.
void lerpStage(StageColors& into, const StageColors& a, const StageColors& b, qreal t) {
  for (QColor StageColors::*colour : {&StageColors::highlightOnDark, &StageColors::commentOnDark,
                                      &StageColors::highlightOnLight, &StageColors::commentOnLight}) {
    lerpInto(into.*colour, a.*colour, b.*colour, t);
  }
}

void lerpText(TextTheme& into, const TextTheme& a, const TextTheme& b, qreal t) {
  for (TextStyle TextTheme::*role :
       {&TextTheme::displayLarge, &TextTheme::displayMedium, &TextTheme::displaySmall, &TextTheme::headlineLarge,
        &TextTheme::headlineMedium, &TextTheme::headlineSmall, &TextTheme::titleLarge, &TextTheme::titleMedium,
        &TextTheme::titleSmall, &TextTheme::labelLarge, &TextTheme::labelMedium, &TextTheme::labelSmall,
        &TextTheme::bodyLarge, &TextTheme::bodyMedium, &TextTheme::bodySmall}) {
    lerpInto(into.*role, a.*role, b.*role, t);
  }
}

// The looks differ in type, so they are written out field by field, and each field's type picks
// the lerpInto overload. A field not named here keeps the copied theme's value.
void lerpLooks(ComponentLooks& into, const ComponentLooks& a, const ComponentLooks& b, qreal t) {
  lerpInto(into.topBar.background, a.topBar.background, b.topBar.background, t);
  lerpInto(into.topBar.title, a.topBar.title, b.topBar.title, t);
  lerpInto(into.topBar.bottomLine, a.topBar.bottomLine, b.topBar.bottomLine, t);
  lerpInto(into.textField.fill, a.textField.fill, b.textField.fill, t);
  lerpInto(into.textField.focusedBorder, a.textField.focusedBorder, b.textField.focusedBorder, t);
  lerpInto(into.textField.focusedErrorBorder, a.textField.focusedErrorBorder, b.textField.focusedErrorBorder, t);
  lerpInto(into.textField.label, a.textField.label, b.textField.label, t);
  lerpInto(into.textField.floatingLabel, a.textField.floatingLabel, b.textField.floatingLabel, t);
  lerpInto(into.textField.hint, a.textField.hint, b.textField.hint, t);
  lerpInto(into.textField.supporting, a.textField.supporting, b.textField.supporting, t);
  lerpInto(into.icon.color, a.icon.color, b.icon.color, t);
  lerpInto(into.chip.label, a.chip.label, b.chip.label, t);
  lerpInto(into.popupMenu.background, a.popupMenu.background, b.popupMenu.background, t);
  lerpInto(into.popupMenu.text, a.popupMenu.text, b.popupMenu.text, t);
  lerpInto(into.dialog.background, a.dialog.background, b.dialog.background, t);
  // All three borders are tested because all three are dereferenced. If only one theme has a
  // dialog border, it appears or vanishes whole at t = 0.5.
  if (into.dialog.border && a.dialog.border && b.dialog.border) {
    lerpInto(into.dialog.border->color, a.dialog.border->color, b.dialog.border->color, t);
  }
  lerpInto(into.filledButton.foreground, a.filledButton.foreground, b.filledButton.foreground, t);
  lerpInto(into.outlinedButton.foreground, a.outlinedButton.foreground, b.outlinedButton.foreground, t);
  lerpInto(into.textButton.foreground, a.textButton.foreground, b.textButton.foreground, t);
  lerpInto(into.messageBar.background, a.messageBar.background, b.messageBar.background, t);
  lerpInto(into.messageBar.text, a.messageBar.text, b.messageBar.text, t);
  lerpInto(into.messageBar.action, a.messageBar.action, b.messageBar.action, t);
  lerpInto(into.divider.color, a.divider.color, b.divider.color, t);
  lerpInto(into.tooltip.background, a.tooltip.background, b.tooltip.background, t);
  lerpInto(into.tooltip.text, a.tooltip.text, b.tooltip.text, t);
}

}  // namespace

AppTheme lerpAppTheme(const AppTheme& a, const AppTheme& b, qreal t) {
  // At t = 0.25 the copy is `a`, and at exactly 0.5 it is already `b`. The calls below replace its
  // colours with blends of both, so the copy has to come first.
  AppTheme out = t < 0.5 ? a : b;
  lerpInto(out.seed, a.seed, b.seed, t);
  lerpScheme(out.scheme, a.scheme, b.scheme, t);
  lerpDerived(out.colors, a.colors, b.colors, t);
  lerpStage(out.stage, a.stage, b.stage, t);
  lerpLooks(out.looks, a.looks, b.looks, t);
  lerpText(out.text, a.text, b.text, t);
  lerpInto(out.pageBackground, a.pageBackground, b.pageBackground, t);
  lerpInto(out.card, a.card, b.card, t);
  // The extensions bring their own lerp and need both sides; otherwise the copied theme's set, or
  // its lack of one, stands.
  if (a.accents && b.accents) out.accents = a.accents->lerp(b.accents, t);
  if (a.tags && b.tags) out.tags = a.tags->lerp(b.tags, t);
  return out;
}

namespace detail {

// Both ends start as the theme the scope holds, and no theme is built here. The scope must
// therefore already hold the mode's theme, as only a later change of the mode brings in a new one.
ThemeTransition::ThemeTransition(ThemeScope& scope, const ThemeModeController& mode)
    : QObject(&scope),
      scope_(scope),
      mode_(mode),
      animation_(new QVariantAnimation(this)),
      from_(scope.theme()),
      to_(scope.theme()) {
  animation_->setObjectName(QStringLiteral("theme-transition"));
  animation_->setDuration(static_cast<int>(kThemeChangeDuration.count()));
  // Real end values make the steps fractional: with Qt's default linear easing, 50 of the 200 ms
  // give t = 0.25.
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const qreal t = value.toReal();
    // The end is the new theme itself, not an interpolation of it.
    scope_.setTheme(t >= 1.0 ? to_ : lerpAppTheme(from_, to_, t));
  });
  connect(&mode_, &SettingNotifier::changed, this, &ThemeTransition::start);
}

void ThemeTransition::start() {
  // Stopping leaves the scope on the last blend shown, which becomes the new start. A second
  // change 100 ms into the first thus begins at the half-way blend and again takes the full 200
  // ms. Without the stop, start() would do nothing on a running animation.
  animation_->stop();
  from_ = scope_.theme();
  to_ = buildAppTheme(mode_.value());
  animation_->start();
}

}  // namespace detail
}  // namespace qv
