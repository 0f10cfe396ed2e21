#include "main/root_view.h"

#include "ui/chrome/app_top_bar.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/theme_scope.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qv {

RootView::RootView(AppThemeChoice theme, NavigatorKey* navigatorKey, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RootView"));
  setMinimumSize(320, 240);
  new ThemeScope(this, buildAppTheme(theme));
  // Built inside the theme scope from the start, so that nothing measures
  // without a theme.
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  auto* home = new QWidget(this);
  auto* navigator = new Navigator(home, this);
  fill->addWidget(navigator);
  if (navigatorKey) navigatorKey->attach(navigator);
  auto* column = new QVBoxLayout(home);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new AppTopBar({.title = new TopBarTitle(QStringLiteral("Quorvella"))}, home));
  column->addStretch(1);
}

void RootView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeForPainting(this).pageBackground);
}

}  // namespace qv
