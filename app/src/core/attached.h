#pragma once

#include <QObject>

namespace qv {

// Scopes of the keyboard layer are small objects attached to a widget as
// direct children, so that they live exactly as long as it.

// The object of type T attached to `host`, or nullptr.
template <class T>
T* attachedTo(const QObject* host) {
  return host ? host->findChild<T*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The object of type T attached to `from` or to its nearest ancestor that
// has one, or nullptr.
template <class T>
T* nearestAttached(const QObject* from) {
  for (const QObject* o = from; o; o = o->parent()) {
    if (T* found = attachedTo<T>(o)) return found;
  }
  return nullptr;
}

}  // namespace qv
