#pragma once

// Dialog routes: every dialog of the application opens as a modal route on
// the nearest Navigator and completes with its typed result.
//
// A route is a child of the navigator laid over its whole area: a barrier
// (black at 0.54) that dims the page and takes every click on it, and the
// dialog view above it. Keys the dialog leaves bubble from it to the
// navigator and on to the window's layers, never through the page below.
//
// States of a route:
//
//   opening --push--> open --close / pop--> closing --removed--> closed
//      |                                                           ^
//      +-------------- navigator or window gone -------------------+
//
// Thread: the UI thread.

#include "core/errors.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/theme_scope.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QPromise>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

enum class DialogRouteState { opening, open, closing, closed };

struct DialogRouteOptions {
  // A click on the barrier asks to pop the route (through its pop guard).
  bool barrierDismissible = true;
  // Grants or refuses a pop request (barrier, Navigator::pop, the back
  // button); empty grants every one. A close by the opener's callbacks
  // never asks it.
  std::function<bool()> popGuard{};
};

// The route widget: barrier and dialog view.
class DialogRoute : public QWidget {
  Q_OBJECT
 public:
  DialogRoute(DialogRouteOptions options, QWidget* parent = nullptr);
  ~DialogRoute() override;

  QWidget* dialog() const { return dialog_; }

  DialogRouteState state() const { return state_; }

  // Pushes the route on `navigator` with `dialog` (taken; laid over the
  // whole route, its transparent layers marked with markDialogBarrierArea)
  // and moves the focus into it: to the widget the dialog focused, else to
  // the dialog (its focus proxy).
  void open(Navigator* navigator, QWidget* dialog);
  // Takes the route off its navigator, running `deliver` first; a later
  // close, or a close after the route went, does nothing. Returns whether
  // this close was the first.
  bool close(const std::function<void()>& deliver);
  // Called once when the route ends without a close (popped, or its
  // navigator gone): the opener's result is then none.
  void setOnDismissed(std::function<void()> dismissed) { onDismissed_ = std::move(dismissed); }
  // Adds `guard` beside the options' pop guard: a pop request is granted
  // only when every guard grants it. The dialog view installs its own.
  void addPopGuard(std::function<bool()> guard);
  // Asks the navigator to pop this route, through its pop guards: false
  // when refused or when the route is not open and on top.
  bool requestPop();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // A close request of the route is a pop request, never a bare hide.
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void finish();
  void placeDialog();

  DialogRouteOptions options_;
  DialogRouteState state_ = DialogRouteState::opening;
  QPointer<QWidget> dialog_;
  QPointer<Navigator> navigator_;
  QPointer<QWidget> focusBefore_;
  std::function<void()> onDismissed_;
};

// Marks `widget`, a transparent layer of a dialog view laid over the route,
// as barrier: a click that lands on it (and on none of its children) is a
// barrier click.
void markDialogBarrierArea(QWidget* widget);

// What a dialog's callbacks use to end it with a result. Copies share one
// route; the first close wins, later closes do nothing.
template <class T>
class DialogCloser {
 public:
  DialogCloser(QPointer<DialogRoute> route, std::shared_ptr<QPromise<std::optional<T>>> promise)
      : route_(std::move(route)), promise_(std::move(promise)) {}

  // Ends the dialog with `value`.
  void close(T value) const {
    if (!route_) return;
    auto promise = promise_;
    route_->close([promise, value = std::move(value)] {
      promise->addResult(std::optional<T>(value));
      promise->finish();
    });
  }
  // Ends the dialog with no result.
  void dismiss() const {
    if (!route_) return;
    auto promise = promise_;
    route_->close([promise] {
      promise->addResult(std::optional<T>());
      promise->finish();
    });
  }
  DialogRoute* route() const { return route_; }

 private:
  QPointer<DialogRoute> route_;
  std::shared_ptr<QPromise<std::optional<T>>> promise_;
};

namespace dialog_route_detail {

template <class T>
QFuture<std::optional<T>> push(QWidget* context, const std::function<QWidget*(DialogCloser<T>)>& build,
                               DialogRouteOptions options) {
  Navigator* navigator = Navigator::of(context);
  if (!navigator) throw StateError(QStringLiteral("A dialog opened where no navigator stands."));
  auto promise = std::make_shared<QPromise<std::optional<T>>>();
  promise->start();
  auto* route = new DialogRoute(std::move(options));
  route->setOnDismissed([promise] {
    promise->addResult(std::optional<T>());
    promise->finish();
  });
  QWidget* dialog = nullptr;
  {
    // Built before the route takes it, under the navigator's theme all the same.
    const BuildingFor building(navigator);
    dialog = build(DialogCloser<T>(route, promise));
  }
  route->open(navigator, dialog);
  return promise->future();
}

}  // namespace dialog_route_detail

// Pushes a dialog route on the navigator nearest `context`: `build` makes
// the dialog view (the route takes it) and gets the closer its callbacks
// end it with. Completes with the closed value, or with none when the route
// was popped or its navigator or window went away; a coroutine awaiting it
// resumes on a later turn and checks its StillThere guard. Throws
// StateError when no navigator stands above `context`.
template <class T>
QCoro::Task<std::optional<T>> showDialogRoute(QWidget* context, std::function<QWidget*(DialogCloser<T>)> build,
                                              DialogRouteOptions options = {}) {
  auto closed = dialog_route_detail::push<T>(context, build, std::move(options));
  std::optional<T> result = co_await closed;
  co_return result;
}

}  // namespace qv
