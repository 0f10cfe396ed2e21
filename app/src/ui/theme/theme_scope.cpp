#include "ui/theme/theme_scope.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/type_name.h"

#include <QPalette>
#include <typeindex>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

// The theme above `view`, which depends on it from now on; nullptr where none
// stands.
const AppTheme* dependOnThemeAbove(QWidget* view) {
  ThemeScope* scope = scopeOf<ThemeScope>(view);
  if (!scope) return nullptr;
  dependOn(view, scope, &ThemeScope::changed);
  return &scope->theme();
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
  if (const AppTheme* theme = dependOnThemeAbove(view)) return *theme;
  throw StateError(u"No theme stands above this view."_s);
}

const AppTheme& themeForPainting(QWidget* view) {
  if (const AppTheme* theme = dependOnThemeAbove(view)) return *theme;
  // Once per class: a view paints many times a second.
  static std::unordered_set<std::type_index> reported;
  const QWidget& widget = *view;
  if (reported.insert(typeid(widget)).second) {
    debugLog(u"theme: no theme stands above a %1; it paints with the fallback theme"_s.arg(
        readableTypeName(typeid(widget))));
  }
  static const AppTheme fallback = buildAppTheme(AppThemeChoice::backstage);
  return fallback;
}

}  // namespace qv
