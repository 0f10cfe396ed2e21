#pragma once

#include <QString>
#include <optional>

namespace qv {

// Readers of the Spotify and YouTube links a user pasted into a song. Each
// takes any text and gives none when the text is not of an accepted form;
// none of them fails. Pure; any thread.

// The track id of a "spotify:track:<id>" URI (case-sensitive, at the start)
// or of a web link on the Spotify domain whose path has a segment after
// "track". Links without a scheme have no host and give none.
std::optional<QString> spotifyTrackIdFrom(const QString& link);

// The URL to ask Spotify's oEmbed endpoint about: the canonical track page
// for every form of a track link; the trimmed link itself for any other
// http(s) page on the Spotify domain (albums, playlists); else none.
std::optional<QString> spotifyOEmbedLookupUrl(const QString& link);

// `url` with its first low-resolution cover-art size segment that is
// followed by a letter or digit replaced by the high-resolution one; any
// other URL unchanged.
QString spotifyHiResThumbnailUrl(const QString& url);

// The video id of an http(s) YouTube link: the first path segment of a
// short link, "v" of a "/watch" page, or the second segment after "shorts",
// "embed", "live" or "v" when it has the 11-character id shape.
std::optional<QString> youtubeVideoId(const QString& link);

// The thumbnail of the link's video: the medium one, or the largest with
// `hiRes`; none without a video id.
std::optional<QString> youtubeThumbnailUrl(const QString& link, bool hiRes = false);

}  // namespace qv
