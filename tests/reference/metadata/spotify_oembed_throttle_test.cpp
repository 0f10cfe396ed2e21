/*
 * Checks the two time rules behind the Spotify lookups, with no network involved. The throttle
 * keeps one pause end, turns requests away until then and forgets it once it has passed. The
 * backoff works out how long a failed link waits from its attempt number, a server's wish and a
 * random value.
 */
#include "reference/metadata/spotify_oembed_throttle.h"
#include "reference/metadata/oembed_spotify_metadata_service.h"
#include "reference/metadata/oembed_test_support.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

TEST(SpotifyOEmbedThrottle, APauseIsOnlyExtendedAndEndsByItself) {
  FakeClock clock;
  // run() is given no time, so it has to read the app clock, which this replaces for the length of
  // the test.
  const ScopedAppClock scoped(clock);
  ConcurrencyLimiter limiter(4);
  HeldDelays delays;
  SpotifyOEmbedThrottle throttle(limiter, 250ms, [&](std::chrono::milliseconds d) { return delays.delay(d); });
  const QDateTime t0 = clock.nowUtc();
  throttle.pauseUntil(t0.addSecs(60));
  throttle.pauseUntil(t0.addSecs(30));
  EXPECT_EQ(throttle.pausedUntil(t0), t0.addSecs(60));
  throttle.pauseUntil(t0.addSecs(90));
  EXPECT_EQ(throttle.pausedUntil(t0), t0.addSecs(90));

  std::optional<QDateTime> told;
  const auto request = []() -> QCoro::Task<SpotifyOEmbedResult> { co_return SpotifyOEmbedMissing{}; };
  // The request would give Missing, so nullopt shows that it was not run; the callback receives
  // the end of the pause instead.
  EXPECT_EQ(runTask(throttle.run(request, [&](const QDateTime& end) { told = end; })), std::nullopt);
  EXPECT_EQ(told, t0.addSecs(90));

  // Lands exactly on the end of the pause, which no longer counts as paused.
  clock.advanceMs(90'000);
  EXPECT_EQ(throttle.pausedUntil(clock.nowUtc()), std::nullopt);
  throttle.pauseUntil(t0.addSecs(10));  // the old end was forgotten: a new, earlier pause holds
  EXPECT_EQ(throttle.pausedUntil(t0), t0.addSecs(10));
}

TEST(SpotifyOEmbedBackoff, DoublesWithJitterUpToSixHours) {
  // The base is 60 s * 2^(attempt - 1), give or take a quarter: attempt 3 gives 240 s, so 180 to
  // 300. Attempt 10 gives 30720 s, at least 23040 after jitter, and is cut to 21600. The high
  // attempts check that the doubling does not overflow.
  const struct {
    qint64 attempt;
    double low, high;
  } cases[] = {{1, 45, 75}, {2, 90, 150}, {3, 180, 300}, {10, 21600, 21600}, {31, 21600, 21600}, {1000, 21600, 21600}};
  for (const auto& c : cases) {
    for (double uniform : {0.0, 0.5, 0.999999}) {
      const double got = spotifyOEmbedBackoff(c.attempt, std::nullopt, uniform).count() / 1000.0;
      EXPECT_GE(got, c.low) << c.attempt;
      EXPECT_LE(got, c.high) << c.attempt;
    }
  }
  EXPECT_EQ(spotifyOEmbedBackoff(1, 600s, 0.5), 600s);
  EXPECT_EQ(spotifyOEmbedBackoff(31, 30000s, 0.5), 30000s);
  // At 0.5 the jitter is nil, so 240 s beats the 10 s asked for. The longer of the two wins, and
  // above, 30000 s even exceeds the cap.
  EXPECT_EQ(spotifyOEmbedBackoff(3, 10s, 0.5), 240s);
}

}  // namespace
