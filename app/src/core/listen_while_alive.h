#pragma once

#include "core/stream.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <type_traits>

namespace qv {

namespace detail {
// `callback` called only while `owner` lives; empty stays empty.
template <class... Args>
std::function<void(Args...)> whileAlive(const QPointer<QObject>& owner, std::function<void(Args...)> callback) {
  if (!callback) return {};
  return [owner, callback = std::move(callback)](Args... args) {
    if (owner) callback(args...);
  };
}
}  // namespace detail

// The way a view (or another QObject) listens to a stream or watched query:
// the subscription is held for `owner` and ends when `owner` is destroyed;
// no callback of `observer` runs after that, not even for an event that was
// already queued. An empty error handler logs errors, as listen does. `owner`
// must not be null. On the thread of `owner`, which is the one that listens.
template <class T>
void listenWhileAlive(QObject* owner, Stream<T> stream, Observer<T> observer) {
  const QPointer<QObject> alive(owner);
  auto subscription = std::make_shared<Subscription>();
  // Connected first: an observer may destroy the owner while listen runs.
  QObject::connect(owner, &QObject::destroyed, [subscription] { subscription->cancel(); });
  *subscription = stream.listen(Observer<T>{detail::whileAlive(alive, std::move(observer.onValue)),
                                            detail::whileAlive(alive, std::move(observer.onError)),
                                            detail::whileAlive(alive, std::move(observer.onDone))});
}

template <class T>
void listenWhileAlive(QObject* owner, Stream<T> stream, std::type_identity_t<std::function<void(const T&)>> onValue,
                      std::function<void(std::exception_ptr)> onError = {}, std::function<void()> onDone = {}) {
  listenWhileAlive(owner, std::move(stream), Observer<T>{std::move(onValue), std::move(onError), std::move(onDone)});
}

}  // namespace qv
