#pragma once

// Small objects attached to a host object as its direct children, so that
// they live exactly as long as it: the scopes of the views, the keyboard
// layer's action scopes and gates, tooltips. Each registers with its host,
// and a lookup reads only the host's attachments: searching the host's
// children instead would cost as much as the rows and views beside them.
//
// Thread: the UI thread (the registry is not locked).

#include <QObject>
#include <type_traits>
#include <vector>

namespace qv {

// A base of every attached type, beside its QObject base, which it follows
// in the list of bases: registers the object with the parent it was made
// with, until it is destroyed. An attachment keeps that host.
class AttachedMark {
 public:
  AttachedMark(const AttachedMark&) = delete;
  AttachedMark& operator=(const AttachedMark&) = delete;

 protected:
  // `self` is the attachment, already a child of its host.
  explicit AttachedMark(QObject* self);
  ~AttachedMark();

 private:
  QObject* self_;
  const QObject* host_;
};

namespace attached_detail {
// The attachments of `host`, oldest first; null when it has none.
const std::vector<QObject*>* of(const QObject* host);
}  // namespace attached_detail

// The object of type T attached to `host` (the oldest, when several are),
// or nullptr.
template <class T>
T* attachedTo(const QObject* host) {
  static_assert(std::is_base_of_v<AttachedMark, T>, "only attachments are found on their host");
  if (!host) return nullptr;
  const std::vector<QObject*>* attachments = attached_detail::of(host);
  if (!attachments) return nullptr;
  for (QObject* attachment : *attachments) {
    T* found = qobject_cast<T*>(attachment);
    if (found && attachment->parent() == host) return found;
  }
  return nullptr;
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
