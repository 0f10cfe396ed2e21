/*
 * Resolves Spotify links to metadata, trying memory, then the cache table, then a throttled
 * request. Concurrent callers for one URL share a memo entry; a success stays there, while a
 * failure leaves it for either the permanent set or a deferral with a retry time. One timer, armed
 * for the earliest deferral, sweeps the due URLs through the same lookup and announces those that
 * resolved. Coroutines hold a weak pointer to life_ and test it after a wait before they touch
 * members again.
 */
#include "reference/metadata/oembed_spotify_metadata_service.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/exit_flag.h"
#include "reference/reference_links.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

namespace qv {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr seconds kDefaultRateLimitPause{60};
constexpr seconds kOutagePause{60};
constexpr int kOutageAfter = 5;
constexpr milliseconds kShortestSweepDelay{1000};

}  // namespace

milliseconds spotifyOEmbedBackoff(qint64 attempt, std::optional<seconds> retryDelay, double uniform) {
  // Attempts below 1 count as the first, and the exponent stops at 30.
  const double k = static_cast<double>(std::clamp<qint64>(attempt - 1, 0, 30));
  const double base = 60.0 * std::pow(2.0, k);
  // Attempt 3 with uniform 0.5 gives 60 x 4 x 1.0 = 240 s. From attempt 10 on even the smallest
  // factor gives 23040 s, so the cap of 21600 s applies. A longer retryDelay is returned as it is,
  // beyond the cap and without jitter.
  const double waited = std::min(base * (0.75 + 0.5 * uniform), 21600.0);
  const milliseconds backoff(std::llround(waited * 1000.0));
  if (retryDelay && *retryDelay > backoff) return *retryDelay;
  return backoff;
}

OEmbedSpotifyMetadataService::OEmbedSpotifyMetadataService(const OEmbedCacheRepository& cache,
                                                           SpotifyOEmbedClient client,
                                                           OEmbedSpotifyMetadataOptions options)
    : cache_(cache),
      client_(std::move(client)),
      throttle_(options.throttle ? *options.throttle : sharedSpotifyOEmbedThrottle()),
      timers_(options.timers ? *options.timers : systemTimers()),
      jitter_(options.jitter ? std::move(options.jitter)
                             : [] { return QRandomGenerator::global()->generateDouble(); }) {}

OEmbedSpotifyMetadataService::~OEmbedSpotifyMetadataService() = default;

QCoro::Task<std::optional<SpotifyOEmbedMetadata>> OEmbedSpotifyMetadataService::resolve(QString link) {
  const std::optional<QString> url = spotifyOEmbedLookupUrl(link);
  if (!url) co_return std::nullopt;
  QCoro::Task<std::optional<SpotifyOEmbedMetadata>> looking = lookup(*url);
  co_return co_await std::move(looking);
}

void OEmbedSpotifyMetadataService::prefetch(const QStringList& links) {
  for (const QString& link : links) {
    const std::optional<QString> url = spotifyOEmbedLookupUrl(link);
    if (!url) continue;
    // Started at once; the lookup never fails, so nothing awaits it.
    (void)lookup(*url);
  }
}

QCoro::Task<std::optional<SpotifyOEmbedMetadata>> OEmbedSpotifyMetadataService::lookup(QString url) {
  // The memo comes before the deferral, because a retry under way still has its old deferral and
  // later callers should join it.
  std::shared_ptr<Lookup> shared = memo_.value(url);
  if (!shared) {
    if (permanent_.contains(url)) co_return std::nullopt;
    const auto deferral = deferrals_.constFind(url);
    if (deferral != deferrals_.constEnd() && *deferral > appClock().nowUtc()) co_return std::nullopt;
    // Nothing is memoized or deferred during exit; work already in the memo can still be joined.
    if (isExitInFlight()) co_return std::nullopt;
    shared = std::make_shared<Lookup>();
    memo_.insert(url, shared);
  }
  // `shared` keeps the outcome alive should the lookup leave the memo
  // before its first wait.
  QCoro::Task<std::optional<SpotifyOEmbedMetadata>> getting = shared->get([this, url] { return uncachedLookup(url); });
  co_return co_await std::move(getting);
}

