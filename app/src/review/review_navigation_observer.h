#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

namespace qv {

class ReviewPrompt;

// What the observer asks of the navigator it watches. Routes are opaque
// handles: any QObject the navigator uses for a route. UI thread.
class ObservedNavigator {
 public:
  virtual ~ObservedNavigator() = default;
  // Whether `route` is the navigator's current route.
  virtual bool isCurrent(const QObject* route) const = 0;
  // Calls `done` once `route` has finished its exit transition (a page or a
  // dialog); at once for a route without one.
  virtual void afterExitTransition(const QObject* route, std::function<void()> done) = 0;
};

// Watches the navigation for the quiet moment of the review prompt: a return
// from a performance route (chart or stage view) to a destination route
// (library or setlist detail), with no push in between. After the popped
// route's exit transition it asks the prompt, with a test that answers true
// while no navigation happened since and the destination is still current.
// Leaving the stage view for the chart view (both performance routes) keeps
// the return pending until the user reaches a destination.
//
// Thread: the UI thread. The route sets are weak: a destroyed route leaves
// them.
class ReviewNavigationObserver : public QObject {
  Q_OBJECT
 public:
  explicit ReviewNavigationObserver(ReviewPrompt& prompt);

  // The process's observer, over ReviewPrompt::instance(): the root attaches
  // it to the app navigator, the screens register their routes with it.
  // Created on first use, never destroyed.
  static ReviewNavigationObserver& instance();
  // Forgets the registered routes and a pending return (tests). The
  // navigator stays attached: its link detaches it itself.
  void resetForTesting();

  // The navigator whose routes the observer watches; must outlive it or be
  // detached (null). Without one no request is made.
  void attach(ObservedNavigator* navigator) { navigator_ = navigator; }

  // Marks a route as a destination (library browser, setlist detail).
  void registerDestination(QObject* route);
  // Marks a route as a performance route (chart view, stage view).
  void registerPerformance(QObject* route);
  // Whether `route` is registered as a performance route.
  bool isPerformance(const QObject* route) const;
  // Whether `route` is registered as a destination.
  bool isDestination(const QObject* route) const;

  // The navigator's notifications. A push cancels a pending return; the
  // routes of a push do not matter.
  void didPush(QObject* route, QObject* previousRoute);
  void didPop(QObject* route, QObject* previousRoute);

 private:
  static bool holds(std::vector<QPointer<QObject>>& routes, const QObject* route);
  void requestAfterTransition(QObject* popped, QObject* destination);

  ReviewPrompt& prompt_;
  ObservedNavigator* navigator_ = nullptr;
  std::vector<QPointer<QObject>> destinations_;
  std::vector<QPointer<QObject>> performances_;
  bool returning_ = false;
  quint64 navigations_ = 0;
};

}  // namespace qv
