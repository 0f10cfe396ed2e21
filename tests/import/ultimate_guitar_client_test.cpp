/*
 * Tests the client that fetches search and chart pages from the chart service. A test typically
 * sets a route on a TLS loopback server, builds a client whose options name that server as the
 * site, runs a fetch to its end, then checks the outcome and the requests the server recorded. A
 * fetch ends as ok, blocked or timeout, and a body is expected only with ok. Closing or destroying
 * the client also ends its open fetches as blocked.
 */
#include "import/ultimate_guitar_client.h"

#include "fakes/loopback_http_server.h"
#include "import/ug_test_pages.h"
#include "import/ultimate_guitar.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <memory>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::LoopbackTlsIdentity;
using test::pumpUntil;
using test::runTask;
using test::ugPage;
using test::ugResultEntry;
using test::ugSearchStore;
using test::ugSheetStore;

// Shared by the routes and sheetUrl(), so the two can't drift apart. Tests that loop over cases
// set this route anew each time and count on the latest one answering.
const QString kSheetPath = QStringLiteral("/tab/the-band/song-chords-1");

QByteArray utf8(const QString& text) { return text.toUtf8(); }

QByteArray searchPage() {
  return utf8(ugPage(ugSearchStore(ValueList{ugResultEntry(u"Song", QStringLiteral("https://127.0.0.1/tab/1"))})));
}

// The content ends up inside the page's store, so a test can put chosen words there while the page
// stays a valid chart page.
QByteArray sheetPage(const QString& content = QStringLiteral("[ch]Am[/ch]\nla")) {
  return utf8(ugPage(ugSheetStore(ValueMap{{QStringLiteral("song_name"), u"Song"}}, content)));
}

// The service on loopback over TLS: its domain and web host are 127.0.0.1,
// and its certificate is trusted only through the client's settings.
class UltimateGuitarClientTest : public ::testing::Test {
 protected:
  // Reads the server's port, so it can only be called while the fixture's server exists. The limit
  // covers the whole fetch, body included.
  UltimateGuitarClient::Options options(std::chrono::milliseconds limit = kUgFetchLimit) const {
    UltimateGuitarClient::Options options;
    options.site = UgSite{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), server.port()};
    options.limit = limit;
    // The server is built from throwAway() as well; both calls have to give the same identity, or
    // the client would refuse the server's certificate.
    options.tls = LoopbackTlsIdentity::throwAway().trustingOnlyThis();
    return options;
  }

  QUrl sheetUrl() const { return QUrl(server.url(kSheetPath)); }

  LoopbackHttpServer server{LoopbackTlsIdentity::throwAway()};
};

