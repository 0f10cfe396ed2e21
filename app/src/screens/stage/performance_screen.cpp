#include "screens/stage/performance_screen.h"

#include "review/review_navigation_observer.h"
#include "screens/stage/performance_screen_state.h"
#include "screens/stage/performance_stage_area.h"
#include "ui/foundation/screen_awake.h"
#include "ui/library_screen.h"
#include "ui/theme/app_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qv {

PerformanceScreen::PerformanceScreen(PerformanceScreenInputs inputs, PerformanceScreenServices services,
                                     QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("performance-screen"));
  setFocusPolicy(Qt::StrongFocus);
  state_ = std::make_unique<detail::PerformanceScreenState>(*this, std::move(inputs), std::move(services));
  stage_ = new detail::PerformanceStageArea(*state_, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stage_);
  connect(state_.get(), &detail::PerformanceScreenState::changed, this, &PerformanceScreen::rebuild);
  state_->start();
  rebuild();
}

PerformanceScreen::~PerformanceScreen() {
  // The companions go before the views they drive.
  state_->dispose();
  disconnect(state_.get(), nullptr, this, nullptr);
}

void PerformanceScreen::rebuild() {
  if (!state_ || !state_->isMounted()) return;
  const AppTheme& theme = themeForPainting(this);
  state_->followTheme(brightnessOf(theme.choice) == ThemeBrightness::light);
  ReviewNavigationObserver::instance().registerPerformance(this);
  stage_->rebuild(detail::ResolvedStagePalette::resolve(state_->paperStage(), theme.choice));
  update();
}

void PerformanceScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), stage_->palette().background);
}

bool PerformanceScreen::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // The stage's keys win over the window's shortcuts while it has the
    // focus; the keys it passes on reach them as before.
    auto* key = static_cast<QKeyEvent*>(event);
    if (detail::decideStageKey(*key, state_->keyContext()) != detail::StageKeyAction::passOn) {
      event->accept();
      return true;
    }
  }
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::ParentChange) rebuild();
  return QWidget::event(event);
}

void PerformanceScreen::keyPressEvent(QKeyEvent* event) {
  if (state_->handleKey(*event)) {
    event->accept();
    return;
  }
  event->ignore();
}

void PerformanceScreen::keyReleaseEvent(QKeyEvent* event) { event->ignore(); }

void PerformanceScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  state_->acquireScreenAwake(ScreenAwakeScope::maybeOf(this));
  setFocus();
  rebuild();
}

QCoro::Task<> pushPerformanceScreen(QWidget* context, PerformanceScreenInputs inputs) {
  auto build = [inputs = std::move(inputs)]() -> QWidget* { return new PerformanceScreen(inputs); };
  QCoro::Task<> pushing = pushLibraryScreen(context, std::move(build));
  co_await std::move(pushing);
}

}  // namespace qv
