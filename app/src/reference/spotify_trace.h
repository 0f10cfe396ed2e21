#pragma once

// The Spotify trace: debug lines, prefixed "spotify-trace-5820: ", that
// follow one key and one play action through the application while the
// switch is on.
//
// Thread: any; the switch is read once, on its first use.

#include <QString>
#include <optional>

namespace qv {

// True exactly when QUORVELLA_SPOTIFY_TRACE_5820 is "1" at the first call
// (any other value, or none, gives false), unless a test override is set.
bool spotifyTrace5820();
// Replaces the switch's answer (tests); none goes back to the environment's
// answer.
void setSpotifyTraceForTesting(std::optional<bool> on);

// Writes "spotify-trace-5820: " + `message` to standard error while the
// switch is on; otherwise nothing.
void spotifyTraceLog(const QString& message);

}  // namespace qv
