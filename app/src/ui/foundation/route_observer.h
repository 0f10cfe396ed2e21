#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

namespace qv {

class Navigator;
class NavigatorObserver;

// What a view subscribed to its page route hears. Each call is about the
// subscriber's own route. UI thread only.
class RouteAware {
 public:
  virtual ~RouteAware() = default;
  // Its route was pushed.
  virtual void didPush() {}
  // A page was pushed above its route.
  virtual void didPushNext() {}
  // Its route was popped.
  virtual void didPop() {}
  // The page above its route was popped, so it is the current route again.
  virtual void didPopNext() {}
};

// Tells subscribed views of the pushes and pops of page routes; dialog
// routes pushed or popped tell nobody. The process has one (routeObserver());
// each navigator it hears comes through a link (link()), which the root
// lists first among the navigator's observers.
//
// Thread: the UI thread.
class RouteObserver {
 public:
  // Subscribes `subscriber` for `route` (a page of some navigator),
  // replacing an earlier subscription of it. The subscriber must
  // unsubscribe before it is destroyed.
  void subscribe(RouteAware* subscriber, const QWidget* route);
  // Nothing when `subscriber` is not subscribed.
  void unsubscribe(RouteAware* subscriber);
  bool isSubscribed(const RouteAware* subscriber) const;

  // An observer for `navigator` that hands its page pushes and pops to
  // this one; the navigator owns it. `navigator` and this observer must
  // outlive it.
  std::unique_ptr<NavigatorObserver> link(Navigator& navigator);

  // A push or pop of `route` over or back to `other`; only pages notify.
  void pagePushed(const QWidget* route, const QWidget* previous);
  void pagePopped(const QWidget* route, const QWidget* next);

  // Forgets every subscription (tests).
  void resetForTesting() { subscriptions_.clear(); }

 private:
  struct Subscription {
    RouteAware* subscriber;
    QPointer<const QWidget> route;
  };
  // The subscribers of `route` now, for a notification that may change the
  // list while it runs.
  std::vector<RouteAware*> subscribersOf(const QWidget* route) const;

  std::vector<Subscription> subscriptions_;
};

// The process's one route observer; emptied after every test.
RouteObserver& routeObserver();

// The route around `widget`: its nearest ancestor (through overlay owners)
// that is a route of the navigator above it; null outside every route.
QWidget* enclosingRoute(const QWidget* widget);

// The part of a view's state that subscribes it to `routeObserver()` for
// its enclosing page route. UI thread only.
class RouteAwareSubscriber : public RouteAware {
 public:
  ~RouteAwareSubscriber() override;

 protected:
  // Run at every dependency change of `self`: subscribes once, when not yet
  // subscribed and the enclosing route is a page route. Views in dialogs
  // never subscribe.
  void subscribeToRoute(const QWidget* self);
  bool routeSubscribed() const { return routeSubscribed_; }

 private:
  bool routeSubscribed_ = false;
};

}  // namespace qv
