#pragma once

// Scopes publish a value to the widgets below the one they are attached to.
// A view finds the nearest scope of a kind with scopeOf<T>(); the walk goes
// up the parent chain, and a widget in a window's overlay layer continues at
// the content widget it belongs to (its scope owner), so a tooltip or message
// bar reads the same scopes as the view that opened it.
//
// A view that depends on a scope's value calls dependOn() with the value's
// change signal. It is then updated, and receives a ScopeChangeEvent, when
// the value changes and when its scope chain changes (it or an ancestor was
// re-parented or given a new scope owner); at that point its dependencies
// are dropped, and the next lookup finds the scopes of the new place.
//
// Thread: the UI thread.

#include "core/attached.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>
#include <type_traits>
#include <vector>

namespace qv {

// Base of the scopes: an object attached to `host` as a direct child, living
// as long as it.
class Scope : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  explicit Scope(QWidget* host);
  QWidget* host() const;
};

// Makes the lookups from `entry` (an overlay widget) continue at `owner`
// instead of at entry's parent; null returns to the parent chain. Views below
// `entry` that depend on scopes hear of the change.
void setScopeOwner(QWidget* entry, QWidget* owner);

// The owner set with setScopeOwner, or null.
QWidget* scopeOwner(const QObject* entry);

// The next object the lookups visit after `o`: its scope owner, else its
// parent.
QObject* scopeParent(const QObject* o);

namespace scope_detail {
// The owner `attachment` names when it is the link setScopeOwner made, or
// null.
QWidget* ownerNamedBy(const QObject* attachment);
}  // namespace scope_detail

// The nearest scope of type T at or above `from`, or null. One look at each
// object's attachments finds both the scope and where the walk goes next.
template <class T>
T* scopeOf(const QObject* from) {
  static_assert(std::is_base_of_v<AttachedMark, T>, "scopes are attachments");
  for (const QObject* o = from; o;) {
    const QObject* next = o->parent();
    if (const std::vector<QObject*>* attachments = attached_detail::of(o)) {
      for (QObject* attachment : *attachments) {
        if (attachment->parent() != o) continue;
        if (T* found = qobject_cast<T*>(attachment)) return found;
        if (QWidget* owner = scope_detail::ownerNamedBy(attachment)) next = owner;
      }
    }
    o = next;
  }
  return nullptr;
}

// Sent to a dependent view when a value it depends on changed or its scope
// chain changed: the view re-reads its scoped values.
class ScopeChangeEvent : public QEvent {
 public:
  ScopeChangeEvent() : QEvent(type()) {}
  static QEvent::Type type();
};

namespace scope_detail {
bool startDepending(QWidget* view, const QObject* notifier);
void keepDependency(QWidget* view, const QObject* notifier, QMetaObject::Connection connection);
void notifyDependent(QWidget* view);
}  // namespace scope_detail

// Registers `view` as dependent on `notifier`'s change `signal`: at each
// emission the view is updated and receives a ScopeChangeEvent. Registering
// the same notifier again does nothing.
template <class N, class Signal>
void dependOn(QWidget* view, const N* notifier, Signal signal) {
  if (!view || !notifier || !scope_detail::startDepending(view, notifier)) return;
  scope_detail::keepDependency(
      view, notifier, QObject::connect(notifier, signal, view, [view] { scope_detail::notifyDependent(view); }));
}

// Calls `fn` whenever the scope chain of `view` changes (after its
// dependencies were dropped), for as long as `view` lives. For views that
// keep something built from a scoped value outside of paintEvent.
void onScopeChainChange(QWidget* view, std::function<void()> fn);

// Makes `view` receive a ScopeChangeEvent when its scope chain changes,
// though it depends on no value yet: a view that found no scope hears when
// it is placed under one.
void followScopeChain(QWidget* view);

}  // namespace qv
