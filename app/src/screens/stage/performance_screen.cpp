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
  connect(state_.get(), &detail::PerformanceScreenState::changed, this, &PerformanceScreen::scheduleRebuild);
  state_->start();
  rebuild();
}

PerformanceScreen::~PerformanceScreen() {
  // Disposed in the state's order, then the views go while the state they
  // read still stands.
  state_->dispose();
  disconnect(state_.get(), nullptr, this, nullptr);
  delete stage_;
  stage_ = nullptr;
}

void PerformanceScreen::rebuild() {
  if (!state_ || !state_->isMounted() || !stage_) return;
  const AppTheme& theme = themeForPainting(this);
  state_->followTheme(brightnessOf(theme.choice) == ThemeBrightness::light);
  ReviewNavigationObserver::instance().registerPerformance(this);
  stage_->rebuild(detail::ResolvedStagePalette::resolve(state_->paperStage(), theme.choice));
  update();
}

void PerformanceScreen::scheduleRebuild() {
  // A song change moves several companions at once (the fit, the PDF, the
  // metronome); they are laid out together, before the next frame.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        rebuildPending_ = false;
        rebuild();
      },
      Qt::QueuedConnection);
}

void PerformanceScreen::paintEvent(QPaintEvent*) {
  if (!stage_) return;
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
