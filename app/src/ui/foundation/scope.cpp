#include "ui/foundation/scope.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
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
class ScopeOwnerLink : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  explicit ScopeOwnerLink(QObject* entry) : QObject(entry), AttachedMark(this) {}
  QPointer<QWidget> owner;
};

// Attached to every object of a dependent view's scope chain, and to the
// view itself. Watching: the one event filter on its host, which tells
// every dependent view whose chain passes there that its chain changed (a
// viewport's rows share their ancestors' nodes, so an event reaches one
// filter however many rows depend). Depending, when its host is a view that
// depends on scopes: the notifiers it listens to and its chain.
class ScopeNode : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  explicit ScopeNode(QObject* host) : QObject(host), AttachedMark(this) { host->installEventFilter(this); }

  static ScopeNode& of(QObject* host) {
    if (ScopeNode* found = attachedTo<ScopeNode>(host)) return *found;
    return *new ScopeNode(host);
  }
  // The node of a dependent view, watching its chain.
  static ScopeNode& dependent(QWidget* view) {
    ScopeNode& node = of(view);
    if (!node.depending_) {
      node.depending_ = true;
      node.watchChain({});
    }
    return node;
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
    if (watched == parent() && (event->type() == QEvent::ParentChange || event->type() == ownerChangeType()))
      tellDependents();
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* view() const { return static_cast<QWidget*>(parent()); }

  bool watches(const QObject* o) const {
    return std::any_of(chain_.begin(), chain_.end(), [o](const QPointer<QObject>& c) { return c.data() == o; });
  }

  // Registers with the nodes of the chain's objects that `before` did not
  // hold: where it already was, it is registered still.
  void watchChain(const std::vector<QPointer<QObject>>& before) {
    chain_.clear();
    for (QObject* o = view(); o; o = scopeParent(o)) {
      chain_.emplace_back(o);
      const bool known =
          std::any_of(before.begin(), before.end(), [o](const QPointer<QObject>& c) { return c.data() == o; });
      if (!known) of(o).listen(this);
    }
  }

  void listen(ScopeNode* dependent) {
    // Views that died or moved away leave their entries behind; they go
    // when the list would grow, which keeps adding cheap.
    if (dependents_.size() == dependents_.capacity()) {
      const QObject* host = parent();
      std::erase_if(dependents_, [host](const QPointer<ScopeNode>& d) { return !d || !d->watches(host); });
    }
    dependents_.emplace_back(dependent);
  }

  void tellDependents() {
    const QObject* host = parent();
    // Copied: a dependent registers anew while it follows its new chain.
    const auto dependents = dependents_;
    std::vector<ScopeNode*> told;
    for (const QPointer<ScopeNode>& d : dependents) {
      if (!d || !d->watches(host) || std::find(told.begin(), told.end(), d.data()) != told.end()) continue;
      told.push_back(d.data());
      d->chainChanged();
    }
  }

  void chainChanged() {
    for (const auto& d : dependencies_) QObject::disconnect(d.second);
    dependencies_.clear();
    const std::vector<QPointer<QObject>> before = std::move(chain_);
    watchChain(before);
    // Copied: a listener may add another.
    const auto listeners = listeners_;
    for (const auto& fn : listeners) fn();
    scope_detail::notifyDependent(view());
  }

  // The dependent views whose chain passes through this node's host.
  std::vector<QPointer<ScopeNode>> dependents_;
  bool depending_ = false;
  std::vector<QPointer<QObject>> chain_;
  // Weak: a destroyed notifier's connection is gone, and its address may be
  // reused by a new one.
  std::vector<std::pair<QPointer<const QObject>, QMetaObject::Connection>> dependencies_;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace

Scope::Scope(QWidget* host) : QObject(host), AttachedMark(this) {}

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
  ScopeNode::dependent(view).addChainListener(std::move(fn));
}

void followScopeChain(QWidget* view) { ScopeNode::dependent(view); }

namespace scope_detail {

QWidget* ownerNamedBy(const QObject* attachment) {
  const auto* link = qobject_cast<const ScopeOwnerLink*>(attachment);
  return link ? link->owner.data() : nullptr;
}

bool startDepending(QWidget* view, const QObject* notifier) { return !ScopeNode::dependent(view).tracks(notifier); }

void keepDependency(QWidget* view, const QObject* notifier, QMetaObject::Connection connection) {
  ScopeNode::dependent(view).add(notifier, std::move(connection));
}

void notifyDependent(QWidget* view) {
  view->update();
  ScopeChangeEvent event;
  QCoreApplication::sendEvent(view, &event);
}

}  // namespace scope_detail
}  // namespace qv

#include "scope.moc"
