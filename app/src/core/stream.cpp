/*
 * Queues stream deliveries and logs the errors no observer takes.
 */
#include "core/stream.h"

#include <QMetaObject>

namespace qv::detail {

void postToLoop(QObject* context, std::function<void()> fn) {
  // Queued delivery waits even on context's own thread.
  QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void logUnhandledStreamError(std::exception_ptr error) {
  debugLog(QStringLiteral("Unhandled stream error: ") + describeException(error));
}

}  // namespace qv::detail
