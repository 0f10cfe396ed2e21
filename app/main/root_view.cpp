#include "main/root_view.h"

#include "config/build_info.h"
#include "core/background_task.h"
#include "settings/theme_mode_controller.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/theme_scope.h"
#include "ui/update_available_dialog.h"
#include "updates/update_check_controller.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qv {

RootView::RootView(const ThemeModeController* theme, NavigatorKey* navigatorKey, std::optional<RootViewUpdates> updates,
                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("RootView"));
  setMinimumSize(320, 240);
  scope_ = new ThemeScope(this, buildAppTheme(theme ? theme->value() : AppThemeChoice::backstage));
  if (theme) {
    connect(theme, &ThemeModeController::changed, this, [this, theme] {
      scope_->setTheme(buildAppTheme(theme->value()));
      update();
    });
  }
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
  if (updates) {
    afterFirstFrame(this, [this, updates = std::move(*updates)] {
      runDetached(this, QStringLiteral("Update check"), runRootUpdateCheck(QPointer<QWidget>(this), updates));
    });
  }
}

void RootView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeForPainting(this).pageBackground);
}

QCoro::Task<> runRootUpdateCheck(QPointer<QWidget> page, RootViewUpdates updates) {
  QCoro::Task<BuildInfo> building = BuildInfo::load();
  const BuildInfo build = co_await std::move(building);
  UpdateCheckController& controller = UpdateCheckController::instance();
  QCoro::Task<> checking = controller.checkOnce(build.version, updates.settings, updates.manifest);
  co_await std::move(checking);
  if (!page || !controller.dialogPending()) co_return;
  Navigator* navigator = page->findChild<Navigator*>();
  if (!navigator) co_return;
  QCoro::Task<> showing = showUpdateAvailableDialog(
      navigator->currentRoute(), build.version, *controller.latestVersion(), updates.settings, updates.downloadPage);
  co_await std::move(showing);
}

}  // namespace qv
