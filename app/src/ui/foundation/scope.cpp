#include "ui/foundation/scope.h"

#include <QCoreApplication>
#include <QPointer>
#include <utility>
#include <vector>

namespace qv {
namespace {

// Sent to an overlay entry whose scope owner changed; the trackers watching
// it treat it like a re-parenting.
QEvent::Type ownerChangeType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// The scope owner of the widget it is attached to.
class ScopeOwnerLink : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  QPointer<QWidget> owner;
};

// A dependent view's registrations: the notifiers it listens to and the
// objects of its scope chain it watches for re-parenting. Attached to the
// view.
class ScopeTracker : public QObject {
  Q_OBJECT
 public:
  explicit ScopeTracker(QWidget* view) : QObject(view), view_(view) { watchChain(); }

  static ScopeTracker& of(QWidget* view) {
    if (ScopeTracker* found = attachedTo<ScopeTracker>(view)) return *found;
    return *new ScopeTracker(view);
  }

  bool tracks(const QObject* notifier) const {
    for (const auto& d : dependencies_) {
      if (d.first.data() == notifier) return true;
    }
    return false;
  }
  void add(const QObject* notifier, QMetaObject::Connection connection) {
    dependencies_.emplace_back(notifier, std::move(connection));
  }
  void addChainListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ParentChange || event->type() == ownerChangeType()) chainChanged();
    return QObject::eventFilter(watched, event);
  }

 private:
  void watchChain() {
    for (QObject* o = view_; o; o = scopeParent(o)) {
      o->installEventFilter(this);
      watched_.emplace_back(o);
    }
  }

  void chainChanged() {
    for (const QPointer<QObject>& o : watched_) {
      if (o) o->removeEventFilter(this);
    }
    watched_.clear();
    for (const auto& d : dependencies_) QObject::disconnect(d.second);
    dependencies_.clear();
    watchChain();
    // Copied: a listener may add another.
    const auto listeners = listeners_;
    for (const auto& fn : listeners) fn();
    scope_detail::notifyDependent(view_);
  }

  QWidget* view_;
  std::vector<QPointer<QObject>> watched_;
  // Weak: a destroyed notifier's connection is gone, and its address may be
  // reused by a new one.
  std::vector<std::pair<QPointer<const QObject>, QMetaObject::Connection>> dependencies_;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace

Scope::Scope(QWidget* host) : QObject(host) {}

QWidget* Scope::host() const { return static_cast<QWidget*>(parent()); }

void setScopeOwner(QWidget* entry, QWidget* owner) {
  ScopeOwnerLink* link = attachedTo<ScopeOwnerLink>(entry);
  if (!link) link = new ScopeOwnerLink(entry);
  if (link->owner == owner) return;
  link->owner = owner;
  QEvent changed(ownerChangeType());
  QCoreApplication::sendEvent(entry, &changed);
}

QWidget* scopeOwner(const QObject* entry) {
  const ScopeOwnerLink* link = attachedTo<ScopeOwnerLink>(entry);
  return link ? link->owner.data() : nullptr;
}

QObject* scopeParent(const QObject* o) {
  if (QWidget* owner = scopeOwner(o)) return owner;
  return o->parent();
}

QEvent::Type ScopeChangeEvent::type() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void onScopeChainChange(QWidget* view, std::function<void()> fn) {
  ScopeTracker::of(view).addChainListener(std::move(fn));
}

namespace scope_detail {

bool startDepending(QWidget* view, const QObject* notifier) { return !ScopeTracker::of(view).tracks(notifier); }

void keepDependency(QWidget* view, const QObject* notifier, QMetaObject::Connection connection) {
  ScopeTracker::of(view).add(notifier, std::move(connection));
}

void notifyDependent(QWidget* view) {
  view->update();
  ScopeChangeEvent event;
  QCoreApplication::sendEvent(view, &event);
}

}  // namespace scope_detail
}  // namespace qv

#include "scope.moc"
