/*
 * Judges a pasted link by its text alone, without any network access. Text checks let unrelated
 * input through first; what remains is parsed as a URL and its host compared with the known
 * domains.
 */
#include "reference/audio_url_guard.h"

#include "reference/reference_hosts.h"
#include "reference/reference_links.h"

#include <QUrl>
#include <initializer_list>

namespace qv {
namespace {

bool onDomain(const QString& host, QStringView domain) {
  // The added dot keeps the match on a whole label: for "example.com", "a.example.com" matches but
  // "badexample.com" does not.
  return host == domain || host.endsWith(u'.' + domain.toString());
}

}  // namespace

std::optional<QString> audioUrlRejection(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const bool spotifyUri = trimmed.toLower().startsWith(u"spotify:");
  if (!spotifyUri && !mayNameHostWith(trimmed, u"spotify") && !mayNameHostWith(trimmed, u"youtu")) return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  // A URL that does not parse leaves the host empty and is let through, unless the "spotify:"
  // prefix alone already refuses it.
  const QString host = url.isValid() ? url.host().toLower() : QString();
  if (spotifyUri || (!host.isEmpty() && onDomain(host, kSpotifyDomain)))
    return QStringLiteral(
        "That is a Spotify link. Add it with the Spotify button - this field plays an audio file, and a Spotify link "
        "is not one.");
  if (host.isEmpty()) return std::nullopt;
  for (QStringView domain : {kYoutubeDomain, kYoutubeShortLinkHost, kYoutubePrivacyDomain}) {
    if (onDomain(host, domain))
      return QStringLiteral(
          "That is a YouTube link. Add it with the YouTube button - this field plays an audio file, and a YouTube "
          "link is not one.");
  }
  return std::nullopt;
}

}  // namespace qv
