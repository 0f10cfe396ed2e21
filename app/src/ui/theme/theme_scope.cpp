#include "ui/theme/theme_scope.h"

#include "core/errors.h"

#include <QPalette>

using namespace Qt::StringLiterals;

namespace qv {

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

}  // namespace qv
