#pragma once

// The Spotify trace: debug lines, prefixed "spotify-trace-5820: ", that
// follow one key and one play action through the application while the
// switch is on.
//
// Thread: any; the environment is read once, at the switch's first use.

#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

// Whether the environment value turns the Spotify trace on: exactly "1".
// None stands for an unset variable.
bool spotifyTraceSwitchFrom(const std::optional<QByteArray>& value);

// The Spotify trace switch, read from QUORVELLA_SPOTIFY_TRACE_5820 once, at
// its first use; a test override answers in its place while set.
bool spotifyTrace5820();
// Makes the switch answer `on` (tests); none hands it back to the
// environment. The process state reset clears it.
void setSpotifyTraceForTesting(std::optional<bool> on);

// Writes "spotify-trace-5820: " + message as a debug line to standard error
// while the trace is on; nothing otherwise.
void spotifyTraceLog(const QString& message);

}  // namespace qv
