#pragma once

// Where errors caught at the application's boundaries are reported: the
// stand-ins for the toolkit's error handler (a view's event handler or
// callback failed) and the platform's handler of uncaught errors (work
// nobody awaited failed). Each handler is replaceable; the installer gets
// the previous one back and decides whether to chain it. Reporting never
// throws: a throwing handler is caught and logged here.
//
// Thread: the UI thread.

#include <QString>
#include <exception>
#include <functional>

namespace qv {

struct ViewErrorDetails {
  std::exception_ptr error;
  QString stack;    // stackTextOf(error) unless the caller knows better
  QString library;  // who caught it, e.g. "image resource service"; may be empty
};

using ViewErrorHandler = std::function<void(const ViewErrorDetails&)>;
// Answers whether it handled the error.
using UncaughtErrorHandler = std::function<bool(std::exception_ptr error, const QString& stack)>;

// Puts `handler` in place (empty: none) and returns the one it replaces.
ViewErrorHandler setViewErrorHandler(ViewErrorHandler handler);
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);

// Hands an error caught at an event-handler boundary to the view handler,
// after the caller's own log line.
void reportViewError(const ViewErrorDetails& details);
// Hands an error nobody caught to the uncaught handler: whether it was
// handled (false without a handler, and when the handler threw).
bool reportUncaughtError(std::exception_ptr error, const QString& stack);

}  // namespace qv
