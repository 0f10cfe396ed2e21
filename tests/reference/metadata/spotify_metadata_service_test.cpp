/*
 * Runs the Spotify metadata service against a real cache repository, a loopback HTTP server and
 * fake time. A link is first reduced to its lookup URL, then looked up in the cache, and only then
 * asked for through the throttle and the client; the outcome is stored for later calls. Links that
 * failed for now come back through a sweep on a timer. Two kinds of time are in play: the app
 * clock decides what is due, and the fake timers decide when a sweep or a held delay fires, so
 * tests often move both.
 */
#include "core/errors.h"
#include "core/exit_flag.h"
#include "fakes/library_database_fixture.h"
#include "fakes/loopback_http_server.h"
#include "reference/metadata/oembed_spotify_metadata_service.h"
#include "reference/metadata/oembed_test_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <random>

using namespace qv;
using namespace Qt::StringLiterals;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// The result already has the form of a lookup URL, so it serves as the link, as the cache key and
// as the expected "url" parameter.
QString track(int n) { return QStringLiteral("https://open.spotify.com/track/track%1").arg(n); }

const QByteArray kFound = R"({"title":"Song","thumbnail_url":"https://i.scdn.co/t","provider_name":"Spotify"})";

class SpotifyMetadataServiceTest : public LibraryDatabaseTest {
 protected:
  void SetUp() override {
    // The base goes first because start() builds the cache on db().
    LibraryDatabaseTest::SetUp();
    start();
  }
  void TearDown() override {
    // A lookup still on the wire (its answer read after the test's last
    // look) runs in the fixture's limiter, which must outlive it.
    pumpUntil([this] { return limiter.runningCount() == 0 && limiter.pendingCount() == 0; });
    // The service works on a reference to the cache, and the cache on the database, so they are
    // taken down in that order.
    service_.reset();
    cache_.reset();
    LibraryDatabaseTest::TearDown();
  }

  // A service over the database as it is now (after reopen(): a restart).
  void start() {
    // Without this reset, the assignment to cache_ below would destroy the old cache while the old
    // service still refers to it. The throttle, limiter and timers are kept, so a pause outlasts
    // this kind of restart.
    service_.reset();
    cache_ = std::make_unique<DriftOEmbedCacheRepository>(db());
    // The timeout runs in real time and has to stay above the 2000 ms answer delay used in the
    // last test.
    service_ = std::make_unique<OEmbedSpotifyMetadataService>(
        *cache_, SpotifyOEmbedClient(server.url(QStringLiteral("/oembed")), 5000ms),
        OEmbedSpotifyMetadataOptions{&throttle, &sweepTimers, [this] { return uniform(rng); }});
  }
  // Replaces what the server says from now on; requests already recorded stay in the count.
  void answer(int status, QByteArray body = {}, QMap<QByteArray, QByteArray> headers = {}) {
    LoopbackHttpServer::Route route = LoopbackHttpServer::answering(status, std::move(body));
    route.headers = std::move(headers);
    server.route(QStringLiteral("/oembed"), route);
  }
  std::optional<SpotifyOEmbedMetadata> resolve(const QString& link) { return runTask(service_->resolve(link)); }
  std::optional<OEmbedCacheEntry> stored(const QString& url) { return runTask(cache_->getEntry(url)); }
  int requests() const { return static_cast<int>(server.requests().size()); }
  // Gives -1 when no time is set, so a missing stamp fails the range checks instead of being
  // dereferenced.
  double secondsAhead(const std::optional<QDateTime>& t) const { return t ? now().msecsTo(*t) / 1000.0 : -1; }

  LoopbackHttpServer server;
  ConcurrencyLimiter limiter{4};
  HeldDelays delays;
  // Spaces requests by 250 ms. The waiting itself goes through HeldDelays, so a lookup told to
  // wait stays put until the test advances delays.timers.
  SpotifyOEmbedThrottle throttle{limiter, 250ms, [this](std::chrono::milliseconds d) { return delays.delay(d); }};
  FakeTimers sweepTimers;
  // The fixed seed makes the retry jitter the same on every run.
  std::mt19937 rng{43};
  std::uniform_real_distribution<double> uniform{0.0, 1.0};
  std::unique_ptr<DriftOEmbedCacheRepository> cache_;
  std::unique_ptr<OEmbedSpotifyMetadataService> service_;
};

