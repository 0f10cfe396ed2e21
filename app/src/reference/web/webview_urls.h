#pragma once

#include <QString>
#include <chrono>

namespace qv {

// The host of the Spotify web player, where a sign-in lands.
inline constexpr QStringView kSpotifyWebPlayerHost = u"open.spotify.com";

// Empty, "about:" and "data:" addresses: never a page navigating away.
bool isNonNavigationUrl(const QString& url);
// Whether `url` parses with the Spotify web player's host.
bool isSpotifyWebPlayerLanding(const QString& url);
// "qvSeek(<seconds>)": the position cut to whole milliseconds, in the
// shortest decimal that reads back exactly, whole values with ".0".
QString seekScript(std::chrono::microseconds position);
// The served page address with `key` set to `value` as one
// percent-encoded query value.
QString playerPageAddress(const QString& servedUrl, const QString& key, const QString& value);

}  // namespace qv
