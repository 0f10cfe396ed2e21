/*
 * Keeps one vector of routes, bottom to top, in which pages and dialogs mix; its last element is
 * the current route. Pages are also in the stacked layout, which shows one of them, while dialogs
 * are plain children sized and raised by hand. Each push or removal updates the vector first, then
 * the widgets, and then tells observers and signal receivers, who therefore see the new stack.
 */
#include "ui/foundation/navigator.h"

#include "core/attached.h"
#include "ui/foundation/scope.h"

#include <QResizeEvent>
#include <QStackedLayout>
#include <algorithm>

namespace qv {
namespace {

// Holds a page's leave check as an object attached to that page, so it is deleted with the page
// and the navigator needs no table of checks.
class LeaveCheck : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  LeaveCheck(QWidget* page, std::function<bool()> check) : QObject(page), AttachedMark(this), check(std::move(check)) {}
  std::function<bool()> check;
};

}  // namespace

Navigator::Navigator(QWidget* home, QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)) {
  setObjectName(QStringLiteral("Navigator"));
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(home);
  routes_.push_back({home, false});
}

// The observers go before the pages, so none is told of a page being deleted.
Navigator::~Navigator() { observers_.clear(); }

Navigator* Navigator::of(const QWidget* view) {
  // Climbs by scopeParent rather than parentWidget, so a view inside an overlay entry continues at
  // the entry's owner. The search starts at the view itself: a navigator passed in is its own
  // answer.
  for (const QObject* o = view; o; o = scopeParent(o)) {
    if (auto* navigator = qobject_cast<Navigator*>(const_cast<QObject*>(o))) return navigator;
  }
  return nullptr;
}

void Navigator::push(QWidget* page) {
  QWidget* previous = currentRoute();
  stack_->addWidget(page);
  routes_.push_back({page, false});
  stack_->setCurrentWidget(page);
  // A page pushed from a dialog stacks over it in the layout, so the dialog
  // routes, still above it in the stack, keep covering it only while shown.
  for (const Route& r : routes_) {
    if (r.dialog) r.widget->raise();
  }
  for (const auto& observer : observers_) observer->didPush(page, previous);
  Q_EMIT currentRouteChanged(page);
}

void Navigator::pushDialog(QWidget* route) {
  QWidget* previous = currentRoute();
  route->setParent(this);
  route->setGeometry(rect());
  routes_.push_back({route, true});
  route->raise();
  route->show();
  for (const auto& observer : observers_) observer->didPush(route, previous);
  Q_EMIT currentRouteChanged(route);
}

bool Navigator::pop() {
  if (!canPop()) return false;
  QWidget* leaving = currentRoute();
  // A route with no check, or with an empty function as its check, leaves freely.
  if (const auto* check = attachedTo<LeaveCheck>(leaving); check && check->check && !check->check()) return false;
  return removeRoute(leaving);
}

bool Navigator::removeRoute(QWidget* route) {
  // The search starts after the first page, so that page is never found and the vector never
  // becomes empty, which currentRoute relies on.
  auto it = std::find_if(routes_.begin() + 1, routes_.end(), [route](const Route& r) { return r.widget == route; });
  if (it == routes_.end()) return false;
  // Read before the erase, which invalidates the iterator.
  const bool wasCurrent = it + 1 == routes_.end();
  const bool dialog = it->dialog;
  routes_.erase(it);
  QWidget* next = currentRoute();
  if (!dialog) {
    // The page below the top dialogs becomes the layout's page.
    auto page = std::find_if(routes_.rbegin(), routes_.rend(), [](const Route& r) { return !r.dialog; });
    // With home, page A and dialog D on the stack, removing A shows home under D. D stays current,
    // so observers hear no didPop and currentRouteChanged is not emitted, but routeRemoved is. The
    // search always finds a page because the first route is one.
    stack_->setCurrentWidget(page->widget);
    stack_->removeWidget(route);
  }
  route->hide();
  if (wasCurrent) {
    for (const auto& observer : observers_) observer->didPop(route, next);
  }
  Q_EMIT routeRemoved(route);
  // Deletion waits for the event loop, since the removal may have been started by a handler of the
  // route itself.
  route->deleteLater();
  if (wasCurrent) Q_EMIT currentRouteChanged(next);
  return true;
}

bool Navigator::isDialogRoute(const QWidget* route) const {
  return std::any_of(routes_.begin(), routes_.end(), [route](const Route& r) { return r.widget == route && r.dialog; });
}

void Navigator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Dialogs are outside the layout, so nothing else keeps them covering the navigator when its
  // size changes.
  for (const Route& r : routes_) {
    if (r.dialog) r.widget->setGeometry(rect());
  }
}

void Navigator::addObserver(std::unique_ptr<NavigatorObserver> observer) { observers_.push_back(std::move(observer)); }

void Navigator::setLeaveCheck(QWidget* page, std::function<bool()> check) {
  if (auto* existing = attachedTo<LeaveCheck>(page)) {
    existing->check = std::move(check);
  } else {
    new LeaveCheck(page, std::move(check));
  }
}

bool Navigator::isCurrent(const QObject* route) const { return route == currentRoute(); }

bool Navigator::canLeave(const QObject* route) const { return route != routes_.front().widget && isRoute(route); }

bool Navigator::isRoute(const QObject* o) const {
  return std::any_of(routes_.begin(), routes_.end(), [o](const Route& r) { return r.widget == o; });
}

bool isRouteCurrent(const QWidget* widget) {
  const Navigator* navigator = Navigator::of(widget);
  if (!navigator) return true;
  // Stops at the first route met on the way up: for a button in page A with dialog D on top, that
  // is A, which is not current, so the answer is false.
  for (const QObject* o = widget; o && o != navigator; o = scopeParent(o)) {
    if (navigator->isRoute(o)) return navigator->isCurrent(o);
  }
  return true;
}

void Navigator::afterExitTransition(const QObject*, std::function<void()> done) { done(); }

}  // namespace qv

#include "navigator.moc"
