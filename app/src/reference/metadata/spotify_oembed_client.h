#pragma once

#include "repositories/oembed_cache_repository.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>
#include <variant>

class QNetworkAccessManager;

namespace qv {

// The outcomes of one Spotify oEmbed request.
struct SpotifyOEmbedFound {
  SpotifyOEmbedMetadata metadata;
};
// 429: the delay the endpoint asked for, if it gave a usable one.
struct SpotifyOEmbedRateLimited {
  std::optional<std::chrono::seconds> retryAfter;
};
// Any other non-success answer below 500: the link does not exist for it.
struct SpotifyOEmbedMissing {};
// No usable answer: network failure, time-out, server error, unreadable body.
struct SpotifyOEmbedUnavailable {};
using SpotifyOEmbedResult =
    std::variant<SpotifyOEmbedFound, SpotifyOEmbedRateLimited, SpotifyOEmbedMissing, SpotifyOEmbedUnavailable>;

// The client of Spotify's oEmbed endpoint ("https://" + the web host +
// "/oembed" in production). UI thread.
class SpotifyOEmbedClient {
 public:
  explicit SpotifyOEmbedClient(QString endpoint, std::chrono::milliseconds deadline = std::chrono::seconds(6),
                               QNetworkAccessManager* network = nullptr);

  // One request for `lookupUrl` (its "url" parameter). The answer is hostile
  // until checked: only a JSON object whose "title", "thumbnail_url" and
  // "provider_name" are strings, null or absent is Found. Never fails.
  QCoro::Task<SpotifyOEmbedResult> fetch(QString lookupUrl) const;

  // The delay of a "retry-after" header: a positive decimal number of
  // seconds, at most one year; none for anything else (a date, 0, negative).
  static std::optional<std::chrono::seconds> retryAfterOf(const QByteArray& header);

 private:
  QString endpoint_;
  std::chrono::milliseconds deadline_;
  QNetworkAccessManager* network_;
};

// The production endpoint.
QString spotifyOEmbedEndpoint();

}  // namespace qv