TEST_F(UltimateGuitarClientTest, SearchAsksTheSearchPathWithTheQueryAndExactlyTheTwoHeaders) {
  server.route(QStringLiteral("/search.php"),
               LoopbackHttpServer::answering(200, searchPage(), "text/html; charset=utf-8"));
  UltimateGuitarClient client(options());

  const UgFetchResult result = runTask(client.search(QStringLiteral("Wonder wall & Co/é+~")));
  ASSERT_EQ(result.outcome, UgFetchOutcome::ok);
  // Stops the test here if there is no body, since the lines below dereference it.
  ASSERT_TRUE(result.body);
  EXPECT_EQ(*result.body, QString::fromUtf8(searchPage()));
  ASSERT_EQ(parseSearch(*result.body, u"127.0.0.1").value.value_or(QList<UgResult>()).size(), 1);

  ASSERT_EQ(server.requests().size(), 1);
  const LoopbackHttpServer::Request& request = server.requests().front();
  EXPECT_EQ(request.method, "GET");
  // A space becomes +, so a real plus has to be sent as %2B or it would be read back as a space. A
  // bare & would start a new parameter. The é is escaped as its two UTF-8 bytes, and ~ needs no
  // escape.
  EXPECT_EQ(request.path, QStringLiteral("/search.php?search_type=title&value=Wonder+wall+%26+Co%2F%C3%A9%2B~"));
  EXPECT_EQ(request.headers.value("user-agent"), QByteArray(kUgUserAgent));
  // Spelled out beside the constant, so that changing kUgUserAgent fails here until this text is
  // changed too.
  EXPECT_EQ(request.headers.value("user-agent"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/141.0.0.0 "
            "Safari/537.36");
  EXPECT_EQ(request.headers.value("accept"), "text/html");
  EXPECT_FALSE(request.headers.contains("cookie"));
}

TEST_F(UltimateGuitarClientTest, NeverSendsACookieEvenAfterAReplySetOne) {
  LoopbackHttpServer::Route page = LoopbackHttpServer::answering(200, sheetPage(), "text/html");
  // Path=/ covers the search path as well, so a client that kept cookies would send this one with
  // both later requests. The first request alone would prove nothing.
  page.headers.insert("Set-Cookie", "session=abc; Path=/");
  server.route(kSheetPath, page);
  server.route(QStringLiteral("/search.php"), page);
  UltimateGuitarClient client(options());

  EXPECT_EQ(runTask(client.fetchSheet(sheetUrl())).outcome, UgFetchOutcome::ok);
  EXPECT_EQ(runTask(client.fetchSheet(sheetUrl())).outcome, UgFetchOutcome::ok);
  EXPECT_EQ(runTask(client.search(QStringLiteral("x"))).outcome, UgFetchOutcome::ok);
  ASSERT_EQ(server.requests().size(), 3);
  for (const LoopbackHttpServer::Request& request : server.requests()) EXPECT_FALSE(request.headers.contains("cookie"));
}

// The moved, server error and not found cases carry a valid chart page, so only their status can
// be what blocks them. The word captcha inside a store doesn't block the page.
TEST_F(UltimateGuitarClientTest, RefusalsChallengesAndErrorStatusesAreBlockedAfterOneRequest) {
  LoopbackHttpServer::Route moved = LoopbackHttpServer::answering(301, sheetPage(), "text/html");
  moved.headers.insert("Location", server.url(QStringLiteral("/elsewhere")).toUtf8());
  // The redirect's target would answer with a good page, so a client that followed it would end ok
  // and fail the first case.
  server.route(QStringLiteral("/elsewhere"), LoopbackHttpServer::answering(200, sheetPage(), "text/html"));
  const struct {
    const char* name;
    LoopbackHttpServer::Route route;
    UgFetchOutcome outcome;
  } cases[] = {
      {"moved", moved, UgFetchOutcome::blocked},
      {"just a moment", LoopbackHttpServer::answering(200, "<html><title>Just a moment...</title></html>", "text/html"),
       UgFetchOutcome::blocked},
      {"challenge", LoopbackHttpServer::answering(200, "<script src=\"/cf-chl-bypass\"></script>", "text/html"),
       UgFetchOutcome::blocked},
      {"store with the word captcha",
       LoopbackHttpServer::answering(200, sheetPage(QStringLiteral("captcha")), "text/html"), UgFetchOutcome::ok},
      {"server error", LoopbackHttpServer::answering(500, sheetPage(), "text/html"), UgFetchOutcome::blocked},
      {"not found", LoopbackHttpServer::answering(404, sheetPage(), "text/html"), UgFetchOutcome::blocked},
      {"no content", LoopbackHttpServer::answering(204, "", "text/html"), UgFetchOutcome::blocked},
  };
  UltimateGuitarClient client(options());
  int requests = 0;
  for (const auto& c : cases) {
    server.route(kSheetPath, c.route);
    const UgFetchResult result = runTask(client.fetchSheet(sheetUrl()));
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.body.has_value(), c.outcome == UgFetchOutcome::ok) << c.name;
    // The count has to rise by exactly one per case, so a retry after a refusal fails here.
    EXPECT_EQ(server.requests().size(), ++requests) << c.name;
  }
  EXPECT_EQ(server.requestCount(QStringLiteral("/elsewhere")), 0);
}

