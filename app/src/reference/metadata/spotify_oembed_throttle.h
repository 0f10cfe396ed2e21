#pragma once

#include "core/concurrency_limiter.h"
#include "reference/metadata/spotify_oembed_client.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <chrono>
#include <functional>
#include <optional>

namespace qv {

// The one gate of every Spotify oEmbed request of the process: at most its
// limiter's count at once, spaced `spacing` apart while others wait, and
// none during a pause (after a rate limit or an outage). The time is
// appClock()'s; waits go through the delay function. UI thread.
class SpotifyOEmbedThrottle {
 public:
  using Delay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

  SpotifyOEmbedThrottle(ConcurrencyLimiter& limiter, std::chrono::milliseconds spacing, Delay delay);

  // Runs `request` in a limiter slot once its spacing allows, and gives its
  // result; none when the throttle is paused before or after the spacing
  // wait (`onPaused` then receives the pause end).
  QCoro::Task<std::optional<SpotifyOEmbedResult>> run(std::function<QCoro::Task<SpotifyOEmbedResult>()> request,
                                                      std::function<void(const QDateTime&)> onPaused);

  // Extends the pause to `until`; an end at or after it stays.
  void pauseUntil(const QDateTime& until);
  // The pause end while a pause is on at `now`; none (and the pause is
  // forgotten) once it has passed.
  std::optional<QDateTime> pausedUntil(const QDateTime& now);

  ConcurrencyLimiter& limiter() const { return limiter_; }

 private:
  QCoro::Task<> space();

  ConcurrencyLimiter& limiter_;
  std::chrono::milliseconds spacing_;
  Delay delay_;
  std::optional<QDateTime> pauseEnd_;
  std::optional<QDateTime> nextSlot_;
};

// A wait on a QTimer: the production delay function.
QCoro::Task<> timerDelay(std::chrono::milliseconds duration);

// The process-wide limiter of 4 and the throttle over it with 250 ms
// spacing, shared by every Spotify metadata service, so that a rate limit
// met by one pauses all. Made at first use.
ConcurrencyLimiter& sharedSpotifyOEmbedLimiter();
SpotifyOEmbedThrottle& sharedSpotifyOEmbedThrottle();

}  // namespace qv
