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
// "exit: database open abandoned" and throws the StateError "Can't re-open a
// database after closing it (exit in flight).". Any thread.
void checkDatabaseOpenAllowed();

// True when `error` itself (no wrapper looked through) is the database's
// closed-database error: a StateError whose message is "No element", or
// begins "Can't re-open a database after closing it" or "This database or
// transaction runner has already been closed".
bool isDatabaseClosedError(std::exception_ptr error);

// True when `error`, seen through any layer of RemoteDatabaseError, says the
// database or its connection was closed under the work: isDatabaseClosedError,
// a StateError ending "but the connection was closed!", or any error whose
// text is "Channel was closed before receiving a response".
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
// isAbandonedByExit holds: that one writes "exit: membership watch
// abandoned" and ends the stream without an error.
template <class T>
Stream<T> abandonWatchOnExit(Stream<T> stream);

namespace detail {
// Whether `error` ends a wrapped watch quietly; logs the exit line when so.
bool abandonsWatchOnExit(const std::exception_ptr& error);
}  // namespace detail

template <class T>
Stream<T> abandonWatchOnExit(Stream<T> stream) {
  return Stream<T>([stream](Sink<T> sink) {
    auto subscription = std::make_shared<Subscription>(stream.listen([sink](const T& value) { sink.add(value); },
                                                                     [sink](std::exception_ptr error) {
                                                                       if (detail::abandonsWatchOnExit(error)) {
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
