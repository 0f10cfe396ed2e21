#pragma once

// How the program tells "the network is not there" apart from every other
// failure, so that a screen can say "You're offline" without reading
// error texts.

#include "core/errors.h"

#include <exception>
#include <source_location>
#include <utility>

namespace qv {

// The connection of a web request itself failed (refused, no network,
// TLS, aborted): the transport's own error text, and the request's
// QNetworkReply::NetworkError when it came from one (0 when unknown).
class NetworkTransportError : public QvError {
 public:
  explicit NetworkTransportError(QString message, int replyError = 0,
                                 std::source_location where = std::source_location::current())
      : QvError(std::move(message), where), replyError_(replyError) {}
  int replyError() const noexcept { return replyError_; }

 private:
  int replyError_;
};

// Whether `error` is a network failure or a time-out: a transport failure
// of a web request (NetworkTransportError, or a coded error
// "network-request-failed"), the program's TimeoutError, or a gRPC call
// that ended UNAVAILABLE or DEADLINE_EXCEEDED. False for null. Any thread.
bool isNetworkFailure(std::exception_ptr error);

}  // namespace qv
