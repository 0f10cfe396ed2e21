/*
 * Defers work to a later event-loop turn and counts a host's waiting rebuilds in a dynamic
 * property. With two scheduled, the count goes 2, 1, 0, and the host stays marked until the second
 * has run.
 */
#include "ui/lists/host_rebuild.h"

#include "keyboard/action.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr char kPendingProperty[] = "qv_hostRebuildsPending";

int pendingOn(const QObject* host) { return host->property(kPendingProperty).toInt(); }

}  // namespace

void afterThisTurn(QObject* guard, std::function<void()> fn) {
  QTimer::singleShot(0, guard, [guarded = QPointer<QObject>(guard), fn = std::move(fn)] {
    if (guarded) fn();
  });
}

void scheduleHostRebuild(QWidget* host, std::function<void()> fn) {
  if (!host) return;
  host->setProperty(kPendingProperty, pendingOn(host) + 1);
  afterThisTurn(host, [host, fn = std::move(fn)] {
    // What fn throws must not skip the decrement below, or the host would stay pending for good.
    runGuarded(u"host rebuild"_s, fn);
    host->setProperty(kPendingProperty, std::max(0, pendingOn(host) - 1));
  });
}

bool isHostRebuildPending(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (pendingOn(w) > 0) return true;
  }
  return false;
}

}  // namespace qv
