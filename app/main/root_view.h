#pragma once

#include "settings/app_theme_choice.h"

#include <QWidget>

namespace qv {

// The application's root view. For now an empty page under the top bar
// (its title and the window controls, so the frameless window can be
// moved, minimised, maximised and closed) in the user's theme, until the
// application shell takes its place.
class RootView : public QWidget {
  Q_OBJECT
 public:
  explicit RootView(AppThemeChoice theme = AppThemeChoice::backstage, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qv
