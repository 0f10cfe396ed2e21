/*
 * Turns pasted Spotify and YouTube links into ids, lookup URLs and URIs to open. The readers of
 * web links take one path: a cheap text test by mayNameHostWith(), a strict QUrl parse, the host
 * check, then the path or the query, with none as soon as a step does not fit. Track pages,
 * thumbnails and short links are built anew from the id found and a fixed host, not from the
 * pasted text. For opening, referenceLaunchUri() picks a URI and lets a UriLaunchProbe decide
 * between the Spotify app and the web.
 */
#include "reference/reference_links.h"

#include "core/ecma_regex.h"
#include "reference/reference_hosts.h"

#include <qcoro/qcorotimer.h>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <exception>

namespace qv {
namespace {

constexpr QStringView kLowResCoverSegment = u"ab67616d00001e02";
constexpr QStringView kHiResCoverSegment = u"ab67616d0000b273";

// A link as a URI, or none when it does not parse.
std::optional<QUrl> parsedUri(const QString& text) {
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

bool isWebScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

bool onSpotifyDomain(const QUrl& url) { return url.host().toLower().endsWith(kSpotifyDomain); }

// The decoded path segments, as a URI library splits them: no leading empty
// segment, a trailing slash gives a last empty one.
QStringList pathSegments(const QUrl& url) {
  QString path = url.path(QUrl::FullyEncoded);
  if (path.startsWith(u'/')) path.remove(0, 1);
  if (path.isEmpty()) return {};
  QStringList segments = path.split(u'/');
  // Decoding comes after the split, so that an escaped slash stays inside its segment:
  // "/track/a%2Fb" gives "track" and "a/b".
  for (QString& segment : segments) segment = QUrl::fromPercentEncoding(segment.toLatin1());
  return segments;
}

enum class YoutubeHost { none, main, music, shortLink };

YoutubeHost youtubeHostOf(const QUrl& url) {
  QString host = url.host().toLower();
  if (host.startsWith(u"www."))
    host.remove(0, 4);
  else if (host.startsWith(u"m."))
    host.remove(0, 2);
  if (host == kYoutubeDomain || host == kYoutubePrivacyDomain) return YoutubeHost::main;
  if (host == kYoutubeMusicHost) return YoutubeHost::music;
  if (host == kYoutubeShortLinkHost) return YoutubeHost::shortLink;
  return YoutubeHost::none;
}

std::optional<QString> nonEmpty(const QString& id) {
  if (id.isEmpty()) return std::nullopt;
  return id;
}

// An id read from a link, made safe as one path segment or query value of a
// URL built from it; the ids of valid links come out unchanged.
QString encodedId(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

QString spotifyTrackPage(const QString& id) {
  return QStringLiteral("https://%1/track/%2").arg(kSpotifyWebHost, encodedId(id));
}

// The URI component encoding of ECMAScript's encodeURIComponent.
QString uriComponent(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()")); }

}  // namespace

bool mayNameHostWith(const QString& text, QStringView marker) {
  for (const QChar c : text) {
    // Escapes and non-ASCII letters may turn into the marker as a host is
    // decoded and normalised.
    if (c.unicode() > 0x7f || c == u'%') return true;
  }
  return text.contains(marker, Qt::CaseInsensitive);
}

std::optional<QString> spotifyTrackIdFrom(const QString& link) {
  static thread_local const EcmaRegex trackUri(QStringLiteral("^spotify:track:([A-Za-z0-9]+)"));
  const QString text = link.trimmed();
  // Settled before the host test, since the app URI has no host. The pattern is open at its end,
  // so "spotify:track:abc?si=1" gives "abc".
  if (const EcmaMatch match = trackUri.match(text); match.hasMatch()) return match.captured(1);
  if (!mayNameHostWith(text, u"spotify")) return std::nullopt;
  const std::optional<QUrl> url = parsedUri(text);
  if (!url || !onSpotifyDomain(*url)) return std::nullopt;
  const QStringList segments = pathSegments(*url);
  const qsizetype track = segments.indexOf(QStringLiteral("track"));
  // The segment may stand anywhere: "/intl-de/track/abc" gives "abc". A path ending in "/track"
  // has no next segment and "/track/" has an empty one; both give none.
  if (track < 0 || track + 1 >= segments.size()) return std::nullopt;
  return nonEmpty(segments[track + 1]);
}

std::optional<QString> spotifyOEmbedLookupUrl(const QString& link) {
  // Tried first so that the forms of one track share a lookup URL: a locale prefix or a "?si="
  // query is dropped here, whereas other pages keep theirs.
  if (const std::optional<QString> id = spotifyTrackIdFrom(link)) return spotifyTrackPage(*id);
  const QString text = link.trimmed();
  if (!mayNameHostWith(text, u"spotify")) return std::nullopt;
  const std::optional<QUrl> url = parsedUri(text);
  if (!url || !isWebScheme(*url) || !onSpotifyDomain(*url)) return std::nullopt;
  return text;
}

QString spotifyHiResThumbnailUrl(const QString& url) {
  // The lookahead demands a following letter or digit but leaves it out of the match, so exactly
  // the 16 characters of the size segment are replaced.
  static thread_local const EcmaRegex lowRes(kLowResCoverSegment.toString() + QStringLiteral("(?=[A-Za-z0-9])"));
  const EcmaMatch match = lowRes.match(url);
  if (!match.hasMatch()) return url;
  QString rewritten = url;
  return rewritten.replace(match.capturedStart(), match.capturedLength(), kHiResCoverSegment.toString());
}

std::optional<QString> youtubeVideoId(const QString& link) {
  static thread_local const EcmaRegex idShape(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
  if (!mayNameHostWith(link, u"youtu")) return std::nullopt;
  const std::optional<QUrl> url = parsedUri(link.trimmed());
  if (!url || !isWebScheme(*url)) return std::nullopt;
  const YoutubeHost host = youtubeHostOf(*url);
  if (host == YoutubeHost::none) return std::nullopt;
  const QStringList segments = pathSegments(*url);
  if (host == YoutubeHost::shortLink) return segments.isEmpty() ? std::nullopt : nonEmpty(segments.first());
  if (url->path() == u"/watch")
    return nonEmpty(QUrlQuery(*url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded));
  static const QStringList idPrefixes = {QStringLiteral("shorts"), QStringLiteral("embed"), QStringLiteral("live"),
                                         QStringLiteral("v")};
  if (segments.size() < 2 || !idPrefixes.contains(segments[0])) return std::nullopt;
  const QString& id = segments[1];
  // "videoseries" has 11 letters and would pass the shape test, but "/embed/videoseries" is the
  // player of a playlist, not a video.
  if (id == u"videoseries" || !idShape.hasMatch(id)) return std::nullopt;
  return id;
}

std::optional<QString> youtubeThumbnailUrl(const QString& link, bool hiRes) {
  const std::optional<QString> id = youtubeVideoId(link);
  if (!id) return std::nullopt;
  return QStringLiteral("https://%1/vi/%2/%3.jpg")
      .arg(kYoutubeThumbnailHost, encodedId(*id),
           hiRes ? QStringLiteral("maxresdefault") : QStringLiteral("mqdefault"));
}

std::optional<QString> spotifyDeepLinkUri(const QString& link, bool preferWeb) {
  if (const std::optional<QString> id = spotifyTrackIdFrom(link))
    return preferWeb ? spotifyTrackPage(*id) : QStringLiteral("spotify:track:") + *id;
  const QString text = link.trimmed();
  if (text.isEmpty() || !parsedUri(text)) return std::nullopt;
  return text;
}

SpotifySearchUris spotifySearchUris(const QString& text) {
  // Encoding keeps the text in one piece within both URIs: "AC/DC live" becomes "AC%2FDC%20live",
  // with no slash left to split the web path.
  const QString encoded = uriComponent(text);
  return {QStringLiteral("spotify:search:") + encoded,
          QStringLiteral("https://%1/search/%2").arg(kSpotifyWebHost, encoded)};
}

// Gives one text per video id, whatever the link's form or extra parameters, which is what lets
// OEmbedYoutubeMetadataService use it as the memo key.
std::optional<QString> youtubeCanonicalUrl(const QString& link) {
  const std::optional<QString> id = youtubeVideoId(link);
  if (!id) return std::nullopt;
  return QStringLiteral("https://%1/%2").arg(kYoutubeShortLinkHost, encodedId(*id));
}

std::optional<QString> youtubePlaylistId(const QString& link) {
  if (!mayNameHostWith(link, u"youtu")) return std::nullopt;
  const std::optional<QUrl> url = parsedUri(link.trimmed());
  if (!url || !isWebScheme(*url)) return std::nullopt;
  const YoutubeHost host = youtubeHostOf(*url);
  if ((host != YoutubeHost::main && host != YoutubeHost::music) || url->path() != u"/playlist") return std::nullopt;
  return nonEmpty(QUrlQuery(*url).queryItemValue(QStringLiteral("list"), QUrl::FullyDecoded));
}

YoutubeTitleArtist youtubeTitleArtistFrom(const std::optional<QString>& authorName,
                                          const std::optional<QString>& title) {
  const QString whole = title.value_or(QString()).trimmed();
  if (const qsizetype dash = whole.indexOf(u" - "); dash >= 0) {
    const QString artist = whole.left(dash).trimmed();
    // Skips the three characters of the separator. Later ones stay in the song: "A - B - C" gives
    // "A" and "B - C".
    const QString song = whole.mid(dash + 3).trimmed();
    if (!artist.isEmpty() && !song.isEmpty()) return {artist, song};
  }
  QString channel = authorName.value_or(QString()).trimmed();
  // The counts 8 and 4 are the lengths of the two suffixes. They are cut in turn, so "BandVEVO -
  // Topic" loses both and gives "Band".
  if (channel.endsWith(u" - Topic")) channel = channel.chopped(8).trimmed();
  if (channel.endsWith(u"VEVO")) channel = channel.chopped(4).trimmed();
  return {channel, whole};
}

QCoro::Task<bool> XdgMimeUriLaunchProbe::canLaunch(QString uri) {
  const QString scheme = QUrl(uri, QUrl::StrictMode).scheme();
  if (scheme.isEmpty()) co_return false;
  QProcess process;
  process.setProgram(program_);
  process.setArguments(
      {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
  // Fires at the end of the process, at a failure to start it, or at the
  // time limit, whichever comes first.
  QTimer settled;
  settled.setSingleShot(true);
  QObject::connect(&process, &QProcess::finished, &settled, [&settled] { settled.start(0); });
  QObject::connect(&process, &QProcess::errorOccurred, &settled, [&settled] { settled.start(0); });
  // Started before the process: if start() reports a failure at once, the handler's 0 ms must
  // replace this limit, not be overwritten by it.
  settled.start(std::chrono::seconds(3));
  process.start();
  co_await settled;
  // A process that has not ended by now, as at the time limit, counts as no. It is killed and
  // given at most 100 ms to go.
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(100);
    co_return false;
  }
  if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    co_return false;
  // Exit code 0 is not enough: output that is blank once trimmed names no handler and counts as
  // no.
  co_return !process.readAllStandardOutput().trimmed().isEmpty();
}

UriLaunchProbe& systemUriLaunchProbe() {
  static XdgMimeUriLaunchProbe probe;
  return probe;
}

QCoro::Task<QString> spotifyLaunchUri(UriLaunchProbe& probe, QString appUri, QString webUri) {
  bool launchable = false;
  try {
    QCoro::Task<bool> asking = probe.canLaunch(appUri);
    launchable = co_await std::move(asking);
  } catch (const std::exception&) {
    launchable = false;
  }
  co_return launchable ? appUri : webUri;
}

QCoro::Task<std::optional<QString>> referenceLaunchUri(ReferenceLink kind, QString link,
                                                       UriLaunchProbe& spotifyAppLaunchable) {
  if (kind == ReferenceLink::youtube) {
    const std::optional<QUrl> url = parsedUri(link.trimmed());
    if (!url || !isWebScheme(*url)) co_return std::nullopt;
    co_return link.trimmed();
  }
  const std::optional<QString> uri = spotifyDeepLinkUri(link);
  if (!uri) co_return std::nullopt;
  const QString scheme = QUrl(*uri, QUrl::StrictMode).scheme().toLower();
  if (scheme == u"spotify") {
    // For a track this second reading gives the web page. Another app URI, such as
    // "spotify:album:abc", has no web form here, so both readings are the same text and the
    // probe's answer changes nothing.
    const std::optional<QString> web = spotifyDeepLinkUri(link, true);
    QCoro::Task<QString> choosing = spotifyLaunchUri(spotifyAppLaunchable, *uri, web.value_or(QString()));
    co_return co_await std::move(choosing);
  }
  // spotifyDeepLinkUri() lets through whatever parses, so this is where "file:" or "mailto:" links
  // and text without a scheme are turned away.
  if (scheme != u"http" && scheme != u"https") co_return std::nullopt;
  co_return uri;
}

}  // namespace qv
