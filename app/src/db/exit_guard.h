#pragma once

// What the database does once the exit teardown has begun (the process-wide
// exit flag of core/exit_flag.h), and how work cut off by the closing
// database recognises its errors and drops them quietly, with one "exit: "
// line.

#include "core/log.h"
#include "core/stream.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

namespace qv {

// Does nothing until the exit flag is set; then writes the exit line
// "exit: database open abandoned" and throws the DatabaseClosedError "Can't
// re-open a database after closing it (exit in flight).". Any thread.
void checkDatabaseOpenAllowed();

// True when `error` itself (no wrapper looked through) is a closed-database
// error: a DatabaseClosedError (db/database_messages.h) or the NoElementError
// of a watch cut off by the close (core/first_value.h). Decided by type, never
// by message text.
bool isDatabaseClosedError(std::exception_ptr error);

// True when `error`, seen through any layer of RemoteDatabaseError, says the
// database or its worker was closed under the work: isDatabaseClosedError or a
// WorkerChannelClosedError. Decided by type.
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

// `stream` with every value and error passed on, except an error for which
// isAbandonedByExit holds: that one writes "exit: " + label + " abandoned"
// and ends the stream without an error.
template <class T>
Stream<T> abandonWatchOnExit(QString label, Stream<T> stream);

namespace detail {
// Whether `error` ends the wrapped watch `label` quietly; logs the exit line
// when so.
bool abandonsWatchOnExit(const QString& label, const std::exception_ptr& error);
}  // namespace detail

template <class T>
Stream<T> abandonWatchOnExit(QString label, Stream<T> stream) {
  return Stream<T>([label, stream](Sink<T> sink) {
    auto subscription = std::make_shared<Subscription>(stream.listen([sink](const T& value) { sink.add(value); },
                                                                     [label, sink](std::exception_ptr error) {
                                                                       if (detail::abandonsWatchOnExit(label, error)) {
                                                                         sink.close();
                                                                       } else {
                                                                         sink.addError(error);
                                                                       }
                                                                     },
                                                                     [sink] { sink.close(); }));
    return std::function<void()>([subscription] { subscription->cancel(); });
  });
}

}  // namespace qv
