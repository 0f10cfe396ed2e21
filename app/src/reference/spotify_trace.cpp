/*
 * Decides whether the trace is on and writes its lines. An atomic override is asked first; only
 * while it is negative does the answer come from the environment, which is cached on first use.
 */
#include "reference/spotify_trace.h"

#include "core/log.h"
#include "core/process_state.h"

#include <atomic>

namespace qv {
namespace {

// -1: no override; 0 or 1: the test's answer.
std::atomic<int> overrideState{-1};

const ProcessStateReset resetTrace([] { setSpotifyTraceForTesting(std::nullopt); });

bool environmentSwitch() {
  // A function-local static is initialised once, even with several threads calling, so later
  // changes to the variable go unnoticed.
  static const bool on = spotifyTraceSwitchFrom(qEnvironmentVariableIsSet("QUORVELLA_SPOTIFY_TRACE_5820")
                                                    ? std::optional(qgetenv("QUORVELLA_SPOTIFY_TRACE_5820"))
                                                    : std::nullopt);
  return on;
}

}  // namespace

bool spotifyTraceSwitchFrom(const std::optional<QByteArray>& value) { return value && *value == "1"; }

bool spotifyTrace5820() {
  const int forced = overrideState.load();
  return forced < 0 ? environmentSwitch() : forced == 1;
}

void setSpotifyTraceForTesting(std::optional<bool> on) { overrideState.store(on ? int(*on) : -1); }

void spotifyTraceLog(const QString& message) {
  if (spotifyTrace5820()) debugLog(QStringLiteral("spotify-trace-5820: ") + message);
}

}  // namespace qv
