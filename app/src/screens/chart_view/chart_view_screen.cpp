#include "screens/chart_view/chart_view_screen.h"

#include "core/background_task.h"
#include "keyboard/shortcut_registry.h"
#include "menu/screen_shortcuts.h"
#include "repositories/repositories.h"
#include "review/review_navigation_observer.h"
#include "screens/chart_view/chart_view_header.h"
#include "screens/chart_view/chart_view_layout.h"
#include "screens/chart_view/chart_view_shortcuts.h"
#include "screens/chart_view/chart_view_state.h"
#include "ui/foundation/scope.h"
#include "ui/library_screen.h"

#include <QVBoxLayout>

namespace qv {
namespace {

// The actions of the chart view's own intents.
std::vector<std::pair<Intent, std::shared_ptr<Action>>> chartViewActions(detail::ChartViewScreenState* view) {
  QPointer<detail::ChartViewScreenState> state(view);
  auto live = [state] { return state && state->isMounted(); };
  std::vector<std::pair<Intent, std::shared_ptr<Action>>> actions;
  actions.emplace_back(EditItemIntent, std::make_shared<CallbackAction>([state, live] {
                         if (live() && state->canEdit()) state->edit();
                       }));
  actions.emplace_back(detail::DeleteSongIntent, std::make_shared<detail::DeleteSongAction>([state, live] {
                         if (live()) runDetached(state, QStringLiteral("delete song"), state->deleteSong());
                       }));
  actions.emplace_back(TogglePlaybackIntent, std::make_shared<CallbackAction>([state, live] {
                         if (live()) state->invokePlayer();
                       }));
  actions.emplace_back(ToggleSecondaryPlaybackIntent, std::make_shared<CallbackAction>([state, live] {
                         if (live()) state->invokeSecondaryPlayer();
                       }));
  return actions;
}

}  // namespace

ChartViewScreen::ChartViewScreen(ChartViewInputs inputs, ChartViewServices services, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("chart-view-screen"));
  state_ = std::make_unique<detail::ChartViewScreenState>(*this, std::move(inputs), std::move(services));
  layout_ = new detail::ChartViewLayout(*state_);
  ScreenShortcutsSpec spec;
  spec.screenName = detail::kChartViewScreenName;
  spec.menuItems = [state = QPointer<detail::ChartViewScreenState>(state_.get())] {
    return state && state->isMounted() ? state->menuItems() : std::vector<GlobalMenuItem>{};
  };
  spec.actions = chartViewActions(state_.get());
  spec.pinnedMenuControls = [layout = QPointer<detail::ChartViewLayout>(layout_)](QWidget* context) -> QWidget* {
    return layout ? layout->header()->pinnedMenuControls(context) : nullptr;
  };
  shortcuts_ = new ScreenShortcuts(std::move(spec), layout_, this);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(shortcuts_);
  // What entering the song changes is drawn once, by the rebuild below.
  state_->start();
  connect(state_.get(), &detail::ChartViewScreenState::changed, this, &ChartViewScreen::rebuild);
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
  // The rows registered under "Chart View" may have changed (a PDF chart
  // came or went): the bindings are read again.
  static_cast<ScreenShortcuts*>(shortcuts_)->rebuild();
  layout_->rebuild();
}

bool ChartViewScreen::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::ParentChange) {
    state_->dependenciesChanged();
    // Placing the screen tells it this several times over; until its first
    // frame, showEvent draws it once with the scopes of where it then is.
    if (firstFrameSeen_) rebuild();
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
