#include "reference/reference_links.h"

#include "core/ecma_regex.h"
#include "reference/reference_hosts.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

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
  QString path = url.path(QUrl::FullyDecoded);
  if (path.startsWith(u'/')) path.remove(0, 1);
  if (path.isEmpty()) return {};
  return path.split(u'/');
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

}  // namespace

std::optional<QString> spotifyTrackIdFrom(const QString& link) {
  static thread_local const EcmaRegex trackUri(QStringLiteral("^spotify:track:([A-Za-z0-9]+)"));
  const QString text = link.trimmed();
  if (const EcmaMatch match = trackUri.match(text); match.hasMatch()) return match.captured(1);
  const std::optional<QUrl> url = parsedUri(text);
  if (!url || !onSpotifyDomain(*url)) return std::nullopt;
  const QStringList segments = pathSegments(*url);
  const qsizetype track = segments.indexOf(QStringLiteral("track"));
  if (track < 0 || track + 1 >= segments.size()) return std::nullopt;
  return nonEmpty(segments[track + 1]);
}

std::optional<QString> spotifyOEmbedLookupUrl(const QString& link) {
  if (const std::optional<QString> id = spotifyTrackIdFrom(link))
    return QStringLiteral("https://%1/track/%2").arg(kSpotifyWebHost, *id);
  const QString text = link.trimmed();
  const std::optional<QUrl> url = parsedUri(text);
  if (!url || !isWebScheme(*url) || !onSpotifyDomain(*url)) return std::nullopt;
  return text;
}

QString spotifyHiResThumbnailUrl(const QString& url) {
  static thread_local const EcmaRegex lowRes(kLowResCoverSegment.toString() + QStringLiteral("(?=[A-Za-z0-9])"));
  const EcmaMatch match = lowRes.match(url);
  if (!match.hasMatch()) return url;
  QString rewritten = url;
  return rewritten.replace(match.capturedStart(), match.capturedLength(), kHiResCoverSegment.toString());
}

std::optional<QString> youtubeVideoId(const QString& link) {
  static thread_local const EcmaRegex idShape(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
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
  if (id == u"videoseries" || !idShape.hasMatch(id)) return std::nullopt;
  return id;
}

std::optional<QString> youtubeThumbnailUrl(const QString& link, bool hiRes) {
  const std::optional<QString> id = youtubeVideoId(link);
  if (!id) return std::nullopt;
  return QStringLiteral("https://%1/vi/%2/%3.jpg")
      .arg(kYoutubeThumbnailHost, *id, hiRes ? QStringLiteral("maxresdefault") : QStringLiteral("mqdefault"));
}

}  // namespace qv