TEST_F(UltimateGuitarClientTest, ARefusedConnectionOrAnUntrustedCertificateIsBlocked) {
  server.route(kSheetPath, LoopbackHttpServer::answering(200, sheetPage(), "text/html"));
  UltimateGuitarClient::Options systemTrust = options();
  // Without its own TLS settings the client falls back to the system's certificates, which don't
  // include the throwaway one.
  systemTrust.tls.reset();
  UltimateGuitarClient untrusting(systemTrust);
  EXPECT_EQ(runTask(untrusting.fetchSheet(sheetUrl())).outcome, UgFetchOutcome::blocked);
  // The handshake fails before any HTTP is sent, so the server records no request.
  EXPECT_EQ(server.requests().size(), 0);

  UltimateGuitarClient client(options());
  // The same route succeeds once the certificate is trusted, which shows that trust was what
  // failed above.
  EXPECT_EQ(runTask(client.fetchSheet(sheetUrl())).outcome, UgFetchOutcome::ok);
  // From here on nothing listens on the port, so the next fetch is refused at the connection.
  server.stop();
  EXPECT_EQ(runTask(client.fetchSheet(sheetUrl())).outcome, UgFetchOutcome::blocked);
}

TEST_F(UltimateGuitarClientTest, AnAnswerSlowerThanTheLimitTimesOut) {
  LoopbackHttpServer::Route late = LoopbackHttpServer::answering(200, sheetPage(), "text/html");
  late.delay = 1500ms;
  // Every chunk comes well within the limit; only the whole body passes it.
  LoopbackHttpServer::Route trickle = LoopbackHttpServer::answering(200, sheetPage(), "text/html");
  // At 16 bytes every 40 ms only about 128 bytes arrive within the 300 ms limit, less than the
  // page holds.
  trickle.chunkBytes = 16;
  trickle.chunkInterval = 40ms;
  // Three ways to be too slow: a late start, a slow body and no answer at all. Each has to end as
  // timeout, not as blocked.
  for (const LoopbackHttpServer::Route& route : {late, trickle, LoopbackHttpServer::stalling()}) {
    server.route(kSheetPath, route);
    UltimateGuitarClient client(options(300ms));
    const UgFetchResult result = runTask(client.fetchSheet(sheetUrl()));
    EXPECT_EQ(result.outcome, UgFetchOutcome::timeout);
    EXPECT_FALSE(result.body);
  }
}

// The addresses are wrong in different ways: plain http on the right host and port, another
// domain, a neighbouring loopback address, a local file and an empty URL.
TEST_F(UltimateGuitarClientTest, AnAddressOffTheSiteOrOffHttpsIsBlockedWithoutARequest) {
  server.route(kSheetPath, LoopbackHttpServer::answering(200, sheetPage(), "text/html"));
  UltimateGuitarClient client(options());
  for (const QString& address : {QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(kSheetPath),
                                 QStringLiteral("https://example.com%1").arg(kSheetPath),
                                 QStringLiteral("https://127.0.0.2:%1%2").arg(server.port()).arg(kSheetPath),
                                 QStringLiteral("file:///etc/passwd"), QString()}) {
    EXPECT_EQ(runTask(client.fetchSheet(QUrl(address))).outcome, UgFetchOutcome::blocked) << address.toStdString();
  }
  // No connection at all, so the address is refused before a socket to this server is opened, not
  // just before the request is sent.
  EXPECT_EQ(server.connectionCount(), 0);
  EXPECT_EQ(server.requests().size(), 0);
}

// The page itself is plain ASCII and reads the same in either character set, so only the tail
// shows which one was used. 0xE9 is é in Latin-1 but malformed in UTF-8, where it becomes U+FFFD
// and doesn't switch the text to Latin-1. An unknown charset is treated like a missing one.
TEST_F(UltimateGuitarClientTest, DecodesByTheNamedCharacterSetAndLatin1WithoutOne) {
  const QByteArray store = sheetPage();
  const struct {
    const char* name;
    QByteArray contentType;
    QByteArray tail;
    QString decoded;
  } cases[] = {
      {"no charset", "text/html", "caf\xE9", QStringLiteral("café")},
      {"no content type", "", "caf\xE9", QStringLiteral("café")},
      {"utf-8", "text/html; charset=UTF-8", "caf\xC3\xA9", QStringLiteral("café")},
      {"quoted", "text/html;charset=\"utf-8\"", "caf\xC3\xA9", QStringLiteral("café")},
      {"malformed utf-8", "text/html; charset=utf-8", "caf\xE9", QStringLiteral("caf\uFFFD")},
      {"unknown charset", "text/html; charset=x-unknown", "caf\xE9", QStringLiteral("café")},
  };
  UltimateGuitarClient client(options());
  for (const auto& c : cases) {
    server.route(kSheetPath, LoopbackHttpServer::answering(200, store + c.tail, c.contentType));
    const UgFetchResult result = runTask(client.fetchSheet(sheetUrl()));
    ASSERT_EQ(result.outcome, UgFetchOutcome::ok) << c.name;
    EXPECT_TRUE(result.body->endsWith(c.decoded)) << c.name << ": " << result.body->right(8).toStdString();
  }
}

