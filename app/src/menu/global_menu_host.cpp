#include "menu/global_menu_host.h"

#include "keyboard/focus_gate.h"
#include "menu/global_menu_controller.h"
#include "menu/global_menu_overlay.h"

#include <QApplication>

namespace qv {

GlobalMenuHost::GlobalMenuHost(GlobalMenuController& controller, QWidget* content, QWidget* parent,
                               OneShotTimers& timers)
    : QWidget(parent), controller_(controller), timers_(timers), content_(content) {
  setObjectName(QStringLiteral("global-menu-host"));
  content_->setParent(this);
  connect(&controller_, &GlobalMenuController::changed, this, &GlobalMenuHost::onControllerChanged);
  onControllerChanged();
}

GlobalMenuHost::~GlobalMenuHost() {
  // The controller outlives the host, and the content about to go may hold
  // the bound screen, whose going closes the menu: from here on no change of
  // it may reach this half-destroyed host.
  disconnect(&controller_, nullptr, this, nullptr);
  // The open menu goes before what it covers, closing its choice list.
  delete overlay_.data();
}

global_menu_detail::GlobalMenuOverlay* GlobalMenuHost::overlay() const { return overlay_.data(); }

void GlobalMenuHost::onControllerChanged() {
  if (controller_.isOpen()) {
    if (overlay_) return;
    returnFocus_ = QApplication::focusWidget();
    overlay_ = new global_menu_detail::GlobalMenuOverlay(controller_, controller_.buildItems(), timers_, this);
    overlay_->setGeometry(rect());
    overlay_->show();
    overlay_->raise();
    return;
  }
  if (!overlay_) return;
  // Gone on a later turn: the closing call may come from inside it.
  global_menu_detail::GlobalMenuOverlay* closing = overlay_.data();
  overlay_ = nullptr;
  closing->dismiss();
  // Hiding a focused widget lets Qt pass the focus on along the Tab order
  // by itself; the focus leaves the menu first and comes back only through
  // requestFocus, so a control that declines leaves it stranded.
  QWidget* focused = QApplication::focusWidget();
  if (focused && (focused == closing || closing->isAncestorOf(focused))) focused->clearFocus();
  QWidget* back = std::exchange(returnFocus_, nullptr).data();
  if (back && back->isVisible() && back->isEnabled()) requestFocus(back);
  closing->hide();
  closing->deleteLater();
}

QSize GlobalMenuHost::sizeHint() const { return content_->sizeHint(); }

QSize GlobalMenuHost::minimumSizeHint() const { return content_->minimumSizeHint(); }

void GlobalMenuHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  content_->setGeometry(rect());
  if (overlay_) overlay_->setGeometry(rect());
}

}  // namespace qv
