#include "ui/library_screen.h"

#include "core/errors.h"
#include "ui/foundation/navigator.h"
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

QFuture<void> pushPage(QWidget* context, const std::function<QWidget*()>& build) {
  Navigator* navigator = Navigator::of(context);
  if (!navigator) throw StateError(QStringLiteral("A library screen opened where no navigator stands."));
  if (MessageBarHost* messages = MessageBarHost::of(context)) messages->removeCurrentMessage();
  auto left = std::make_shared<PageLeft>();
  left->promise.start();
  QPointer<QWidget> page = build();
  QObject::connect(navigator, &Navigator::routeRemoved, page, [left, page](QWidget* route) {
    if (route == page) left->settle();
  });
  // A page destroyed without leaving (its navigator went) ends too.
  QObject::connect(page, &QObject::destroyed, [left] { left->settle(); });
  navigator->push(page);
  return left->promise.future();
}

}  // namespace

QCoro::Task<> pushLibraryScreen(QWidget* context, std::function<QWidget*()> build) {
  auto left = pushPage(context, build);
  co_await left;
}

}  // namespace qv
