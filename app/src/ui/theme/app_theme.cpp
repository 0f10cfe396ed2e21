/*
 * Builds a complete theme value from one choice, and picks text colours by contrast. The data runs
 * one way: the seed gives a scheme, the choice's colours overwrite part of it, surface colours are
 * blended from the result, and the control looks are filled from both. Each step reads what the
 * one before wrote, so their order in buildAppTheme matters.
 */
#include "ui/theme/app_theme.h"

#include "ui/theme/seed_scheme.h"
#include "ui/theme/theme_extensions.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The first opacity for dark themes, the second for light ones.
struct Opacity {
  qreal dark;
  qreal light;
  qreal of(bool isDark) const { return isDark ? dark : light; }
};

// Replaces the alpha instead of scaling it: 0.13 becomes 33 of 255, whatever the colour had
// before.
QColor withOpacity(QColor c, qreal opacity) {
  c.setAlpha(static_cast<int>(std::lround(opacity * 255)));
  return c;
}

// Undoes the sRGB transfer curve, because luminance weights apply to linear light. Channel 10
// (0.0392) still takes the straight segment near black; 11 (0.0431) takes the power curve.
double channelLuminance(int channel) {
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& c) {
  return 0.2126 * channelLuminance(c.red()) + 0.7152 * channelLuminance(c.green()) +
         0.0722 * channelLuminance(c.blue());
}

// The order of the arguments does not matter, as the lighter one is always the numerator. Equal
// colours give 1 and white on black gives 1.05 / 0.05 = 21; the added 0.05 also keeps the divisor
// above zero.
double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const QColor kNearBlack = QColor::fromRgba(0xFF0F0F0F);

// Overwrites the seed scheme in place; roles not assigned here, such as error and outline, keep
// the seed's values. The plain surfaces and the three main colours come first because the
// containers are blended from them, and the on-colours come after because they are judged against
// the finished containers.
void layInChoiceColors(ColorScheme& s, const ThemeColors& c) {
  const bool dark = s.isDark();
  s.surface = QColor::fromRgba(c.surface);
  s.surfaceContainerLowest = QColor::fromRgba(c.surfaceContainerLowest);
  s.surfaceContainerLow = QColor::fromRgba(c.surfaceContainerLow);
  s.surfaceContainerHigh = QColor::fromRgba(c.surfaceContainerHigh);
  s.surfaceContainerHighest = QColor::fromRgba(c.surfaceContainerHighest);
  s.primary = QColor::fromRgba(c.primary);
  s.secondary = QColor::fromRgba(c.secondary);
  s.tertiary = QColor::fromRgba(c.tertiary);
  s.surfaceContainer = layOver(s.primary, Opacity{0.12, 0.08}.of(dark), s.surfaceContainerLow);
  s.primaryContainer = layOver(s.primary, Opacity{0.28, 0.18}.of(dark), s.surfaceContainerHigh);
  s.secondaryContainer = layOver(s.secondary, Opacity{0.22, 0.14}.of(dark), s.surfaceContainerHigh);
  s.tertiaryContainer = layOver(s.tertiary, Opacity{0.24, 0.16}.of(dark), s.surfaceContainerHigh);
  s.onPrimary = onColorFor(s.primary);
  s.onSecondary = onColorFor(s.secondary);
  s.onTertiary = onColorFor(s.tertiary);
  s.onPrimaryContainer = onColorFor(s.primaryContainer);
  s.onSecondaryContainer = onColorFor(s.secondaryContainer);
  s.onTertiaryContainer = onColorFor(s.tertiaryContainer);
  s.surfaceTint = s.primary;
  s.inversePrimary = s.secondary;
  // Light themes keep the text colours that the seed scheme gave them.
  if (dark) {
    s.onSurface = QColor::fromRgba(0xFFEFEEF3);
    s.onSurfaceVariant = QColor::fromRgba(0xFFB9B8C0);
  }
}

