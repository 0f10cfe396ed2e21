#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace qv {

// One screen's answer to "may the user leave?": given a context widget (the
// screen's own view, or none when that went away during the walk), true
// lets the user leave. It may show a dialog and wait for it. Compared by
// identity: bind and unbind the same handle.
using LeaveCheck = std::shared_ptr<const std::function<QCoro::Task<bool>(QWidget* context)>>;

// Makes a leave check of `check`.
LeaveCheck makeLeaveCheck(std::function<QCoro::Task<bool>(QWidget* context)> check);

// The checks that flows about to leave the current screens (quitting,
// switching band, following a join link) ask first: each screen with
// unsaved changes binds one while it lives. Oldest first; the newest is
// asked first. The process has one (app/main hands it down).
// UI thread only; no locks.
class UnsavedChangesGuard {
 public:
  // Appends `check`; the same handle may be bound more than once.
  void bind(LeaveCheck check);
  // Removes the last occurrence of `check`; nothing when it is not bound.
  void unbind(const LeaveCheck& check);
  // The index of the last occurrence of `check`, -1 when none.
  int indexOf(const LeaveCheck& check) const;

  // Asks the checks bound now, newest first, with `context`, and answers
  // true when every one allows leaving (also when there is none); the
  // first refusal answers false and asks no more. A check unbound while an
  // earlier one is being asked is not asked; one bound during the walk is
  // not asked in it. A check that fails ends the walk with its error.
  QCoro::Task<bool> confirmLeave(QWidget* context);

  // Forgets every check (tests).
  void resetForTesting() { leaveChecks_.clear(); }

 private:
  std::vector<LeaveCheck> leaveChecks_;
};

}  // namespace qv
