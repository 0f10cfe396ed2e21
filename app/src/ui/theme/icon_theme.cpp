/*
 * Resolves an icon's size and colour by walking outward through the enclosing IconThemeScopes,
 * then falling back to the theme's icon look. Every scope read on the way is registered through
 * dependOn.
 */
#include "ui/theme/icon_theme.h"

#include "ui/theme/theme_scope.h"

namespace qv {

IconThemeScope::IconThemeScope(QWidget* host, IconTheme theme) : Scope(host), theme_(std::move(theme)) {}

void IconThemeScope::setIconTheme(IconTheme theme) {
  if (theme == theme_) return;
  theme_ = std::move(theme);
  Q_EMIT changed();
}

namespace {

// The icon theme seen from `from`; `view` depends on what was read.
IconTheme resolveIconTheme(QWidget* view, const QObject* from) {
  IconTheme out;
  // A field once found is kept, so an inner scope that sets only the size leaves the colour to an
  // outer one.
  for (IconThemeScope* scope = scopeOf<IconThemeScope>(from); scope && !(out.size && out.color);
       scope = scopeOf<IconThemeScope>(scopeParent(scope->host()))) {
    dependOn(view, scope, &IconThemeScope::changed);
    if (!out.size) out.size = scope->iconTheme().size;
    if (!out.color) out.color = scope->iconTheme().color;
  }
  if (out.size && out.color) return out;
  ThemeScope* themeScope = scopeOf<ThemeScope>(from);
  if (!themeScope) return out;
  // Reached only while a field is still open; a view served fully by icon scopes does not depend
  // on the theme.
  dependOn(view, themeScope, &ThemeScope::changed);
  const IconLook& look = themeScope->theme().looks.icon;
  if (!out.size) out.size = look.size;
  if (!out.color) out.color = look.color;
  return out;
}

}  // namespace

IconTheme iconThemeOf(QWidget* view) { return resolveIconTheme(view, view); }

IconTheme iconThemeAbove(QWidget* host) { return resolveIconTheme(host, scopeParent(host)); }

}  // namespace qv
