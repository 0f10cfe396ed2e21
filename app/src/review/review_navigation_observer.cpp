/*
 * Turns push and pop notifications into at most one review request per return. didPop arms
 * returning_ when a registered performance route leaves and, once a registered destination is
 * uncovered, hands over to requestAfterTransition, which starts the prompt's request detached.
 * navigations_ ties a request to its moment, as a later push or pop outdates it. Routes must be
 * registered before the pop that concerns them.
 */
#include "review/review_navigation_observer.h"

#include "core/background_task.h"
#include "core/process_state.h"
#include "review/review_prompt.h"

#include <algorithm>

namespace qv {

namespace {

const ProcessStateReset kReviewNavigationObserverReset([] { ReviewNavigationObserver::instance().resetForTesting(); });

bool listed(const std::vector<QPointer<QObject>>& routes, const QObject* route) {
  // Entries of destroyed routes read as null, so a null route has to be refused first or it would
  // match one of them.
  return route &&
         std::any_of(routes.begin(), routes.end(), [route](const QPointer<QObject>& held) { return held == route; });
}

}  // namespace

ReviewNavigationObserver::ReviewNavigationObserver(ReviewPrompt& prompt) : prompt_(prompt) {}

ReviewNavigationObserver& ReviewNavigationObserver::instance() {
  static auto* observer = new ReviewNavigationObserver(ReviewPrompt::instance());
  return *observer;
}

void ReviewNavigationObserver::resetForTesting() {
  destinations_.clear();
  performances_.clear();
  returning_ = false;
  // The count goes on: a request still waiting for a transition from before
  // must find the navigation moved on.
}

// Drops destroyed routes while looking, which keeps the lists from growing; the const queries call
// listed directly and leave them as they are.
bool ReviewNavigationObserver::holds(std::vector<QPointer<QObject>>& routes, const QObject* route) {
  std::erase_if(routes, [](const QPointer<QObject>& held) { return held.isNull(); });
  return listed(routes, route);
}

bool ReviewNavigationObserver::isPerformance(const QObject* route) const { return listed(performances_, route); }

bool ReviewNavigationObserver::isDestination(const QObject* route) const { return listed(destinations_, route); }

void ReviewNavigationObserver::registerDestination(QObject* route) {
  if (!holds(destinations_, route)) destinations_.emplace_back(route);
}

void ReviewNavigationObserver::registerPerformance(QObject* route) {
  if (!holds(performances_, route)) performances_.emplace_back(route);
}

void ReviewNavigationObserver::didPush(QObject*, QObject*) {
  returning_ = false;
  ++navigations_;
}

void ReviewNavigationObserver::didPop(QObject* route, QObject* previousRoute) {
  if (holds(performances_, route)) returning_ = true;
  // Counted before requestAfterTransition takes its number, or the pop that starts a request would
  // outdate it.
  ++navigations_;
  if (!returning_ || !holds(destinations_, previousRoute)) return;
  returning_ = false;
  requestAfterTransition(route, previousRoute);
}

void ReviewNavigationObserver::requestAfterTransition(QObject* popped, QObject* destination) {
  if (!navigator_) return;
  const quint64 at = navigations_;
  QPointer<ReviewNavigationObserver> self(this);
  QPointer<QObject> target(destination);
  navigator_->afterExitTransition(popped, [self, at, target] {
    if (!self) return;
    // Checked again at each call, since objects may vanish while the prompt waits. With a request
    // made at count 7, one push makes it 8 and the answer false.
    auto stillCurrent = [self, at, target] {
      return self && self->navigations_ == at && target && self->navigator_ && self->navigator_->isCurrent(target);
    };
    runDetached(self, QStringLiteral("Review request"), self->prompt_.requestOnReturn(stillCurrent));
  });
}

}  // namespace qv
