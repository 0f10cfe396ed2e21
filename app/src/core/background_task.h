#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>

namespace qv {

// Runs `task` to its end without anyone awaiting it. A failure goes to
// reportUncaughtError (core/error_hooks.h) and, unless that handled it, is
// logged as "<what> failed: <message>"; it is never dropped. When `owner` is given and is
// destroyed before the task ends, the work counts as abandoned: its result or
// failure is ignored. The coroutine itself should check a StillThere guard
// after each co_await so that it stops touching the gone owner.
// At process exit unfinished work is simply abandoned.
// Call on the thread whose event loop drives the task.
void runDetached(QObject* owner, QString what, QCoro::Task<> task);
void runDetached(QString what, QCoro::Task<> task);

// A task that is finished before it is awaited: what a step with nothing
// to do returns. Any thread.
QCoro::Task<> completedTask();

// Taken before a co_await by a coroutine that may resume after its object
// (a view, a controller) was destroyed: `if (!guard) co_return;`.
class StillThere {
 public:
  explicit StillThere(const QObject* object) : object_(object) {}
  explicit operator bool() const { return !object_.isNull(); }

 private:
  QPointer<const QObject> object_;
};

}  // namespace qv
