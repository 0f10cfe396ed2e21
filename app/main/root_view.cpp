#include "main/root_view.h"

#include "ui/chrome/app_top_bar.h"
#include "ui/theme/theme_scope.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qv {

RootView::RootView(AppThemeChoice theme, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RootView"));
  setMinimumSize(320, 240);
  new ThemeScope(this, buildAppTheme(theme));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new AppTopBar({.title = new TopBarTitle(QStringLiteral("Quorvella"))}));
  column->addStretch(1);
}

void RootView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeForPainting(this).pageBackground);
}

}  // namespace qv
