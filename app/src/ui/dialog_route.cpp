#include "ui/dialog_route.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <vector>

namespace qv {

namespace {

constexpr qreal kBarrierOpacity = 0.54;
constexpr char kBarrierProperty[] = "qvDialogBarrier";

bool takesTabFocus(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible(); }

}  // namespace

void markDialogBarrierArea(QWidget* widget) { widget->setProperty(kBarrierProperty, true); }

DialogRoute::DialogRoute(DialogRouteOptions options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("DialogRoute"));
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
}

DialogRoute::~DialogRoute() {
  // The navigator or the window went first: the opener gets none.
  if (state_ != DialogRouteState::closed && onDismissed_) onDismissed_();
}

void DialogRoute::open(Navigator* navigator, QWidget* dialog) {
  navigator_ = navigator;
  focusBefore_ = QApplication::focusWidget();
  Navigator::setLeaveCheck(this, options_.popGuard);
  connect(navigator, &Navigator::routeRemoved, this, [this](QWidget* route) {
    if (route == this) finish();
  });
  state_ = DialogRouteState::open;
  navigator->pushDialog(this);
  // Parented only now, so the dialog builds inside the window's scopes.
  dialog_ = dialog;
  dialog_->setParent(this);
  placeDialog();
  dialog_->show();
  QWidget* focus = QApplication::focusWidget();
  if (dialog_ && !(focus && isAncestorOf(focus))) {
    // A child the content focused while hidden keeps its claim; else the
    // surface takes it, so the dialog's keys work at once.
    QWidget* claimed = dialog_->focusWidget();
    (claimed ? claimed : dialog_.data())->setFocus(Qt::OtherFocusReason);
  }
}

bool DialogRoute::close(const std::function<void()>& deliver) {
  if (state_ != DialogRouteState::open) return false;
  state_ = DialogRouteState::closing;
  onDismissed_ = {};
  deliver();
  if (!navigator_ || !navigator_->removeRoute(this)) finish();
  return true;
}

void DialogRoute::finish() {
  if (state_ == DialogRouteState::closed) return;
  state_ = DialogRouteState::closed;
  if (onDismissed_) {
    auto dismissed = std::move(onDismissed_);
    onDismissed_ = {};
    dismissed();
  }
  if (focusBefore_) focusBefore_->setFocus(Qt::OtherFocusReason);
}

void DialogRoute::addPopGuard(std::function<bool()> guard) {
  if (!guard) return;
  if (!options_.popGuard) {
    options_.popGuard = std::move(guard);
  } else {
    options_.popGuard = [first = std::move(options_.popGuard), second = std::move(guard)] {
      return first() && second();
    };
  }
  Navigator::setLeaveCheck(this, options_.popGuard);
}

bool DialogRoute::requestPop() {
  if (state_ != DialogRouteState::open || !navigator_ || !navigator_->isCurrent(this)) return false;
  return navigator_->pop();
}

void DialogRoute::closeEvent(QCloseEvent* event) {
  event->ignore();
  requestPop();
}

void DialogRoute::placeDialog() {
  if (dialog_) dialog_->setGeometry(rect());
}

void DialogRoute::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeDialog();
}

void DialogRoute::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor barrier(Qt::black);
  barrier.setAlphaF(kBarrierOpacity);
  painter.fillRect(rect(), barrier);
}

void DialogRoute::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DialogRoute::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // A release that bubbled up from the dialog's surface is no barrier
  // click; one on the bare route or a transparent layer of the dialog is.
  QWidget* at = childAt(event->position().toPoint());
  const bool onBarrier = at == nullptr || at->property(kBarrierProperty).toBool();
  if (!onBarrier || !options_.barrierDismissible) return;
  requestPop();
}

void DialogRoute::wheelEvent(QWheelEvent* event) { event->accept(); }

bool DialogRoute::focusNextPrevChild(bool next) {
  // Tab cycles inside the dialog: the focus chain restricted to the route.
  std::vector<QWidget*> chain;
  for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
    if (isAncestorOf(w) && takesTabFocus(w)) chain.push_back(w);
  }
  if (chain.empty()) return true;
  QWidget* focus = QApplication::focusWidget();
  auto at = std::find(chain.begin(), chain.end(), focus);
  QWidget* target = nullptr;
  if (at == chain.end()) {
    target = next ? chain.front() : chain.back();
  } else if (next) {
    target = (at + 1 == chain.end()) ? chain.front() : *(at + 1);
  } else {
    target = (at == chain.begin()) ? chain.back() : *(at - 1);
  }
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

}  // namespace qv
