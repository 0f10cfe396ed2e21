#pragma once

// How the program tells "the network is not there" apart from every other
// failure, so that a screen can say "You're offline" without reading
// error texts.

#include "core/errors.h"

#include <exception>

namespace qv {

// The connection of a web request itself failed (refused, no network,
// TLS, aborted): the transport's own error text.
class NetworkTransportError : public QvError {
 public:
  using QvError::QvError;
};

// Whether `error` is a network failure or a time-out: a transport failure
// of a web request (NetworkTransportError, or a coded error
// "network-request-failed"), the program's TimeoutError, or a gRPC call
// that ended UNAVAILABLE or DEADLINE_EXCEEDED. False for null. Any thread.
bool isNetworkFailure(std::exception_ptr error);

}  // namespace qv
