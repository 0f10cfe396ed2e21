#pragma once

// What the database does once the exit teardown has begun (the process-wide
// exit flag of core/exit_flag.h).

#include "core/log.h"
#include "core/stream.h"

#include <exception>
#include <memory>

namespace qv {

// Does nothing until the exit flag is set; then writes the exit line
// "exit: database open abandoned" and throws the StateError "Can't re-open a
// database after closing it (exit in flight).". Any thread.
void checkDatabaseOpenAllowed();

// True when `error`, seen through any RemoteDatabaseError, tells that the
// database is closed: a StateError whose message is "No element", begins
// "Can't re-open a database after closing it" or "This database or
// transaction runner has already been closed", or ends "but the connection
// was closed!"; or any error whose text is "Channel was closed before
// receiving a response".
bool isDatabaseClosedError(std::exception_ptr error);

// `stream` with every value and error passed on, except a closed-database
// error (above) that arrives after the exit flag was set: that one writes
// "exit: membership watch abandoned" and ends the stream without an error.
template <class T>
Stream<T> abandonDriftWatchOnExit(Stream<T> stream);

namespace detail {
// Whether `error` ends a wrapped watch quietly; logs the exit line when so.
bool abandonsWatchOnExit(const std::exception_ptr& error);
}  // namespace detail

template <class T>
Stream<T> abandonDriftWatchOnExit(Stream<T> stream) {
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
