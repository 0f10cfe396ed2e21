#include "ui/library_screen.h"

#include "core/errors.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <qcoro/qcorofuture.h>
#include <QPointer>
#include <QPromise>
#include <memory>

namespace qv {
namespace {

// Settles once: the page left the stack, or the navigator went first.
struct PageLeft {
  QPromise<void> promise;
  bool settled = false;
  void settle() {
    if (settled) return;
    settled = true;
    promise.finish();
  }
};

QFuture<void> routeLeft(Navigator* navigator, QWidget* route) {
  auto left = std::make_shared<PageLeft>();
  left->promise.start();
  QPointer<QWidget> page = route;
  QObject::connect(navigator, &Navigator::routeRemoved, page, [left, page](QWidget* removed) {
    if (removed == page) left->settle();
  });
  // A page destroyed without leaving (its navigator went) ends too.
  QObject::connect(page, &QObject::destroyed, [left] { left->settle(); });
  return left->promise.future();
}

QFuture<void> pushPage(QWidget* context, const std::function<QWidget*()>& build) {
  Navigator* navigator = Navigator::of(context);
  if (!navigator) throw StateError(QStringLiteral("A library screen opened where no navigator stands."));
  if (MessageBarHost* messages = MessageBarHost::of(context)) messages->removeCurrentMessage();
  QWidget* page = nullptr;
  {
    // Built before the navigator takes it, under the navigator's theme all the same.
    const BuildingFor building(navigator);
    page = build();
  }
  QFuture<void> left = routeLeft(navigator, page);
  navigator->push(page);
  return left;
}

}  // namespace

QCoro::Task<> pushLibraryScreen(QWidget* context, std::function<QWidget*()> build) {
  auto left = pushPage(context, build);
  co_await left;
}

QCoro::Task<> whenRouteLeaves(QPointer<QWidget> route) {
  Navigator* navigator = route ? Navigator::of(route) : nullptr;
  if (!navigator || !navigator->isRoute(route)) co_return;
  QFuture<void> left = routeLeft(navigator, route);
  co_await left;
}

}  // namespace qv