// Does the work behind one memo entry. Each path without metadata must end in defer() or
// rememberPermanent() while the service lives, since those remove the memo entry; otherwise the
// empty result would be served for good.
QCoro::Task<std::optional<SpotifyOEmbedMetadata>> OEmbedSpotifyMetadataService::uncachedLookup(QString url) {
  const std::weak_ptr<int> alive = life_;
  try {
    QCoro::Task<std::optional<OEmbedCacheEntry>> reading = cache_.getEntry(url);
    const std::optional<OEmbedCacheEntry> entry = co_await std::move(reading);
    if (alive.expired()) co_return std::nullopt;
    if (entry && entry->metadata) {
      clearDeferral(url);
      co_return entry->metadata;
    }
    if (entry && entry->permanentFailure) {
      rememberPermanent(url);
      co_return std::nullopt;
    }
    const QDateTime now = appClock().nowUtc();
    // Carries a retry time stored by an earlier run over into memory, so a restart does not
    // shorten the wait.
    if (entry && !entry->canRetryAt(now)) {
      defer(url, entry->retryAt.value_or(now));
      co_return std::nullopt;
    }
    // Shared with the callback, so the pause end has an owner independent of this coroutine's
    // frame.
    auto pauseEnd = std::make_shared<std::optional<QDateTime>>();
    const SpotifyOEmbedClient client = client_;
    QCoro::Task<std::optional<SpotifyOEmbedResult>> fetching = throttle_.run(
        [client, url] { return client.fetch(url); }, [pauseEnd](const QDateTime& end) { *pauseEnd = end; });
    const std::optional<SpotifyOEmbedResult> result = co_await std::move(fetching);
    if (alive.expired()) co_return std::nullopt;
    // No result means there is no answer to judge: no failed attempt is recorded, and the URL
    // waits until the reported pause end, or is due at once if none was reported.
    if (!result) {
      defer(url, pauseEnd->value_or(appClock().nowUtc()));
      co_return std::nullopt;
    }
    QCoro::Task<std::optional<SpotifyOEmbedMetadata>> answering = answer(url, entry, *result);
    co_return co_await std::move(answering);
  } catch (...) {
    // A database error, or any other, becomes the first retry's deferral.
  }
  // Reached only after an exception, also one from storing an answer. The wait is that of attempt
  // 1, 45 to 75 s, and replaces a deferral set before the failing write.
  if (!alive.expired()) defer(url, appClock().nowUtc().addMSecs(backoff(1).count()));
  co_return std::nullopt;
}

QCoro::Task<std::optional<SpotifyOEmbedMetadata>> OEmbedSpotifyMetadataService::answer(
    QString url, std::optional<OEmbedCacheEntry> entry, SpotifyOEmbedResult result) {
  const std::weak_ptr<int> alive = life_;
  const QDateTime now = appClock().nowUtc();
  if (const auto* found = std::get_if<SpotifyOEmbedFound>(&result)) {
    unavailableInARow_ = 0;
    const SpotifyOEmbedMetadata metadata = found->metadata;
    QCoro::Task<> storing = cache_.put(metadata);
    // The metadata is stored before it is returned; if storing throws, the caller gets none and
    // the URL is deferred.
    co_await std::move(storing);
    if (alive.expired()) co_return std::nullopt;
    clearDeferral(url);
    co_return metadata;
  }
  if (std::holds_alternative<SpotifyOEmbedMissing>(result)) {
    unavailableInARow_ = 0;
    QCoro::Task<> recording = recordFailure(url, entry, true);
    co_await std::move(recording);
    if (!alive.expired()) rememberPermanent(url);
    co_return std::nullopt;
  }
  if (const auto* limited = std::get_if<SpotifyOEmbedRateLimited>(&result)) {
    unavailableInARow_ = 0;
    const seconds delay = limited->retryAfter.value_or(kDefaultRateLimitPause);
    // Holds back the whole throttle, not just this URL. The same delay goes to recordFailure() as
    // a lower bound: 120 s beats a first backoff of at most 75 s.
    throttle_.pauseUntil(now.addSecs(delay.count()));
    QCoro::Task<> recording = recordFailure(url, entry, false, delay);
    co_await std::move(recording);
    co_return std::nullopt;
  }
  // Counts unavailable answers in a row across all URLs; any other kind of answer resets it. The
  // fifth pauses the throttle for 60 s and counting starts over.
  if (++unavailableInARow_ >= kOutageAfter) {
    unavailableInARow_ = 0;
    throttle_.pauseUntil(now.addSecs(kOutagePause.count()));
  }
  QCoro::Task<> recording = recordFailure(url, entry, false);
  co_await std::move(recording);
  co_return std::nullopt;
}