TEST_F(SpotifyMetadataServiceTest, TwoViewsShareOneRequestAndTheAnswerOutlivesARestart) {
  answer(200, kFound);
  const QString link = QStringLiteral(" spotify:track:track1 ");
  // Both lookups are started before either is awaited, so the second one meets the first still in
  // flight. The spaces, the URI form and the "?si=x" all reduce to track(1).
  QCoro::Task<std::optional<SpotifyOEmbedMetadata>> first = service_->resolve(link);
  QCoro::Task<std::optional<SpotifyOEmbedMetadata>> second = service_->resolve(track(1) + QStringLiteral("?si=x"));
  const SpotifyOEmbedMetadata want{track(1), u"Song"_s, u"https://i.scdn.co/t"_s, u"Spotify"_s};
  EXPECT_EQ(runTask(std::move(first)), want);
  EXPECT_EQ(runTask(std::move(second)), want);
  ASSERT_EQ(requests(), 1);
  EXPECT_EQ(queryValue(server.requests()[0], QStringLiteral("url")), track(1));

  // The new service has nothing in memory, so the answer that follows must come from the database.
  reopen();
  start();
  EXPECT_EQ(resolve(link), want);
  EXPECT_EQ(requests(), 1);
}

TEST_F(SpotifyMetadataServiceTest, AMissingLinkIsAskedOnceAlsoAcrossARestart) {
  answer(404, "no such track");
  EXPECT_EQ(resolve(track(1)), std::nullopt);
  EXPECT_EQ(resolve(track(1)), std::nullopt);
  EXPECT_EQ(requests(), 1);
  EXPECT_TRUE(stored(track(1))->permanentFailure);
  reopen();
  start();
  EXPECT_EQ(resolve(track(1)), std::nullopt);
  EXPECT_EQ(requests(), 1);
  // A permanent failure is not due again, so it leaves no sweep timer behind.
  EXPECT_EQ(sweepTimers.pending(), 0);
}

TEST_F(SpotifyMetadataServiceTest, ALinkThatIsNoSpotifyLinkTouchesNeitherDatabaseNorNetwork) {
  // From here on, database statements are collected in traced; an empty list shows that the link
  // was turned down before the cache was read.
  startTrace();
  EXPECT_EQ(resolve(QStringLiteral("https://example.com/track/1")), std::nullopt);
  EXPECT_EQ(resolve(QStringLiteral("spotify:track:")), std::nullopt);
  EXPECT_TRUE(traced.isEmpty()) << traced.join(u'\n').toStdString();
  EXPECT_EQ(requests(), 0);
}

// A cache whose reads fail, as a database that went away does.
class FailingCache final : public OEmbedCacheRepository {
 public:
  QCoro::Task<std::optional<OEmbedCacheEntry>> getEntry(QString) const override {
    // The co_return below makes this function a coroutine, so the exception is kept in the task
    // and appears when it is awaited. Without it, the throw would leave the call itself.
    throw StateError(QStringLiteral("database closed"));
    co_return std::nullopt;
  }
  QCoro::Task<> put(SpotifyOEmbedMetadata) const override { co_return; }
  QCoro::Task<> recordFailure(QString, qint64, QDateTime, bool, std::optional<QDateTime>) const override { co_return; }
};

TEST_F(SpotifyMetadataServiceTest, ADatabaseErrorDefersTheLinkInsteadOfFailingTheCaller) {
  answer(200, kFound);
  FailingCache failing;
  // Uses a local service in place of the fixture's, declared after the failing cache so that it is
  // destroyed before it.
  OEmbedSpotifyMetadataService service(failing, SpotifyOEmbedClient(server.url(QStringLiteral("/oembed"))),
                                       OEmbedSpotifyMetadataOptions{&throttle, &sweepTimers, [] { return 0.5; }});
  EXPECT_EQ(runTask(service.resolve(track(1))), std::nullopt);
  EXPECT_EQ(runTask(service.resolve(track(1))), std::nullopt);  // deferred: not read again
  EXPECT_EQ(requests(), 0);
  // Two calls for the same link share one sweep timer.
  EXPECT_EQ(sweepTimers.pending(), 1);
}

