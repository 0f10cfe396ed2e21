#include "ui/chrome/app_top_bar.h"

#include "ui/chrome/top_nav_buttons.h"
#include "ui/chrome/window_controls.h"
#include "ui/chrome/window_drag_area.h"
#include "ui/foundation/navigator.h"

#include <QHBoxLayout>
#include <algorithm>

namespace qv {
namespace {

constexpr int kDefaultTitleSpacing = 16;

// The page of `navigator` that holds `view`, or null.
const QWidget* pageOf(const QWidget* view, const Navigator* navigator) {
  for (const QWidget* w = view; w; w = w->parentWidget()) {
    if (w->parentWidget() == navigator) return w;
  }
  return nullptr;
}

}  // namespace

AppTopBar::AppTopBar(Options options, QWidget* parent)
    : QWidget(parent), area_(new WindowDragArea(this)), givenBack_(options.backButton), primary_(options.primary) {
  setFixedHeight(kHeight);
  auto* fill = new QHBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(area_);
  auto* row = new QHBoxLayout(area_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (givenBack_) {
    row->addWidget(givenBack_);
  } else {
    defaultBack_ = new TopNavBackButton();
    defaultBack_->hide();
    row->addWidget(defaultBack_);
  }
  row->addSpacing(options.titleSpacing.value_or(kDefaultTitleSpacing));
  if (options.title) row->addWidget(options.title);
  row->addStretch(1);
  for (QWidget* action : options.actions) row->addWidget(action);
  row->addWidget(new WindowControls);
}

bool AppTopBar::pageCanPop(const QWidget* view) {
  const Navigator* navigator = Navigator::of(view);
  if (!navigator || !navigator->canPop()) return false;
  const QWidget* page = pageOf(view, navigator);
  return page && navigator->isCurrent(page);
}

int AppTopBar::titleWidthFor(const QWidget* context, int available) {
  const int leading = pageCanPop(context) ? kLeadingWidth : 0;
  return std::max(0, available - leading - kWindowControlsWidth - kActionsRoom);
}

QWidget* AppTopBar::leading() const {
  if (givenBack_) return givenBack_;
  return defaultBack_ && !defaultBack_->isHidden() ? defaultBack_ : nullptr;
}

void AppTopBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!followsNavigator_) {
    if (Navigator* navigator = Navigator::of(this)) {
      followsNavigator_ = true;
      connect(navigator, &Navigator::currentRouteChanged, this, &AppTopBar::refreshLeading);
    }
  }
  refreshLeading();
}

void AppTopBar::refreshLeading() {
  if (defaultBack_) defaultBack_->setVisible(pageCanPop(this));
}

}  // namespace qv
