#include "ui/foundation/navigator.h"

#include "ui/foundation/scope.h"

#include <QStackedLayout>

namespace qv {
namespace {

class LeaveCheck : public QObject {
  Q_OBJECT
 public:
  LeaveCheck(QWidget* page, std::function<bool()> check) : QObject(page), check(std::move(check)) {}
  std::function<bool()> check;
};

}  // namespace

Navigator::Navigator(QWidget* home, QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)) {
  setObjectName(QStringLiteral("Navigator"));
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(home);
  routes_.push_back(home);
}

// The observers go before the pages, so none is told of a page being deleted.
Navigator::~Navigator() { observers_.clear(); }

Navigator* Navigator::of(const QWidget* view) {
  for (const QObject* o = view; o; o = scopeParent(o)) {
    if (auto* navigator = qobject_cast<Navigator*>(const_cast<QObject*>(o))) return navigator;
  }
  return nullptr;
}

void Navigator::push(QWidget* page) {
  QWidget* previous = currentRoute();
  stack_->addWidget(page);
  routes_.push_back(page);
  stack_->setCurrentWidget(page);
  for (const auto& observer : observers_) observer->didPush(page, previous);
  Q_EMIT currentRouteChanged(page);
}

bool Navigator::pop() {
  if (!canPop()) return false;
  QWidget* leaving = currentRoute();
  if (const auto* check = attachedTo<LeaveCheck>(leaving); check && check->check && !check->check()) return false;
  routes_.pop_back();
  QWidget* next = currentRoute();
  stack_->setCurrentWidget(next);
  stack_->removeWidget(leaving);
  leaving->hide();
  for (const auto& observer : observers_) observer->didPop(leaving, next);
  leaving->deleteLater();
  Q_EMIT currentRouteChanged(next);
  return true;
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

void Navigator::afterExitTransition(const QObject*, std::function<void()> done) { done(); }

}  // namespace qv

#include "navigator.moc"
