#pragma once

#include <QByteArray>

namespace qv {

// The two player pages the web view host serves. Each posts its messages
// as JSON text through the "QuorvellaYoutube" channel object and offers
// qvPlay(), qvPause() and qvSeek(seconds); the Spotify page also
// qvResume().
QByteArray youtubePlayerPage();
QByteArray spotifyPlayerPage();

}  // namespace qv
