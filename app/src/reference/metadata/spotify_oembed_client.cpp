/*
 * Asks the Spotify endpoint about one URL and sorts what comes back into the outcomes of
 * SpotifyOEmbedResult. fetch() sends the request through getOEmbed(), judges the status first and
 * reads the body only for a 200. Standard exceptions from the request become an outcome instead of
 * reaching the caller.
 */
#include "reference/metadata/spotify_oembed_client.h"

#include "core/ecma_regex.h"
#include "core/text.h"
#include "reference/metadata/oembed_json.h"
#include "reference/metadata/oembed_request.h"
#include "reference/reference_hosts.h"

#include <exception>

namespace qv {

SpotifyOEmbedClient::SpotifyOEmbedClient(QString endpoint, std::chrono::milliseconds deadline,
                                         QNetworkAccessManager* network)
    : endpoint_(std::move(endpoint)), deadline_(deadline), network_(network ? network : &oEmbedNetworkAccess()) {}

QCoro::Task<SpotifyOEmbedResult> SpotifyOEmbedClient::fetch(QString lookupUrl) const {
  // Copies: the client may be gone when the request ends.
  QNetworkAccessManager* network = network_;
  const QString endpoint = endpoint_;
  const std::chrono::milliseconds deadline = deadline_;
  OEmbedAnswer answer;
  try {
    QCoro::Task<OEmbedAnswer> asking = getOEmbed(*network, endpoint, {{QStringLiteral("url"), lookupUrl}}, deadline);
    answer = co_await std::move(asking);
  } catch (const std::exception&) {
    co_return SpotifyOEmbedUnavailable{};
  }
  // The order matters: 429 must be taken out before the last test, which would count it as
  // missing. So 503 is unavailable, while 404 is missing.
  if (answer.status == 429) co_return SpotifyOEmbedRateLimited{retryAfterOf(answer.retryAfter)};
  if (answer.status >= 500) co_return SpotifyOEmbedUnavailable{};
  if (answer.status != 200) co_return SpotifyOEmbedMissing{};
  const std::optional<OEmbedFields> fields = oEmbedFields(
      answer.body, {QStringLiteral("title"), QStringLiteral("thumbnail_url"), QStringLiteral("provider_name")});
  if (!fields) co_return SpotifyOEmbedUnavailable{};
  co_return SpotifyOEmbedFound{SpotifyOEmbedMetadata{
      .url = lookupUrl, .title = (*fields)[0], .thumbnailUrl = (*fields)[1], .providerName = (*fields)[2]}};
}

std::optional<std::chrono::seconds> SpotifyOEmbedClient::retryAfterOf(const QByteArray& header) {
  constexpr qint64 kOneYear = 365LL * 24 * 60 * 60;
  const QString text = QString::fromLatin1(header).trimmed();
  const std::optional<qint64> seconds = parseStrictInt(text);
  // Digits past 64 bits are a very long delay, not none.
  static thread_local const EcmaRegex digits(QStringLiteral("^\\+?[0-9]+$"));
  // Twenty nines do not fit 64 bits, so the parse gives none, yet the pattern matches and the
  // delay is a year. A date fails both and gives none.
  if (!seconds && digits.hasMatch(text)) return std::chrono::seconds(kOneYear);
  if (!seconds || *seconds <= 0) return std::nullopt;
  // The cap is 31536000 seconds, so a header of 40000000 is cut to that.
  return std::chrono::seconds(std::min(*seconds, kOneYear));
}

QString spotifyOEmbedEndpoint() { return QStringLiteral("https://%1/oembed").arg(kSpotifyWebHost); }

}  // namespace qv
