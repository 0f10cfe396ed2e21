/*
 * Reports refused input in the window's message bar, at once or after an awaited action.
 */
#include "ui/widgets/validation_feedback.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "records/entity_limits.h"
#include "ui/widgets/message_bar_host.h"

#include <optional>

namespace qv {

void showValidationMessage(const QWidget* view, const QString& message) {
  MessageBarHost* host = MessageBarHost::of(view);
  if (!host) throw StateError(QStringLiteral("No message host above this view"));
  host->showMessage(message);
}

QCoro::Task<> runWithValidationFeedback(MessageBarHost* host, std::function<QCoro::Task<>()> action) {
  // Taken before the wait, as the host may go while the action runs; it is tested before `host` is
  // used.
  const StillThere stillThere(host);
  std::optional<QString> refused;
  try {
    co_await action();
  } catch (const InputLimitException& limit) {
    // Copied out because the exception ends with this handler.
    refused = limit.message();
  }
  if (refused && stillThere && host->parentWidget()) host->showMessage(*refused);
}

}  // namespace qv
