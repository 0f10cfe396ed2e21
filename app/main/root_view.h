#pragma once

#include "settings/app_theme_choice.h"

#include <QWidget>

namespace qv {

class NavigatorKey;

// The application's root view. For now its navigator's one page: an empty
// page under the top bar (its title and the window controls, so the
// frameless window can be moved, minimised, maximised and closed) in the
// user's theme, until the application shell takes its place.
class RootView : public QWidget {
  Q_OBJECT
 public:
  // The navigator is attached to `navigatorKey` (not owned, outlives this)
  // when one is given.
  explicit RootView(AppThemeChoice theme = AppThemeChoice::backstage, NavigatorKey* navigatorKey = nullptr,
                    QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qv