DerivedColors derivedColors(const ColorScheme& s, const StageColors& stage) {
  const bool dark = s.isDark();
  DerivedColors d;
  d.topBar = layOver(s.primary, Opacity{0.03, 0.05}.of(dark), s.surface);
  d.dialog = layOver(s.primary, Opacity{0.03, 0.07}.of(dark), s.surfaceContainerHigh);
  d.popupMenu = layOver(s.secondary, Opacity{0.03, 0.05}.of(dark), s.surfaceContainerHigh);
  d.line = dark ? withOpacity(s.onSurface, 0.13) : withOpacity(s.outlineVariant, 0.4);
  // The base differs by brightness: a raised surface in dark themes, the inverse surface in light
  // ones. The text colour has to be chosen after the blend, since it is measured against the
  // blended result.
  d.tooltip = layOver(s.tertiary, Opacity{0.24, 0.16}.of(dark), dark ? s.surfaceContainerHighest : s.inverseSurface);
  d.tooltipText = onColorFor(d.tooltip);
  d.messageBar = layOver(s.primary, Opacity{0.18, 0.12}.of(dark), s.inverseSurface);
  d.messageBarText = onColorFor(d.messageBar);
  // The message bar sits on the inverse surface, so it takes the highlight
  // meant for the opposite background.
  d.messageBarAction = dark ? stage.highlightOnLight : stage.highlightOnDark;
  return d;
}

TextStyle plain(qreal size, const QColor& color) { return TextStyle{size, QFont::Normal, 0, 0, color}; }

// Sets only the values that depend on the theme; everything else in ComponentLooks keeps its
// default. The filled button is not touched, so its label falls back to onPrimary when painted.
// The top bar's line and the dialog's border are set in dark themes only.
ComponentLooks componentLooks(const ColorScheme& s, const DerivedColors& d, const QColor& accent) {
  const bool dark = s.isDark();
  ComponentLooks l;
  l.topBar.background = d.topBar;
  l.topBar.title = TextStyle{16, QFont::DemiBold, 0.1, 0, s.onSurface};
  if (dark) l.topBar.bottomLine = d.line;

  l.textField.fill = s.surfaceContainerHighest;
  l.textField.focusedBorder = s.primary;
  l.textField.focusedErrorBorder = s.error;
  l.textField.label = plain(13, s.onSurfaceVariant);
  l.textField.floatingLabel = plain(13, accent);
  l.textField.hint = plain(13, withOpacity(s.onSurfaceVariant, 0.85));
  l.textField.supporting = plain(11, s.onSurfaceVariant);

  l.icon.color = s.onSurfaceVariant;
  l.chip.label = plain(12, s.onSurfaceVariant);

  l.popupMenu.background = d.popupMenu;
  l.popupMenu.text = plain(13, s.onSurface);

  l.dialog.background = d.dialog;
  if (dark) l.dialog.border = BorderLook{1, withOpacity(s.onSurface, 0.12)};

  l.outlinedButton.foreground = accent;
  l.textButton.foreground = s.onSurfaceVariant;

  l.messageBar.background = d.messageBar;
  l.messageBar.text = plain(13, d.messageBarText);
  l.messageBar.action = d.messageBarAction;

  l.divider.color = d.line;

  l.tooltip.background = d.tooltip;
  l.tooltip.text = plain(11, d.tooltipText);
  return l;
}

}  // namespace

// A tie goes to white. For mid grey (128, 128, 128), with a luminance near 0.216, white reaches
// about 3.9 and near-black about 4.9, so near-black is returned.
QColor onColorFor(const QColor& background) {
  const QColor white(Qt::white);
  return contrastRatio(white, background) >= contrastRatio(kNearBlack, background) ? white : kNearBlack;
}

QColor AppTheme::accent() const { return accents ? accents->accent : scheme.primary; }

QColor AppTheme::chordAccent() const { return accents ? accents->chordAccent : scheme.primary; }

AppTheme buildAppTheme(AppThemeChoice choice) {
  const ThemeColors& c = colorsOf(choice);
  AppTheme t;
  t.choice = choice;
  t.seed = QColor::fromRgba(c.seed);
  t.scheme = schemeFromSeed(c.seed, brightnessOf(choice));
  layInChoiceColors(t.scheme, c);
  t.stage = {QColor::fromRgba(c.highlightOnDark), QColor::fromRgba(c.commentOnDark),
             QColor::fromRgba(c.highlightOnLight), QColor::fromRgba(c.commentOnLight)};
  // Must stand before componentLooks, which is handed the accent by dereferencing this optional.
  // Themes built here therefore never use the fallback to primary in accent() and chordAccent().
  t.accents = AppAccents{QColor::fromRgba(c.accent), QColor::fromRgba(c.chordAccent)};
  t.tags = TagPalette::builtIn(brightnessOf(choice));
  t.colors = derivedColors(t.scheme, t.stage);
  t.looks = componentLooks(t.scheme, t.colors, t.accents->accent);
  t.text = materialTypeScale(t.scheme.onSurface);
  // Read after layInChoiceColors, so the page and the card show the choice's own surfaces and not
  // the seed's.
  t.pageBackground = t.scheme.surface;
  t.card = t.scheme.surfaceContainerHigh;
  return t;
}

}  // namespace qv
