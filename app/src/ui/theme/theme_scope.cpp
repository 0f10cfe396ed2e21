#include "ui/theme/theme_scope.h"

#include "core/errors.h"
#include "keyboard/key_cap_style.h"

#include <QPalette>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

KeyCapScheme keyCapSchemeOf(const AppTheme& theme) {
  const ColorScheme& s = theme.scheme;
  KeyCapScheme k;
  k.dark = theme.isDark();
  k.surface = s.surface;
  k.onSurface = s.onSurface;
  k.onBackground = s.onSurface;
  k.onSurfaceVariant = s.onSurfaceVariant;
  k.outlineVariant = s.outlineVariant;
  k.shadow = s.shadow;
  k.surfaceContainerHigh = s.surfaceContainerHigh;
  k.surfaceContainerLow = s.surfaceContainerLow;
  return k;
}

}  // namespace

ThemeScope::ThemeScope(QWidget* host, AppTheme theme) : Scope(host), theme_(std::move(theme)) {
  host->setPalette(paletteOf(theme_));
}

void ThemeScope::setTheme(AppTheme theme) {
  theme_ = std::move(theme);
  host()->setPalette(paletteOf(theme_));
  Q_EMIT changed();
}

const AppTheme* findThemeOf(const QWidget* view) {
  const ThemeScope* scope = scopeOf<ThemeScope>(view);
  return scope ? &scope->theme() : nullptr;
}

const AppTheme& themeOf(QWidget* view) {
  ThemeScope* scope = scopeOf<ThemeScope>(view);
  if (!scope) throw StateError(u"No theme stands above this view."_s);
  dependOn(view, scope, &ThemeScope::changed);
  return scope->theme();
}

void useThemeForKeyCaps() {
  setKeyCapSchemeSource([](const QWidget& widget) {
    const AppTheme* theme = findThemeOf(&widget);
    return theme ? keyCapSchemeOf(*theme) : keyCapSchemeFromPalette(widget.palette());
  });
}

}  // namespace qv
