#include "keyboard/unsaved_changes_guard.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace qv {

LeaveCheck makeLeaveCheck(std::function<QCoro::Task<bool>(QWidget* context)> check) {
  return std::make_shared<const std::function<QCoro::Task<bool>(QWidget*)>>(std::move(check));
}

void UnsavedChangesGuard::bind(LeaveCheck check) { leaveChecks_.push_back(std::move(check)); }

void UnsavedChangesGuard::unbind(const LeaveCheck& check) {
  const int index = indexOf(check);
  if (index >= 0) leaveChecks_.erase(leaveChecks_.begin() + index);
}

int UnsavedChangesGuard::indexOf(const LeaveCheck& check) const {
  for (int i = static_cast<int>(leaveChecks_.size()) - 1; i >= 0; --i) {
    if (leaveChecks_[static_cast<std::size_t>(i)] == check) return i;
  }
  return -1;
}

QCoro::Task<bool> UnsavedChangesGuard::confirmLeave(QWidget* context) {
  // A copy, so that checks bound or unbound while one is asked do not
  // disturb the walk; the context may go while a check shows its dialog.
  const std::vector<LeaveCheck> walk(leaveChecks_.rbegin(), leaveChecks_.rend());
  const QPointer<QWidget> asked(context);
  for (const LeaveCheck& check : walk) {
    if (indexOf(check) < 0) continue;
    QCoro::Task<bool> answer = (*check)(asked.data());
    const bool mayLeave = co_await std::move(answer);
    if (!mayLeave) co_return false;
  }
  co_return true;
}

}  // namespace qv
