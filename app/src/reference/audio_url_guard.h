#pragma once

#include <QString>
#include <optional>

namespace qv {

// The refusal of a song's audio-URL field for `text`: that field plays audio
// files, so Spotify links (a "spotify:" URI or any host on the Spotify
// domain) and YouTube links (the main, short-link or privacy-enhanced
// domain and their subdomains) are refused with a message saying which
// button adds them. None for blanks and anything else. Pure; any thread.
std::optional<QString> audioUrlRejection(const QString& text);

}  // namespace qv
