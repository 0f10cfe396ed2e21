#pragma once

// How work cut off by the exit teardown recognises the errors of the closing
// database and drops them quietly, with one "exit: " line. The refusal to
// open a database once exit began (checkDatabaseOpenAllowed) and the watch
// wrapper (abandonDriftWatchOnExit) live with the database, in
// db/exit_guard.h.

#include <qcoro/qcorotask.h>
#include <QString>
#include <exception>
#include <functional>

namespace qv {

// True when `error`, seen through any layer of the database's remote
// wrapper, says the database or its connection was closed under the work:
// the closed-database state errors, the exit-in-flight refusal, a
// connection closed during a call, or a worker channel closed before it
// answered.
bool isClosedByExitError(std::exception_ptr error);

// isClosedByExitError, once the exit flag is set.
bool isAbandonedByExit(std::exception_ptr error);

// Runs `action`. An error for which isAbandonedByExit holds is logged as
// "exit: " + label + " abandoned" and swallowed; any other error goes on.
// UI thread.
QCoro::Task<> abandonOnExit(QString label, std::function<QCoro::Task<>()> action);

// The error handler of watched-query subscriptions: an error abandoned by
// exit becomes one exit line; any other goes to the handler of unhandled
// stream errors.
void reportWatchStreamError(std::exception_ptr error);

}  // namespace qv
