/*
 * Relays a navigator's page pushes and pops to the views subscribed to the affected routes. A link
 * object hears the navigator, filters out dialogs and hands page changes to the process-wide
 * observer, which looks up subscribers by route and calls them one at a time. A view enters
 * through subscribeToRoute, which finds its enclosing route by walking scope parents, and leaves
 * in its destructor.
 */
#include "ui/foundation/route_observer.h"

#include "core/process_state.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/scope.h"

#include <algorithm>

namespace qv {
namespace {

// Remembers which pushed routes were dialogs: once popped, a route is no
// longer on the stack to be asked.
class RouteObserverLink final : public NavigatorObserver {
 public:
  RouteObserverLink(RouteObserver& observer, Navigator& navigator) : observer_(observer), navigator_(navigator) {}

  void didPush(QWidget* route, QWidget* previous) override {
    if (navigator_.isDialogRoute(route)) {
      dialogs_.emplace_back(route);
      return;
    }
    observer_.pagePushed(route, previous);
  }

  void didPop(QWidget* route, QWidget* next) override {
    // Dialogs destroyed without a pop reaching this link leave null pointers behind; they are
    // dropped here so the list does not keep them.
    std::erase_if(dialogs_, [](const QPointer<QWidget>& d) { return d.isNull(); });
    const auto dialog = std::find(dialogs_.begin(), dialogs_.end(), route);
    if (dialog != dialogs_.end()) {
      dialogs_.erase(dialog);
      return;
    }
    observer_.pagePopped(route, next);
  }

 private:
  RouteObserver& observer_;
  Navigator& navigator_;
  std::vector<QPointer<QWidget>> dialogs_;
};

const ProcessStateReset kResetRouteObserver([] { routeObserver().resetForTesting(); });

}  // namespace

void RouteObserver::subscribe(RouteAware* subscriber, const QWidget* route) {
  unsubscribe(subscriber);
  subscriptions_.push_back({subscriber, route});
}

void RouteObserver::unsubscribe(RouteAware* subscriber) {
  std::erase_if(subscriptions_, [subscriber](const Subscription& s) { return s.subscriber == subscriber; });
}

bool RouteObserver::isSubscribed(const RouteAware* subscriber) const {
  return std::any_of(subscriptions_.begin(), subscriptions_.end(),
                     [subscriber](const Subscription& s) { return s.subscriber == subscriber; });
}

std::unique_ptr<NavigatorObserver> RouteObserver::link(Navigator& navigator) {
  return std::make_unique<RouteObserverLink>(*this, navigator);
}

std::vector<RouteAware*> RouteObserver::subscribersOf(const QWidget* route) const {
  std::vector<RouteAware*> out;
  for (const Subscription& s : subscriptions_) {
    // A destroyed route's pointer reads as null, so without the `route` test a null `previous` or
    // `next` would match its leftover subscriptions.
    if (route && s.route == route) out.push_back(s.subscriber);
  }
  return out;
}

void RouteObserver::pagePushed(const QWidget* route, const QWidget* previous) {
  for (RouteAware* s : subscribersOf(previous)) {
    // Rechecked before each call, since an earlier callback may have unsubscribed or destroyed
    // this subscriber while the copied list still holds its pointer.
    if (isSubscribed(s)) s->didPushNext();
  }
  for (RouteAware* s : subscribersOf(route)) {
    if (isSubscribed(s)) s->didPush();
  }
}

void RouteObserver::pagePopped(const QWidget* route, const QWidget* next) {
  for (RouteAware* s : subscribersOf(route)) {
    if (isSubscribed(s)) s->didPop();
  }
  for (RouteAware* s : subscribersOf(next)) {
    if (isSubscribed(s)) s->didPopNext();
  }
}

RouteObserver& routeObserver() {
  // Lives as long as the process.
  static auto* one = new RouteObserver;
  return *one;
}

QWidget* enclosingRoute(const QWidget* widget) {
  const Navigator* navigator = Navigator::of(widget);
  if (!navigator) return nullptr;
  // Starts at `widget` itself, so a route widget is its own answer, and stops at the navigator.
  for (const QObject* o = widget; o && o != navigator; o = scopeParent(o)) {
    if (navigator->isRoute(o)) return static_cast<QWidget*>(const_cast<QObject*>(o));
  }
  return nullptr;
}

RouteAwareSubscriber::~RouteAwareSubscriber() {
  if (routeSubscribed_) routeObserver().unsubscribe(this);
}

void RouteAwareSubscriber::subscribeToRoute(const QWidget* self) {
  if (routeSubscribed_) return;
  const QWidget* route = enclosingRoute(self);
  const Navigator* navigator = Navigator::of(self);
  // Leaves the flag unset, so a later call tries again once the view sits in a page route.
  if (!route || !navigator || navigator->isDialogRoute(route)) return;
  routeSubscribed_ = true;
  routeObserver().subscribe(this, route);
}

}  // namespace qv
