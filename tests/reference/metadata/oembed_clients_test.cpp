/*
 * Drives the two oEmbed clients against a loopback HTTP server and checks how status, body and
 * timing decide the outcome. A route is set on the server, a fetch is run to its end, and then the
 * result and the recorded requests are compared. The Spotify client reports every outcome tested
 * here as one alternative of a variant. The YouTube client gives an optional instead, and throws
 * when the body is malformed or the time runs out.
 */
#include "core/errors.h"
#include "fakes/loopback_http_server.h"
#include "reference/metadata/oembed_request.h"
#include "reference/metadata/oembed_test_support.h"
#include "reference/metadata/spotify_oembed_client.h"
#include "reference/metadata/youtube_oembed_client.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <variant>

using namespace qv;
using namespace Qt::StringLiterals;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Has a "?" and an "&" of its own, so it survives as the value of the "url" parameter only if it
// is percent-encoded there.
const QString kLookup = QStringLiteral("https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC?a=1&b=2");

class SpotifyOEmbedClientTest : public testing::Test {
 protected:
  SpotifyOEmbedResult fetch() {
    // Builds a new client for each call, so no client state passes from one case to the next. The
    // temporary lives until the end of the full expression, and so for as long as runTask is
    // running the fetch.
    return runTask(SpotifyOEmbedClient(server.url(QStringLiteral("/oembed")), 600ms, &network).fetch(kLookup));
  }
  LoopbackHttpServer server;
  QNetworkAccessManager network;
};