TEST_F(UltimateGuitarClientTest, ABodyOverSixteenMebibytesIsBlocked) {
  QByteArray huge = sheetPage();
  // Pads with spaces to one byte over the limit, leaving the chart page in front intact.
  huge += QByteArray(kUgBodyLimit + 1 - huge.size(), ' ');
  server.route(kSheetPath, LoopbackHttpServer::answering(200, huge, "text/html"));
  // The client gets 20 seconds for the large body so that a slow transfer doesn't end as timeout,
  // and runTask waits longer still.
  UltimateGuitarClient client(options(20s));
  EXPECT_EQ(runTask(client.fetchSheet(sheetUrl()), 30s).outcome, UgFetchOutcome::blocked);
  // One byte less is exactly the limit, which is still accepted.
  huge.chop(1);
  server.route(kSheetPath, LoopbackHttpServer::answering(200, huge, "text/html"));
  EXPECT_EQ(runTask(client.fetchSheet(sheetUrl()), 30s).outcome, UgFetchOutcome::ok);
}

TEST_F(UltimateGuitarClientTest, ARequestInFlightWhenTheClientClosesEndsBlocked) {
  server.route(kSheetPath, LoopbackHttpServer::stalling());
  server.route(QStringLiteral("/search.php"), LoopbackHttpServer::answering(200, searchPage(), "text/html"));
  UltimateGuitarClient client(options());
  QCoro::Task<UgFetchResult> first = client.fetchSheet(sheetUrl());
  QCoro::Task<UgFetchResult> second = client.fetchSheet(sheetUrl());
  // Both requests must have reached the server before close() is called; otherwise this would test
  // a client closed before it asked anything.
  pumpUntil([&] { return server.requests().size() == 2; });

  client.close();
  EXPECT_EQ(runTask(std::move(first)).outcome, UgFetchOutcome::blocked);
  EXPECT_EQ(runTask(std::move(second)).outcome, UgFetchOutcome::blocked);
  // A closed client asks nothing more.
  EXPECT_EQ(runTask(client.search(QStringLiteral("x"))).outcome, UgFetchOutcome::blocked);
  // Still the two from before, although the search route would have answered.
  EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(UltimateGuitarClientTest, DestroyingTheClientEndsItsRequestsBlocked) {
  server.route(kSheetPath, LoopbackHttpServer::stalling());
  // Held by pointer so that the client can be destroyed while the task is still pending.
  auto client = std::make_unique<UltimateGuitarClient>(options());
  QCoro::Task<UgFetchResult> pending = client->fetchSheet(sheetUrl());
  pumpUntil([&] { return server.requests().size() == 1; });
  client.reset();
  // The task outlives its client, so whatever the coroutine does after the client's destruction
  // must not use the client's members.
  EXPECT_EQ(runTask(std::move(pending)).outcome, UgFetchOutcome::blocked);
}

TEST(UgSiteProduction, ItsWebHostIsOnItsDomainAtTheDefaultPort) {
  const UgSite site = UgSite::production();
  // In QUrl -1 means that no port is set, which leaves the scheme's default in force.
  EXPECT_EQ(site.port, -1);
  // Fetches off the site's domain are blocked, so a web host outside it would make the client
  // refuse its own site.
  EXPECT_TRUE(ugHostBelongsToSite(site.webHost, site.domain));
}

}  // namespace
}  // namespace qv
