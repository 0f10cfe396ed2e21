#include "ui/theme/theme_scope.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/type_name.h"

#include <QPalette>
#include <QPointer>
#include <typeindex>
#include <unordered_set>
#include <vector>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

// The places of the BuildingFor guards alive, innermost last.
std::vector<QPointer<QWidget>>& buildPlaces() {
  static std::vector<QPointer<QWidget>> places;
  return places;
}

// The theme above `view`, else above the place it is being built for, which
// it depends on from now on; nullptr where none stands. A view without one
// still hears when it is placed, so that what it read from the fallback goes.
const AppTheme* dependOnThemeAbove(QWidget* view) {
  ThemeScope* scope = scopeOf<ThemeScope>(view);
  const auto& places = buildPlaces();
  for (auto place = places.rbegin(); !scope && place != places.rend(); ++place) {
    if (*place) scope = scopeOf<ThemeScope>(place->data());
  }
  if (!scope) {
    followScopeChain(view);
    return nullptr;
  }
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

BuildingFor::BuildingFor(QWidget* place) { buildPlaces().emplace_back(place); }

BuildingFor::~BuildingFor() { buildPlaces().pop_back(); }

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