QCoro::Task<> OEmbedSpotifyMetadataService::recordFailure(QString url, std::optional<OEmbedCacheEntry> entry,
                                                          bool permanent, std::optional<seconds> retryDelay) {
  const qint64 attempt = (entry ? entry->failureAttempts : 0) + 1;
  const QDateTime now = appClock().nowUtc();
  std::optional<QDateTime> retryAt;
  if (permanent) {
    clearDeferral(url);
  } else {
    // The deferral is set before the write is awaited, so callers arriving meanwhile are already
    // turned away. No member is used after that wait, which is why no life check follows.
    retryAt = now.addMSecs(backoff(attempt, retryDelay).count());
    defer(url, *retryAt);
  }
  QCoro::Task<> writing = cache_.recordFailure(url, attempt, now, permanent, retryAt);
  co_await std::move(writing);
}

void OEmbedSpotifyMetadataService::rememberPermanent(const QString& url) {
  permanent_.insert(url);
  clearDeferral(url);
  memo_.remove(url);
}

void OEmbedSpotifyMetadataService::defer(const QString& url, const QDateTime& until) {
  deferrals_.insert(url, until);
  // Must come before scheduleSweep(), which skips URLs still in the memo.
  memo_.remove(url);
  scheduleSweep();
}

void OEmbedSpotifyMetadataService::clearDeferral(const QString& url) {
  // The timer goes only with the last deferral; otherwise it may fire with nothing due, and the
  // sweep then arms the next one.
  if (!deferrals_.remove(url) || !deferrals_.isEmpty()) return;
  sweepTimer_.reset();
  sweepDueAt_.reset();
}

void OEmbedSpotifyMetadataService::scheduleSweep() {
  if (disposed_) return;
  std::optional<QDateTime> earliest;
  for (auto it = deferrals_.cbegin(); it != deferrals_.cend(); ++it) {
    // A memoized URL is already being retried; counting its expired deferral would keep arming the
    // timer for it.
    if (memo_.contains(it.key())) continue;
    if (!earliest || it.value() < *earliest) earliest = it.value();
  }
  if (!earliest) return;
  // A timer due no later than needed stays, as its sweep reschedules at the end.
  if (sweepTimer_ && sweepDueAt_ && *sweepDueAt_ <= *earliest) return;
  sweepTimer_.reset();
  sweepDueAt_ = earliest;
  const milliseconds left(appClock().nowUtc().msecsTo(*earliest));
  // An overdue deferral gives a negative remainder, which becomes 1 s rather than an immediate
  // sweep.
  sweepTimer_ = timers_.start(std::max(left, kShortestSweepDelay), [this] { sweep(); });
}

void OEmbedSpotifyMetadataService::sweep() {
  if (disposed_) return;
  sweepTimer_.reset();
  sweepDueAt_.reset();
  const QDateTime now = appClock().nowUtc();
  // Keys are copied out first, because lookups change deferrals_ and would invalidate the
  // iterators.
  QStringList due;
  for (auto it = deferrals_.cbegin(); it != deferrals_.cend(); ++it) {
    if (it.value() <= now) due << it.key();
  }
  runDetached(QStringLiteral("Spotify metadata sweep"), sweepDue(due));
}

QCoro::Task<> OEmbedSpotifyMetadataService::sweepDue(QStringList urls) {
  const std::weak_ptr<int> alive = life_;
  std::vector<QCoro::Task<std::optional<SpotifyOEmbedMetadata>>> lookups;
  // Each lookup starts here, before the first is awaited, so the due URLs run side by side and one
  // slow answer does not delay the start of the rest.
  for (const QString& url : urls) lookups.push_back(lookup(url));
  QSet<QString> resolved;
  for (size_t i = 0; i < lookups.size(); ++i) {
    const std::optional<SpotifyOEmbedMetadata> found = co_await std::move(lookups[i]);
    if (alive.expired()) co_return;
    if (found) resolved.insert(urls[static_cast<qsizetype>(i)]);
  }
  if (!resolved.isEmpty() && !disposed_) resolved_.add(resolved);
  // Needed even when nothing resolved: sweep() dropped the timer, and deferrals that were not yet
  // due need a new one.
  scheduleSweep();
}

// Stops the sweeps and announcements only; lookups do not test disposed_ and still answer.
void OEmbedSpotifyMetadataService::dispose() {
  disposed_ = true;
  sweepTimer_.reset();
  sweepDueAt_.reset();
  resolved_.close();
}

milliseconds OEmbedSpotifyMetadataService::backoff(qint64 attempt, std::optional<seconds> retryDelay) {
  return spotifyOEmbedBackoff(attempt, retryDelay, jitter_());
}

}  // namespace qv
