#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QStackedLayout;

namespace qv {

class Navigator;

// A handle by which code outside a navigator's widget tree finds it (the
// exit question finds the app's navigator so): the key gives the navigator
// last attached to it while that lives, else null.
//
// Thread: the UI thread.
class NavigatorKey {
 public:
  explicit NavigatorKey(QString debugLabel) : debugLabel_(std::move(debugLabel)) {}
  NavigatorKey(const NavigatorKey&) = delete;
  NavigatorKey& operator=(const NavigatorKey&) = delete;

  const QString& debugLabel() const { return debugLabel_; }
  Navigator* navigator() const { return navigator_; }
  // Makes `navigator` the key's, in place of any earlier one.
  void attach(Navigator* navigator) { navigator_ = navigator; }

 private:
  QString debugLabel_;
  QPointer<Navigator> navigator_;
};

// Hears of each push and pop of a navigator, in the order the observers
// were added.
class NavigatorObserver {
 public:
  virtual ~NavigatorObserver() = default;
  virtual void didPush(QWidget* route, QWidget* previousRoute) = 0;
  virtual void didPop(QWidget* route, QWidget* previousRoute) = 0;
};

// The window's stack of routes. The first page stays; pushed pages are shown
// over it and go with pop, unless the route's leave check keeps it. A popped
// route is deleted on a later turn, after the observers heard of it.
//
// Two kinds of route share the one stack (depth, currentRoute, the
// observers): a page replaces the page below in the stacked layout; a dialog
// route is a child of the navigator laid over its whole area and raised
// above the pages, so the page below stays shown under it. Dialog routes
// stay below what the window stacks over the navigator (its overlay layer).
//
// Thread: the UI thread.
class Navigator : public QWidget {
  Q_OBJECT
 public:
  // Takes `home`, the first page.
  explicit Navigator(QWidget* home, QWidget* parent = nullptr);
  ~Navigator() override;

  // The navigator nearest above `view` (through overlay owners), or null.
  static Navigator* of(const QWidget* view);

  // Takes `page` and shows it as the current route.
  void push(QWidget* page);
  // Takes `route` and lays it over the whole navigator, above the pages and
  // the dialog routes pushed before; the page below stays shown.
  void pushDialog(QWidget* route);
  // Leaves the current route: false, and nothing changes, on the first page
  // or when the route's leave check keeps it.
  bool pop();
  // Takes `route` off the stack wherever it stands, without asking its leave
  // check (a dialog closed by its own callbacks); false when it is not on
  // the stack or is the first page.
  bool removeRoute(QWidget* route);
  bool isDialogRoute(const QWidget* route) const;
  bool canPop() const { return routes_.size() > 1; }
  QWidget* currentRoute() const { return routes_.back().widget; }
  int depth() const { return static_cast<int>(routes_.size()); }

  // Adds an observer, told after those added before.
  void addObserver(std::unique_ptr<NavigatorObserver> observer);

  // What `page` answers when asked to leave: true lets it go. Replaces an
  // earlier check; a page without one always goes.
  static void setLeaveCheck(QWidget* page, std::function<bool()> check);

  bool isCurrent(const QObject* route) const;
  // Whether `route` is on the stack above the first page, so that leaving it
  // goes back: also while dialogs stand over it.
  bool canLeave(const QObject* route) const;
  // Whether `o` is one of the stack's routes, pages or dialogs.
  bool isRoute(const QObject* o) const;
  // Pages change without a transition: `done` runs at once.
  void afterExitTransition(const QObject* route, std::function<void()> done);

 Q_SIGNALS:
  void currentRouteChanged(QWidget* route);
  // `route` left the stack; it is deleted on a later turn.
  void routeRemoved(QWidget* route);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Route {
    QWidget* widget;
    bool dialog;
  };
  QStackedLayout* stack_;
  std::vector<Route> routes_;
  std::vector<std::unique_ptr<NavigatorObserver>> observers_;
};

// Whether the route around `widget` (its nearest ancestor, through overlay
// owners, that is a route of its navigator) is that navigator's current
// route; true outside every route.
bool isRouteCurrent(const QWidget* widget);

}  // namespace qv
