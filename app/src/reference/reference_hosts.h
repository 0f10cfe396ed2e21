#pragma once

#include <QStringView>

namespace qv {

// The hosts that the reference links are read against. Every Spotify web
// link's registrable domain ends in kSpotifyDomain; track pages and the
// oEmbed endpoint live on kSpotifyWebHost.
inline constexpr QStringView kSpotifyDomain = u"spotify.com";
inline constexpr QStringView kSpotifyWebHost = u"open.spotify.com";
// YouTube: the main domain serves watch pages (on its web host), the
// privacy-enhanced domain counts as the main one, Music and the short-link
// host count as themselves; thumbnails come from their own host.
inline constexpr QStringView kYoutubeDomain = u"youtube.com";
inline constexpr QStringView kYoutubeWebHost = u"www.youtube.com";
inline constexpr QStringView kYoutubeShortLinkHost = u"youtu.be";
inline constexpr QStringView kYoutubePrivacyDomain = u"youtube-nocookie.com";
inline constexpr QStringView kYoutubeMusicHost = u"music.youtube.com";
inline constexpr QStringView kYoutubeThumbnailHost = u"i.ytimg.com";

}  // namespace qv
