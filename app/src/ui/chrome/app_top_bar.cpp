/*
 * Lays out a screen's top bar inside a window-drag area and keeps its default back button in step
 * with the navigator. The bar can find its navigator only once it stands in a page, so it connects
 * on being shown; from then on each route change runs refreshLeading(), which asks pageCanPop().
 * titleWidthFor() asks the same question, so the width it gives matches the button's presence.
 * TopBarTitle measures and paints with the same theme font, and so elides only when the layout
 * gives it too little room.
 */
#include "ui/chrome/app_top_bar.h"

#include "ui/chrome/top_nav_buttons.h"
#include "ui/chrome/window_controls.h"
#include "ui/chrome/window_drag_area.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace qv {
namespace {

constexpr int kDefaultTitleSpacing = 16;

// The page of `navigator` that holds `view`, or null.
const QWidget* pageOf(const QWidget* view, const Navigator* navigator) {
  // The view may itself be the page. A null navigator would match the topmost widget, so
  // pageCanPop() rules that out before calling.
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
    // Hidden until showEvent() can ask the navigator, so a first page never flashes a back button.
    // A hidden widget takes no room in the row.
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
  // Its own page, not the navigator's top: a dialog over the page leaves
  // the bar as it was behind the scrim.
  const QWidget* page = pageOf(view, navigator);
  return page && navigator->canLeave(page);
}

int AppTopBar::titleWidthFor(const QWidget* context, int available) {
  const int leading = pageCanPop(context) ? kLeadingWidth : 0;
  // With 800 available on a page that can be popped, this is 800 - 56 - 176 = 568 less the window
  // controls.
  return std::max(0, available - leading - kWindowControlsWidth - kActionsRoom);
}

QWidget* AppTopBar::leading() const {
  if (givenBack_) return givenBack_;
  // isHidden() tells whether the button itself was hidden, so the answer holds even while the bar
  // or its window is not on screen.
  return defaultBack_ && !defaultBack_->isHidden() ? defaultBack_ : nullptr;
}

void AppTopBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Connects once. With no navigator found the flag stays false, and the next show tries again.
  if (!followsNavigator_) {
    if (Navigator* navigator = Navigator::of(this)) {
      followsNavigator_ = true;
      connect(navigator, &Navigator::currentRouteChanged, this, &AppTopBar::refreshLeading);
    }
  }
  refreshLeading();
}

void AppTopBar::refreshLeading() {
  // A back button given by the screen is left alone here, whatever the navigator says.
  if (defaultBack_) defaultBack_->setVisible(pageCanPop(this));
}

void AppTopBar::paintEvent(QPaintEvent*) {
  const TopBarLook& look = themeForPainting(this).looks.topBar;
  QPainter p(this);
  p.fillRect(rect(), look.background);
  if (look.bottomLine) p.fillRect(QRect(0, height() - 1, width(), 1), *look.bottomLine);
}

TopBarTitle::TopBarTitle(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont TopBarTitle::titleFont() const {
  return themeForPainting(const_cast<TopBarTitle*>(this)).looks.topBar.title.font(font());
}

// Rounded up: a width cut to the whole pixel below would elide the last
// letter of a title that fits.
QSize TopBarTitle::sizeHint() const {
  const QFontMetricsF metrics(titleFont());
  return {qCeil(metrics.horizontalAdvance(text_)), qCeil(metrics.height())};
}

// The zero width lets the layout squeeze the title below its text, which paintEvent() then elides.
QSize TopBarTitle::minimumSizeHint() const { return {0, qCeil(QFontMetricsF(titleFont()).height())}; }

void TopBarTitle::paintEvent(QPaintEvent*) {
  const TextStyle& style = themeForPainting(this).looks.topBar.title;
  QPainter p(this);
  const QFont titleFont = style.font(font());
  p.setFont(titleFont);
  p.setPen(style.color);
  const QString shown = QFontMetricsF(titleFont).elidedText(text_, Qt::ElideRight, width());
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

bool TopBarTitle::event(QEvent* event) {
  // Another theme or font measures anew.
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::FontChange) updateGeometry();
  return QWidget::event(event);
}

}  // namespace qv
