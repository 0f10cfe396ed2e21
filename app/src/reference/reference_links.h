#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

namespace qv {

// Readers of the Spotify and YouTube links a user pasted into a song. Each
// takes any text and gives none when the text is not of an accepted form;
// none of them fails. Pure; any thread.

// False only when no host read from `text` can contain `marker` (ASCII,
// lower case): plain ASCII text without percent escapes that does not hold
// it in any case. Spares the URI parse for the many links of other hosts.
bool mayNameHostWith(const QString& text, QStringView marker);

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

// The URI that opens `link` outside: "spotify:track:<id>" for a track link
// (its web page with `preferWeb`), else the trimmed link itself when it
// parses as a URI; none otherwise.
std::optional<QString> spotifyDeepLinkUri(const QString& link, bool preferWeb = false);

// The Spotify app and web URIs of a search for `text`, encoded as one URI
// component.
struct SpotifySearchUris {
  QString app;
  QString web;
};
SpotifySearchUris spotifySearchUris(const QString& text);

// The video id of an http(s) YouTube link: the first path segment of a
// short link, "v" of a "/watch" page, or the second segment after "shorts",
// "embed", "live" or "v" when it has the 11-character id shape.
std::optional<QString> youtubeVideoId(const QString& link);

// The thumbnail of the link's video: the medium one, or the largest with
// `hiRes`; none without a video id.
std::optional<QString> youtubeThumbnailUrl(const QString& link, bool hiRes = false);

// The short link of the link's video; none without a video id.
std::optional<QString> youtubeCanonicalUrl(const QString& link);

// The "list" of an http(s) "/playlist" page on the main YouTube domain or
// the Music host; none when missing or empty.
std::optional<QString> youtubePlaylistId(const QString& link);

// A song draft's artist and title from a video's oEmbed author and title.
struct YoutubeTitleArtist {
  QString artist;
  QString title;
  friend bool operator==(const YoutubeTitleArtist&, const YoutubeTitleArtist&) = default;
};
// "Artist - Song" titles split at the first " - " when both parts are
// non-empty; otherwise the artist is the channel name without " - Topic"
// and "VEVO" and the title is the whole trimmed title. Nulls count as empty.
YoutubeTitleArtist youtubeTitleArtistFrom(const std::optional<QString>& authorName,
                                          const std::optional<QString>& title);

// The kinds of link opened outside the application.
enum class ReferenceLink { spotify, youtube };

// Asks the system whether a URI has an application to open it. May be
// slow; never blocks the calling thread.
class UriLaunchProbe {
 public:
  virtual ~UriLaunchProbe() = default;
  // True when `uri` can be launched; an ordinary exception counts as no.
  virtual QCoro::Task<bool> canLaunch(QString uri) = 0;
};

// Asks xdg-mime for the default handler of the URI's scheme, running
// `program` with the fixed arguments "query default x-scheme-handler/<scheme>"
// and no shell. A non-empty answer means yes; a program that cannot start
// (xdg-mime is not installed everywhere), fails or takes over 3 s means no.
class XdgMimeUriLaunchProbe final : public UriLaunchProbe {
 public:
  explicit XdgMimeUriLaunchProbe(QString program = QStringLiteral("xdg-mime")) : program_(std::move(program)) {}
  QCoro::Task<bool> canLaunch(QString uri) override;

 private:
  QString program_;
};

// The probe of this platform (xdg-mime).
UriLaunchProbe& systemUriLaunchProbe();

// `appUri` when `probe` says it can be launched, else `webUri` (also when
// the probe fails with an ordinary exception; other errors pass on).
QCoro::Task<QString> spotifyLaunchUri(UriLaunchProbe& probe, QString appUri, QString webUri);

// The URI that opens a reference link outside, or none (the caller then
// shows "Couldn't open " + the label). Links sync from other band members,
// so only http(s) YouTube links and http(s) or "spotify:" Spotify links
// are opened. A Spotify app URI is used when `spotifyAppLaunchable` says the
// app is there, else the track's web page.
QCoro::Task<std::optional<QString>> referenceLaunchUri(ReferenceLink kind, QString link,
                                                       UriLaunchProbe& spotifyAppLaunchable);

}  // namespace qv
