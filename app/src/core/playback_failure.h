#pragma once

// How a player tells of a failure: what the debug log and the diagnostics
// take from it.

#include "core/errors.h"

#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace qv {

// The error a player caught, or a short code of its own ("load_timeout"),
// or both; never neither.
struct PlaybackFailure {
  std::exception_ptr error;
  std::optional<QString> code;
};

// `error`, taken as the failure.
template <class Error>
PlaybackFailure playbackFailureOf(Error error) {
  return {.error = std::make_exception_ptr(std::move(error)), .code = std::nullopt};
}
// The failure in words for debug lines: the error's description, else the
// code.
QString describePlaybackFailure(const PlaybackFailure& failure);

// Told of each failure; called on the thread the player lives on.
using PlaybackFailureReporter = std::function<void(const PlaybackFailure& failure)>;

}  // namespace qv
