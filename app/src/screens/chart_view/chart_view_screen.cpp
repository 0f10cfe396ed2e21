#include "screens/chart_view/chart_view_screen.h"

#include "keyboard/shortcut_registry.h"
#include "menu/screen_shortcuts.h"
#include "menu/settings_commands.h"
#include "repositories/repositories.h"
#include "review/review_navigation_observer.h"
#include "screens/chart_view/chart_view_header.h"
#include "screens/chart_view/chart_view_layout.h"
#include "screens/chart_view/chart_view_state.h"
#include "ui/foundation/scope.h"
#include "ui/library_screen.h"

#include <QVBoxLayout>

namespace qv {

ChartViewScreen::ChartViewScreen(ChartViewInputs inputs, ChartViewServices services, ChartViewCommandHooks commands,
                                 QWidget* parent)
    : QWidget(parent), commands_(std::move(commands)) {
  setObjectName(QStringLiteral("chart-view-screen"));
  state_ = std::make_unique<detail::ChartViewScreenState>(*this, std::move(inputs), std::move(services));
  layout_ = new detail::ChartViewLayout(*state_);
  const std::shared_ptr<const SettingsRepository> settings(state_->inputs().repositories,
                                                           &state_->inputs().repositories->settings());
  ScreenShortcutsSpec spec;
  spec.screenName = detail::kChartViewScreenName;
  // The chart view's menu rows are its commands'; the settings row stands
  // until they come.
  spec.menuItems = [context = QPointer<QWidget>(layout_), settings, state = state_.get()] {
    std::vector<GlobalMenuItem> items;
    if (context) {
      items.push_back(standardSettingsMenuItem(context, settings, [state] {
        runDetached(state, QStringLiteral("chart view settings closed"), state->reloadAfterSettingsClosed());
      }));
    }
    return items;
  };
  spec.pinnedMenuControls = [layout = QPointer<detail::ChartViewLayout>(layout_)](QWidget* context) -> QWidget* {
    return layout ? layout->header()->pinnedMenuControls(context) : nullptr;
  };
  shortcuts_ = new ScreenShortcuts(std::move(spec), layout_, this);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(shortcuts_);
  connect(state_.get(), &detail::ChartViewScreenState::changed, this, &ChartViewScreen::rebuild);
  state_->start();
  rebuild();
}

ChartViewScreen::~ChartViewScreen() {
  // The companions go before the views they drive.
  state_->dispose();
  disconnect(state_.get(), nullptr, this, nullptr);
  // The views call into the state while they go, so they go first.
  layout_ = nullptr;
  delete shortcuts_;
}

void ChartViewScreen::rebuild() {
  if (!state_ || !state_->isMounted() || !layout_) return;
  ReviewNavigationObserver& observer =
      state_->services().reviewNavigation ? *state_->services().reviewNavigation : ReviewNavigationObserver::instance();
  observer.registerPerformance(this);
  layout_->rebuild();
}

bool ChartViewScreen::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::ParentChange) {
    state_->dependenciesChanged();
    rebuild();
  }
  return QWidget::event(event);
}

void ChartViewScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  state_->dependenciesChanged();
  if (!firstFrameSeen_) {
    firstFrameSeen_ = true;
    rebuild();
    layout_->focusChart();
  }
}

QCoro::Task<> pushChartViewScreen(QWidget* context, ChartViewInputs inputs, ChartViewServices services) {
  auto build = [inputs = std::move(inputs), services = std::move(services)]() -> QWidget* {
    return new ChartViewScreen(inputs, services);
  };
  QCoro::Task<> pushing = pushLibraryScreen(context, std::move(build));
  co_await std::move(pushing);
}

ChartViewOpener chartViewOpener(ChartViewServices services) {
  return [services = std::move(services)](QWidget* context, ChartViewInputs inputs) {
    return pushChartViewScreen(context, std::move(inputs), services);
  };
}

}  // namespace qv