TEST_F(SpotifyOEmbedClientTest, AsksWithTheLookupUrlAndReadsAWholeValidAnswer) {
  server.route(QStringLiteral("/oembed"),
               LoopbackHttpServer::answering(
                   200, R"({"title":"Song","thumbnail_url":"https://i.scdn.co/t","provider_name":null,"x":1})"));
  const SpotifyOEmbedResult result = fetch();
  ASSERT_TRUE(std::holds_alternative<SpotifyOEmbedFound>(result));
  // The metadata carries the URL that was asked for, a JSON null becomes nullopt, and the unknown
  // key "x" is ignored.
  EXPECT_EQ(std::get<SpotifyOEmbedFound>(result).metadata,
            (SpotifyOEmbedMetadata{kLookup, u"Song"_s, u"https://i.scdn.co/t"_s, std::nullopt}));
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(queryValue(server.requests()[0], QStringLiteral("url")), kLookup);
  // A single item shows that "&b=2" stayed inside "url"; left unencoded, it would count as a
  // second parameter.
  EXPECT_EQ(QUrlQuery(QUrl(server.requests()[0].path)).queryItems().size(), 1);
}

TEST_F(SpotifyOEmbedClientTest, SortsAnswersIntoTheirOutcomes) {
  const auto outcome = [](const SpotifyOEmbedResult& r) { return static_cast<int>(r.index()); };
  // The values stand for variant indexes, so their order must match the order of the alternatives
  // in SpotifyOEmbedResult.
  enum { found, rateLimited, missing, unavailable };
  // Fields may be absent, so "{}" is found, but a field of the wrong type spoils the whole answer.
  // The body of more than 1 MiB is valid JSON, so its size alone makes it unavailable.
  const struct {
    LoopbackHttpServer::Route route;
    int want;
  } cases[] = {
      {LoopbackHttpServer::answering(200, "not json"), unavailable},
      {LoopbackHttpServer::answering(200, "[1, 2]"), unavailable},
      {LoopbackHttpServer::answering(200, R"({"title": 5})"), unavailable},
      {LoopbackHttpServer::answering(200, R"({"provider_name": {"a": 1}})"), unavailable},
      {LoopbackHttpServer::answering(200, "{}"), found},
      {LoopbackHttpServer::answering(404, "gone"), missing},
      {LoopbackHttpServer::answering(401, ""), missing},
      {LoopbackHttpServer::answering(429, ""), rateLimited},
      {LoopbackHttpServer::answering(500, ""), unavailable},
      {LoopbackHttpServer::answering(503, ""), unavailable},
      {LoopbackHttpServer::answering(200, "{\"title\":\"" + QByteArray(1024 * 1024 + 10, 'a') + "\"}"), unavailable},
      {LoopbackHttpServer::stalling(), unavailable},
  };
  for (const auto& c : cases) {
    server.route(QStringLiteral("/oembed"), c.route);
    // Only the first 40 bytes are printed, which keeps the megabyte body out of a failure message.
    EXPECT_EQ(outcome(fetch()), c.want) << c.route.status << " " << c.route.body.left(40).toStdString();
  }
}

TEST_F(SpotifyOEmbedClientTest, TheDeadlineHoldsForTheWholeSlowBody) {
  LoopbackHttpServer::Route slow = LoopbackHttpServer::answering(200, R"({"title":"A slow song, byte by byte"})");
  // The body has 37 bytes, so it takes over 3.5 s to arrive, while the gap between two bytes stays
  // far below the 600 ms limit. A timeout that started again with each byte would let this fetch
  // succeed.
  slow.chunkBytes = 1;
  slow.chunkInterval = 100ms;
  server.route(QStringLiteral("/oembed"), slow);
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(std::holds_alternative<SpotifyOEmbedUnavailable>(fetch()));
  // The bound lies between the 600 ms deadline and the full sending time, with slack for a slow
  // machine.
  EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(SpotifyOEmbedClientTest, RefusedConnectionsAndEndlessRedirectsAreUnavailable) {
  // Each hop has a path of its own: the transport may send a request twice
  // on a fresh connection, but it never reaches a hop not redirected to.
  const QStringList hops = {u"/oembed"_s, u"/hop1"_s, u"/hop2"_s, u"/hop3"_s, u"/hop4"_s};
  // Links each path to the next one; the last, "/hop4", is only a target and gets no route.
  for (qsizetype i = 0; i + 1 < hops.size(); ++i) {
    LoopbackHttpServer::Route hop = LoopbackHttpServer::answering(302, "");
    hop.headers.insert("Location", server.url(hops[i + 1]).toUtf8());
    server.route(hops[i], hop);
  }
  EXPECT_TRUE(std::holds_alternative<SpotifyOEmbedUnavailable>(fetch()));
  EXPECT_GE(server.requestCount(u"/hop3"_s), 1);  // three redirects followed
  EXPECT_EQ(server.requestCount(u"/hop4"_s), 0);  // and no fourth
  // With the server stopped, the same URL now leads to a failed connection instead of an answer.
  server.stop();
  EXPECT_TRUE(std::holds_alternative<SpotifyOEmbedUnavailable>(fetch()));
}

TEST(SpotifyOEmbedRetryAfter, ReadsPositiveSecondsUpToAYear) {
  // A year is 365 * 24 * 3600 = 31,536,000 s, so 99999999 is cut down to it. The last number does
  // not fit in 64 bits and must still give the year, not nullopt. Dates, fractions, zero and
  // negative numbers count as no header at all.
  const struct {
    const char* header;
    std::optional<std::chrono::seconds> delay;
  } cases[] = {
      {"600", 600s},
      {" 30 ", 30s},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"1.5", std::nullopt},
      {"99999999", std::chrono::seconds(365LL * 24 * 3600)},
      {"999999999999999999999999", std::chrono::seconds(365LL * 24 * 3600)},
  };
  for (const auto& c : cases) EXPECT_EQ(SpotifyOEmbedClient::retryAfterOf(c.header), c.delay) << c.header;
}

TEST(YoutubeOEmbedClient, GivesNoneForNonSuccessAndFailsOnBadBodiesAndTimeOuts) {
  LoopbackHttpServer server;
  const YoutubeOEmbedClient client(server.url(QStringLiteral("/oembed")), 400ms);
  const QString video = QStringLiteral("https://youtu.be/dQw4w9WgXcQ");
  server.route(QStringLiteral("/oembed"),
               LoopbackHttpServer::answering(200, R"({"title":"Artist - Song","author_name":"ArtistVEVO"})"));
  EXPECT_EQ(runTask(client.fetch(video)), (YoutubeOEmbedMetadata{u"Artist - Song"_s, u"ArtistVEVO"_s}));
  EXPECT_EQ(queryValue(server.requests().last(), QStringLiteral("url")), video);
  EXPECT_EQ(queryValue(server.requests().last(), QStringLiteral("format")), QStringLiteral("json"));

  server.route(QStringLiteral("/oembed"), LoopbackHttpServer::answering(404, ""));
  // An answered refusal is nullopt, while a bad body or a timeout throws. The caller needs the
  // difference: it can remember the first and ask again after the second.
  EXPECT_EQ(runTask(client.fetch(video)), std::nullopt);
  server.route(QStringLiteral("/oembed"), LoopbackHttpServer::answering(200, R"({"author_name": []})"));
  EXPECT_THROW(runTask(client.fetch(video)), FormatError);
  server.route(QStringLiteral("/oembed"), LoopbackHttpServer::stalling());
  EXPECT_THROW(runTask(client.fetch(video)), OEmbedRequestError);
}

}  // namespace
