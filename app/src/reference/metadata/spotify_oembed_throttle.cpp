/*
 * Passes requests through a limiter slot, a pause check and a spacing wait, in that order. run()
 * wraps the request so that the checks happen once the slot is held, not when the caller queues.
 * The pause end and the next free slot are state shared by the runs of one throttle.
 */
#include "reference/metadata/spotify_oembed_throttle.h"

#include "core/clock.h"

#include <qcoro/qcorotimer.h>

namespace qv {

SpotifyOEmbedThrottle::SpotifyOEmbedThrottle(ConcurrencyLimiter& limiter, std::chrono::milliseconds spacing,
                                             Delay delay)
    : limiter_(limiter), spacing_(spacing), delay_(std::move(delay)) {}

void SpotifyOEmbedThrottle::pauseUntil(const QDateTime& until) {
  if (pauseEnd_ && *pauseEnd_ >= until) return;
  pauseEnd_ = until;
}

std::optional<QDateTime> SpotifyOEmbedThrottle::pausedUntil(const QDateTime& now) {
  if (!pauseEnd_) return std::nullopt;
  if (now < *pauseEnd_) return pauseEnd_;
  pauseEnd_.reset();
  return std::nullopt;
}

QCoro::Task<> SpotifyOEmbedThrottle::space() {
  const QDateTime now = appClock().nowUtc();
  const QDateTime slot = nextSlot_ && *nextSlot_ > now ? *nextSlot_ : now;
  // Booked before the wait, so that a run entering meanwhile gets the following slot. With 250 ms
  // spacing, three calls at 0 ms book 0, 250 and 500.
  nextSlot_ = slot.addMSecs(spacing_.count());
  // Alone, a request goes at once; it still moves the next free slot.
  if (slot > now && limiter_.pendingCount() > 0) {
    QCoro::Task<> waiting = delay_(std::chrono::milliseconds(now.msecsTo(slot)));
    co_await std::move(waiting);
  }
}

QCoro::Task<std::optional<SpotifyOEmbedResult>> SpotifyOEmbedThrottle::run(
    std::function<QCoro::Task<SpotifyOEmbedResult>()> request, std::function<void(const QDateTime&)> onPaused) {
  auto gated = [this, request = std::move(request),
                onPaused = std::move(onPaused)]() -> QCoro::Task<std::optional<SpotifyOEmbedResult>> {
    if (const std::optional<QDateTime> end = pausedUntil(appClock().nowUtc())) {
      onPaused(*end);
      co_return std::nullopt;
    }
    QCoro::Task<> spacing = space();
    co_await std::move(spacing);
    // pauseUntil() may have been called during the wait, so the pause is looked at again just
    // before the request starts.
    if (const std::optional<QDateTime> end = pausedUntil(appClock().nowUtc())) {
      onPaused(*end);
      co_return std::nullopt;
    }
    QCoro::Task<SpotifyOEmbedResult> asking = request();
    co_return co_await std::move(asking);
  };
  QCoro::Task<std::optional<SpotifyOEmbedResult>> running = limiter_.run(std::move(gated));
  co_return co_await std::move(running);
}

QCoro::Task<> timerDelay(std::chrono::milliseconds duration) {
  QCoro::Task<> sleeping = QCoro::sleepFor(duration);
  co_await std::move(sleeping);
}

ConcurrencyLimiter& sharedSpotifyOEmbedLimiter() {
  static ConcurrencyLimiter limiter(4);
  return limiter;
}

SpotifyOEmbedThrottle& sharedSpotifyOEmbedThrottle() {
  // The throttle keeps a reference to the limiter. Fetching the limiter here completes it first,
  // so at exit it is destroyed after the throttle.
  static SpotifyOEmbedThrottle throttle(sharedSpotifyOEmbedLimiter(), std::chrono::milliseconds(250), timerDelay);
  return throttle;
}

}  // namespace qv