TEST_F(SpotifyMetadataServiceTest, NoLookupStartsOnceExitHasBegun) {
  answer(200, kFound);
  setExitInFlight();
  startTrace();
  EXPECT_EQ(resolve(track(1)), std::nullopt);
  // The flag belongs to the process, not to the fixture, so it is cleared before the remaining
  // checks and cannot reach another test. The EXPECT above does not return early, so this line is
  // reached.
  resetExitInFlightForTesting();
  EXPECT_TRUE(traced.isEmpty());
  EXPECT_EQ(requests(), 0);
}

TEST_F(SpotifyMetadataServiceTest, ARateLimitWithoutRetryAfterPausesEveryLookupForAMinute) {
  answer(429);
  EXPECT_EQ(resolve(track(1)), std::nullopt);
  // The pause is exactly 60 s, while the link's own retry time is 60 s with a jitter of a quarter
  // either way, from 45 to 75 s.
  EXPECT_EQ(throttle.pausedUntil(now()), now().addSecs(60));
  const std::optional<OEmbedCacheEntry> entry = stored(track(1));
  EXPECT_GE(secondsAhead(entry->retryAt), 45);
  EXPECT_LE(secondsAhead(entry->retryAt), 75);
  EXPECT_FALSE(entry->permanentFailure);

  answer(200, kFound);
  EXPECT_EQ(resolve(track(2)), std::nullopt);  // paused: not even asked
  EXPECT_EQ(requests(), 1);
}

TEST_F(SpotifyMetadataServiceTest, ARetryAfterSetsBothThePauseAndTheRetryTime) {
  answer(429, {}, {{"Retry-After", "600"}});
  EXPECT_EQ(resolve(track(1)), std::nullopt);
  EXPECT_EQ(throttle.pausedUntil(now()), now().addSecs(600));
  // The header's 600 s is longer than the first backoff and is taken without jitter, so exact
  // equality holds while the clock stands still.
  EXPECT_EQ(secondsAhead(stored(track(1))->retryAt), 600);
}

TEST_F(SpotifyMetadataServiceTest, UnreadableAnswersAreUnavailableAndTheFifthInARowPausesLookups) {
  // A found, a missing and a rate-limited answer each reset the count.
  int link = 0;
  // Takes a new link each time, because one that has just failed is deferred and would send
  // nothing. The bodies alternate between a wrong field type and a JSON array. An ASSERT in here
  // leaves only the lambda, not the test.
  const auto unavailable = [&](int times) {
    for (int i = 0; i < times; ++i) {
      answer(200, i % 2 ? QByteArray("[1]") : QByteArray(R"({"title": 7})"));
      EXPECT_EQ(resolve(track(++link)), std::nullopt);
      const std::optional<OEmbedCacheEntry> entry = stored(track(link));
      ASSERT_TRUE(entry);
      EXPECT_FALSE(entry->permanentFailure);
      EXPECT_EQ(entry->metadata, std::nullopt);
    }
  };
  unavailable(4);
  answer(200, kFound);
  ASSERT_TRUE(resolve(track(++link)));
  unavailable(4);
  answer(404);
  EXPECT_EQ(resolve(track(++link)), std::nullopt);
  unavailable(4);
  // Twelve unreadable answers have come in by now, but the longest unbroken run is four.
  EXPECT_EQ(throttle.pausedUntil(now()), std::nullopt);
  unavailable(1);
  EXPECT_EQ(throttle.pausedUntil(now()), now().addSecs(60));
  // 4 + 1 + 4 + 1 + 4 + 1 = 15: every lookup reached the server, so no pause began before the last
  // one.
  EXPECT_EQ(requests(), 15);
}

