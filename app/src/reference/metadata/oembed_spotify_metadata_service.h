#pragma once

#include "core/shared_result.h"
#include "core/stream.h"
#include "keyboard/one_shot_timers.h"
#include "reference/metadata/spotify_oembed_client.h"
#include "reference/metadata/spotify_oembed_throttle.h"
#include "reference/spotify_metadata_service.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The backoff before retry `attempt` (1 for the first failure): 60 s
// doubling per attempt (at most 2^30), times 0.75 + 0.5 x `uniform` (in
// [0, 1)), capped at 21600 s; a longer `retryDelay` wins. Computed in
// double, so no attempt number overflows.
std::chrono::milliseconds spotifyOEmbedBackoff(qint64 attempt, std::optional<std::chrono::seconds> retryDelay,
                                               double uniform);

// What a Spotify metadata service is built over besides its repository.
struct OEmbedSpotifyMetadataOptions {
  // The process-wide throttle unless a test gives its own.
  SpotifyOEmbedThrottle* throttle = nullptr;
  // The sweep timer's source; the system timers when null.
  OneShotTimers* timers = nullptr;
  // A uniform random number in [0, 1) per backoff; the global generator
  // when empty.
  std::function<double()> jitter;
};

// SpotifyMetadataService over the oEmbed endpoint and the oEmbed cache
// table: a stored answer never costs a request again; failures are retried
// on the backoff schedule, never after a non-success answer below 500.
// Every request goes through the throttle. UI thread; the repository, the
// throttle and the timers outlive the service.
class OEmbedSpotifyMetadataService final : public SpotifyMetadataService {
 public:
  explicit OEmbedSpotifyMetadataService(const OEmbedCacheRepository& cache,
                                        SpotifyOEmbedClient client = SpotifyOEmbedClient(spotifyOEmbedEndpoint()),
                                        OEmbedSpotifyMetadataOptions options = {});
  ~OEmbedSpotifyMetadataService() override;

  QCoro::Task<std::optional<SpotifyOEmbedMetadata>> resolve(QString link) override;
  void prefetch(const QStringList& links) override;
  Stream<QSet<QString>> resolvedUrls() const override { return resolved_.stream(); }
  void sweep() override;
  void dispose() override;

 private:
  using Lookup = SharedResult<std::optional<SpotifyOEmbedMetadata>>;

  // resolve() from the lookup URL on: memo, permanent set, deferral, then a
  // new uncached lookup.
  QCoro::Task<std::optional<SpotifyOEmbedMetadata>> lookup(QString url);
  QCoro::Task<std::optional<SpotifyOEmbedMetadata>> uncachedLookup(QString url);
  QCoro::Task<std::optional<SpotifyOEmbedMetadata>> answer(QString url, std::optional<OEmbedCacheEntry> entry,
                                                           SpotifyOEmbedResult result);
  QCoro::Task<> recordFailure(QString url, std::optional<OEmbedCacheEntry> entry, bool permanent,
                              std::optional<std::chrono::seconds> retryDelay = std::nullopt);
  QCoro::Task<> sweepDue(QStringList urls);
  void rememberPermanent(const QString& url);
  void defer(const QString& url, const QDateTime& until);
  void clearDeferral(const QString& url);
  void scheduleSweep();
  std::chrono::milliseconds backoff(qint64 attempt, std::optional<std::chrono::seconds> retryDelay = std::nullopt);

  const OEmbedCacheRepository& cache_;
  SpotifyOEmbedClient client_;
  SpotifyOEmbedThrottle& throttle_;
  OneShotTimers& timers_;
  std::function<double()> jitter_;
  QHash<QString, std::shared_ptr<Lookup>> memo_;
  QSet<QString> permanent_;
  QHash<QString, QDateTime> deferrals_;
  int unavailableInARow_ = 0;
  std::unique_ptr<OneShotTimer> sweepTimer_;
  std::optional<QDateTime> sweepDueAt_;
  StreamController<QSet<QString>> resolved_;
  bool disposed_ = false;
  // Expires with the service; lookups that resume after it stop.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace qv
