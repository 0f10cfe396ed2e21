/*
 * Wraps a task in a coroutine that nobody awaits and that catches whatever the task throws, then
 * decides whether the failure is reported, logged or written off.
 */
#include "core/background_task.h"

#include "core/error_hooks.h"
#include "core/errors.h"
#include "core/log.h"

namespace qv {
namespace {

// The parameters are taken by value because the frame outlives the call that started it.
QCoro::Task<> watch(QPointer<QObject> owner, bool owned, QString what, QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    // A QPointer is null both for no owner and for a destroyed one; `owned` tells them apart.
    if (owned && owner.isNull()) {
      debugLog(what + QStringLiteral(" abandoned: its owner is gone"));
    } else {
      const std::exception_ptr error = std::current_exception();
      if (!reportUncaughtError(error, stackTextOf(error))) {
        debugLog(what + QStringLiteral(" failed: ") + describeException(error));
      }
    }
  }
}

}  // namespace

void runDetached(QObject* owner, QString what, QCoro::Task<> task) {
  // The returned task is dropped on purpose: QCoro frees the frame when the
  // coroutine finishes.
  (void)watch(QPointer<QObject>(owner), owner != nullptr, std::move(what), std::move(task));
}

void runDetached(QString what, QCoro::Task<> task) { runDetached(nullptr, std::move(what), std::move(task)); }

QCoro::Task<> completedTask() { co_return; }

}  // namespace qv
