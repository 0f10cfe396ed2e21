#pragma once

// The relative clock of every "sync: " line, so that arrival, application
// and confirmation of changes line up across the engines and the listen
// session. Monotonic; starts when the process first asks.

#include <QString>
#include <chrono>
#include <optional>

namespace qv {

// The sync log clock's elapsed time.
std::chrono::milliseconds syncLogNow();

// "t+" seconds "." three-digit milliseconds " s" of `elapsed`, or of the
// clock now when none is given: 7 ms is "t+0.007 s".
QString syncLogStamp(std::optional<std::chrono::milliseconds> elapsed = std::nullopt);

}  // namespace qv
