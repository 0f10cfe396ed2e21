#pragma once

// The scope that holds a theme for the widgets below its host: the root
// view holds the user's theme, each start-up screen backstage. The host
// gets paletteOf(theme), which its child widgets inherit; overlay widgets
// (which are no children of it) take their look from themeForPainting.
//
// Thread: the UI thread.

#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"

namespace qv {

class ThemeScope : public Scope {
  Q_OBJECT
 public:
  ThemeScope(QWidget* host, AppTheme theme);

  const AppTheme& theme() const { return theme_; }
  // Makes `theme` the held one, gives the host its palette and tells the
  // dependent views.
  void setTheme(AppTheme theme);

 Q_SIGNALS:
  void changed();

 private:
  AppTheme theme_;
};

// While one lives, a view with no theme above it, because it is being built
// before it is put where it will stand (a tab's screen before the shell
// takes it, a page before the navigator does), reads the theme above
// `place` and depends on it as if it stood there. What it computes from the
// theme while it is built (a colour handed to a child, a palette set once)
// is then its place's, not the fallback's. The innermost whose place
// stands under a theme counts.
class BuildingFor {
 public:
  explicit BuildingFor(QWidget* place);
  ~BuildingFor();
  BuildingFor(const BuildingFor&) = delete;
  BuildingFor& operator=(const BuildingFor&) = delete;
};

}  // namespace qv
