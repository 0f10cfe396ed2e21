/*
 * Builds the root widget tree and runs the update check. The constructor sets up the theme scope
 * and display scopes first, then the navigator with its page, then the page's keys, and last
 * schedules the check for after the first frame. That check runs detached as a chain of
 * coroutines: runRootUpdateCheck() supplies a way to find the current route, and runUpdateCheck()
 * asks for it only once a dialog is due. The view may be gone by then, so the page is held through
 * a QPointer.
 */
#include "main/root_view.h"

#include "config/build_info.h"
#include "core/background_task.h"
#include "keyboard/action.h"
#include "main/display_scopes.h"
#include "menu/settings_commands.h"
#include "settings/theme_mode_controller.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/navigator.h"
#include "ui/keyboard/shortcut_layer.h"
#include "ui/theme/theme_scope.h"
#include "ui/update_available_dialog.h"
#include "updates/update_check_controller.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qv {

namespace {

// The empty page: it holds the keyboard focus while shown, so that its keys
// reach the page's layer, and takes it back when a dialog above it closes.
class RootPage : public ShortcutLayer {
 public:
  explicit RootPage(QWidget* parent) : ShortcutLayer(parent) {
    setObjectName(QStringLiteral("root-page"));
    // Without a focus policy the page could not take focus by Tab or click.
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    ShortcutLayer::showEvent(event);
    setFocus(Qt::OtherFocusReason);
  }
};

}  // namespace

RootView::RootView(DisplaySettings* display, NavigatorKey* navigatorKey, std::optional<RootViewUpdates> updates,
                   std::shared_ptr<const SettingsRepository> settings, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("RootView"));
  setMinimumSize(320, 240);
  // Both a missing display and a display without a theme controller end up as null here, which
  // selects the backstage theme and skips the connection.
  const ThemeModeController* theme = display ? display->theme.get() : nullptr;
  scope_ = new ThemeScope(this, buildAppTheme(theme ? theme->value() : AppThemeChoice::backstage));
  if (theme) {
    connect(theme, &ThemeModeController::changed, this, [this, theme] {
      scope_->setTheme(buildAppTheme(theme->value()));
      // The view paints its own background from the theme, so it needs a repaint when the theme
      // changes.
      update();
    });
  }
  placeDisplayScopes(this, display);
  // Built inside the theme scope from the start, so that nothing measures
  // without a theme.
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  auto* page = new RootPage(this);
  page_ = page;
  auto* navigator = new Navigator(page, this);
  fill->addWidget(navigator);
  if (navigatorKey) navigatorKey->attach(navigator);
  auto* home = new QWidget;
  auto* column = new QVBoxLayout(home);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new AppTopBar({.title = new TopBarTitle(QStringLiteral("Quorvella"))}, home));
  // The stretch takes the spare height and keeps the bar at the top.
  column->addStretch(1);
  page->setChild(home);
  const ShortcutEntry settingsEntry =
      standardSettingsShortcutEntry(page, std::move(settings), [guard = QPointer<QWidget>(page)] {
        if (guard) guard->setFocus(Qt::OtherFocusReason);
      });
  ShortcutMap keys;
  // All of the entry's key combinations share one callback.
  for (const KeyActivator& activator : settingsEntry.activators) {
    keys.bind(activator, CallbackIntent, settingsEntry.callback);
  }
  page->setBindings(std::move(keys));
  ActionScope::on(page).setAction(CallbackIntent, std::make_shared<CallbackAction>(std::function<void()>()));
  if (updates) {
    // The optional's content is moved into the closure, since the constructor's parameter is gone
    // when the first frame comes.
    afterFirstFrame(this, [this, updates = std::move(*updates)] {
      runDetached(this, QStringLiteral("Update check"), runRootUpdateCheck(QPointer<QWidget>(this), updates));
    });
  }
}

void RootView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeForPainting(this).pageBackground);
}

// The parameters are taken by value so that the coroutine owns them across its suspensions. The
// order matters: the version is needed for the check, and the check decides whether a dialog is
// pending.
QCoro::Task<> runUpdateCheck(RootViewUpdates updates, std::function<QWidget*()> dialogContext) {
  QCoro::Task<BuildInfo> building = BuildInfo::load();
  const BuildInfo build = co_await std::move(building);
  UpdateCheckController& controller = UpdateCheckController::instance();
  QCoro::Task<> checking = controller.checkOnce(build.version, updates.settings, updates.manifest);
  co_await std::move(checking);
  if (!controller.dialogPending()) co_return;
  // Asked for after the waits, not before, because the route on top may have changed meanwhile. A
  // null ends the task without a dialog.
  QWidget* context = dialogContext();
  if (!context) co_return;
  QCoro::Task<> showing = showUpdateAvailableDialog(context, build.version, *controller.latestVersion(),
                                                    updates.settings, updates.downloadPage);
  co_await std::move(showing);
}

QCoro::Task<> runRootUpdateCheck(QPointer<QWidget> page, RootViewUpdates updates) {
  // Looks the navigator up afresh at each call, so a destroyed view or one without a navigator
  // gives null instead of a stale pointer.
  std::function<QWidget*()> currentRoute = [page]() -> QWidget* {
    Navigator* navigator = page ? page->findChild<Navigator*>() : nullptr;
    return navigator ? navigator->currentRoute() : nullptr;
  };
  QCoro::Task<> checking = runUpdateCheck(std::move(updates), std::move(currentRoute));
  co_await std::move(checking);
}

}  // namespace qv
