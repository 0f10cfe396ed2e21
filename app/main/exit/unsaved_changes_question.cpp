/*
 * Passes on the guard's answer when a navigator is on screen, and otherwise lets the exit go
 * ahead; exceptions are not caught here and reach the awaiting caller.
 */
#include "main/exit/unsaved_changes_question.h"

#include "keyboard/unsaved_changes_guard.h"
#include "ui/foundation/navigator.h"

namespace qv {

QCoro::Task<bool> confirmExitWithUnsavedChanges(const NavigatorKey& key, UnsavedChangesGuard& guard) {
  Navigator* navigator = key.navigator();
  if (!navigator || !navigator->isVisible()) co_return true;
  QCoro::Task<bool> asking = guard.confirmLeave(navigator);
  const bool mayLeave = co_await std::move(asking);
  co_return mayLeave;
}

}  // namespace qv