TEST_F(SpotifyMetadataServiceTest, TheSweepRetriesDueLookupsAndPublishesOnlyItsSuccesses) {
  QList<QSet<QString>> published;
  bool ended = false;
  const Subscription listening = service_->resolvedUrls().listen([&](const QSet<QString>& urls) { published << urls; },
                                                                 nullptr, [&] { ended = true; });

  // Two links that failed before, due again half a second from now (stored
  // stamps are whole seconds).
  runTask(cache_->recordFailure(track(1), 1, now(), false, now().addSecs(1)));
  runTask(cache_->recordFailure(track(2), 1, now(), false, now().addSecs(1)));
  // Both links are now 500 ms short of being due, so resolving them defers them without a request.
  clock.advanceMs(500);
  EXPECT_EQ(resolve(track(1)), std::nullopt);
  EXPECT_EQ(resolve(track(2)), std::nullopt);
  EXPECT_EQ(requests(), 0);

  // The sweep waits at least a second, though the deferrals are due sooner.
  sweepTimers.advance(999ms);
  EXPECT_EQ(requests(), 0);
  // Moves the app clock past the due time, 1500 ms after the start against a retry at 1000 ms.
  // Advancing only the timers would run a sweep that finds nothing due.
  clock.advanceMs(1000);
  server.route(QStringLiteral("/oembed"), LoopbackHttpServer::answering(200, kFound));
  sweepTimers.advance(1ms);
  pumpUntil([&] { return !published.isEmpty(); });
  EXPECT_EQ(requests(), 2);
  // One sweep publishes its successes together, as a single set.
  EXPECT_EQ(published, (QList<QSet<QString>>{{track(1), track(2)}}));

  // A retry that fails again publishes nothing.
  runTask(cache_->recordFailure(track(3), 1, now(), false, now().addSecs(2)));
  EXPECT_EQ(resolve(track(3)), std::nullopt);
  answer(500);
  clock.advanceMs(3000);
  sweepTimers.advance(2000ms);
  pumpUntil([&] { return requests() == 3; });
  // The request count rises before the answer has been handled, so the loop is drained to give a
  // wrong publication the chance to show up.
  drainEvents();
  EXPECT_EQ(published.size(), 1);
  EXPECT_TRUE(stored(track(3))->retryAt);

  // After dispose nothing is swept and the stream has ended.
  service_->dispose();
  EXPECT_TRUE(ended);
  clock.advanceMs(86'400'000);
  // Tries both ways in, a direct call and the timer. A day has passed and track(3) is long due,
  // yet the count stays at 3.
  service_->sweep();
  sweepTimers.advance(std::chrono::hours(24));
  drainEvents();
  EXPECT_EQ(requests(), 3);
}

TEST_F(SpotifyMetadataServiceTest, SixLookupsAtOnceSendFourThenTheSixthThenTheFifthAtItsSlot) {
  // Long enough that all four are sent before the first answer comes back,
  // also on a loaded machine under the sanitizers.
  LoopbackHttpServer::Route slow = LoopbackHttpServer::answering(200, kFound);
  slow.delay = 2000ms;
  server.route(QStringLiteral("/oembed"), slow);
  std::vector<QCoro::Task<std::optional<SpotifyOEmbedMetadata>>> lookups;
  // Starts all six before awaiting any; the limiter lets four through and queues two.
  for (int i = 1; i <= 6; ++i) lookups.push_back(service_->resolve(track(i)));
  pumpUntil([&] { return requests() == 4; });
  EXPECT_EQ(limiter.pendingCount(), 2);
  EXPECT_TRUE(delays.asked.empty());

  // One of the four ends: the fifth takes its slot and, with the sixth still
  // queued, waits for its reserved time, 1 s after the first one's; the
  // sixth, with nobody behind it, goes as soon as it has a slot.
  pumpUntil([&] { return requests() == 5; });
  // Four requests 250 ms apart put the fifth at 4 * 250 = 1000 ms. The app clock is not moved in
  // this test, so the full second is asked for.
  EXPECT_EQ(delays.asked, std::vector<std::chrono::milliseconds>{1000ms});
  EXPECT_EQ(queryValue(server.requests()[4], QStringLiteral("url")), track(6));
  // Ends the held delay; until then the fifth lookup keeps waiting, however much real time goes
  // by.
  delays.timers.advance(1000ms);
  pumpUntil([&] { return requests() == 6; });
  EXPECT_EQ(queryValue(server.requests()[5], QStringLiteral("url")), track(5));
  for (auto& lookup : lookups) EXPECT_TRUE(runTask(std::move(lookup)));
}

}  // namespace
