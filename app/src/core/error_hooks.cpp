/*
 * Holds one replaceable handler for view errors and one for uncaught errors, and passes reported
 * errors to them. Both report functions call a copy of the current handler inside a try block, so
 * an exception from the handler ends in the log instead of reaching the reporter.
 */
#include "core/error_hooks.h"

#include "core/errors.h"
#include "core/log.h"

namespace qv {
namespace {

// As a function-local static it is built on first use, whatever the initialization order of other
// source files.
ViewErrorHandler& viewHandler() {
  static ViewErrorHandler handler;
  return handler;
}

UncaughtErrorHandler& uncaughtHandler() {
  static UncaughtErrorHandler handler;
  return handler;
}

// Call this only inside a catch block; elsewhere std::current_exception() is null.
void logHandlerFailure(const QString& which) {
  debugLog(which + QStringLiteral(" error handler failed: ") + describeException(std::current_exception()));
}

}  // namespace

ViewErrorHandler setViewErrorHandler(ViewErrorHandler handler) {
  return std::exchange(viewHandler(), std::move(handler));
}

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler) {
  return std::exchange(uncaughtHandler(), std::move(handler));
}

void reportViewError(const ViewErrorDetails& details) {
  // A copy: the handler may replace itself while it runs.
  const ViewErrorHandler handler = viewHandler();
  if (!handler) return;
  try {
    handler(details);
  } catch (...) {
    logHandlerFailure(QStringLiteral("View"));
  }
}

bool reportUncaughtError(std::exception_ptr error, const QString& stack) {
  const UncaughtErrorHandler handler = uncaughtHandler();
  if (!handler) return false;
  try {
    return handler(error, stack);
  } catch (...) {
    logHandlerFailure(QStringLiteral("Uncaught"));
    return false;
  }
}

}  // namespace qv
