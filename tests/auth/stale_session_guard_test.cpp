/*
 * Checks the stored expiry of an ID token, the startup decision that uses such an expiry, and the
 * network probe behind that decision. An expiry recorded from a token goes to a JSON file in the
 * data directory and is read back as a time. The decision asks a probe only when the expiry does
 * not settle the matter, and these tests count the calls. The real probe runs against a loopback
 * server that answers, stalls or has been stopped.
 */
#include "auth/stale_session_guard.h"

#include "auth/token_claims.h"
#include "core/one_shot_timers.h"
#include "fakes/fake_timers.h"
#include "fakes/loopback_http_server.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::runTask;
using test::TempDir;

// The token is unsigned and carries only the exp claim, which is the one value these tests expect
// to see recorded.
QString idTokenWithExp(qint64 exp) {
  ValueMap claims;
  claims.set(QStringLiteral("exp"), exp);
  return unsignedDevelopmentToken(claims);
}

TEST(WindowsTokenExpiryStoreTest, ReadsOnlyAnIntegerExp) {
  const struct {
    QByteArray content;
    std::optional<qint64> seconds;
  } cases[] = {
      {R"({"exp":1800000000})", 1800000000},
      {R"({"exp":1800000000.5})", std::nullopt},
      {R"({"exp":"1800000000"})", std::nullopt},
      {R"([1800000000])", std::nullopt},
      {"not json", std::nullopt},
  };
  // A fraction, a string, an array and plain text must each read as no expiry instead of being
  // rounded or converted. A missing file, tried after the loop, reads the same way.
  for (const auto& c : cases) {
    TempDir dir;
    dir.write(QStringLiteral("auth_token_expiry.json"), c.content);
    const auto read = WindowsTokenExpiryStore::inDataDirectory(dir.path()).read();
    EXPECT_EQ(read ? std::optional<qint64>(read->toSecsSinceEpoch()) : std::nullopt, c.seconds)
        << c.content.constData();
  }
  TempDir empty;
  EXPECT_EQ(WindowsTokenExpiryStore::inDataDirectory(empty.path()).read(), std::nullopt);
}

TEST(WindowsTokenExpiryStoreTest, TheSameExpIsWrittenOnceAndAfterAFailureAgain) {
  TempDir dir;
  auto store = WindowsTokenExpiryStore::inDataDirectory(dir.path());
  const QString path = dir.file(QStringLiteral("auth_token_expiry.json"));
  store.record(idTokenWithExp(1800000000));
  EXPECT_EQ(store.read()->toSecsSinceEpoch(), 1800000000);
  // With the file gone, a repeated write would show itself by bringing the file back.
  QFile::remove(path);
  store.record(idTokenWithExp(1800000000));  // the same exp: not written again
  EXPECT_FALSE(QFile::exists(path));
  store.record(QStringLiteral("not-a-token"));
  EXPECT_FALSE(QFile::exists(path));

  // A directory takes the name of the temporary file, which blocks the write even for root, whom
  // file permissions would not stop.
  ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".tmp")));  // the next write fails for any user
  test::CapturedStderr log;
  store.record(idTokenWithExp(1800003600));
  EXPECT_TRUE(log.finish().contains(u"Token expiry record failed (ignored): "));
  ASSERT_TRUE(QDir(path + QStringLiteral(".tmp")).removeRecursively());
  store.record(idTokenWithExp(1800003600));  // forgotten, so tried again
  EXPECT_EQ(store.read()->toSecsSinceEpoch(), 1800003600);
}

TEST(StaleSessionGuardTest, AFreshExpirySkipsTheProbeAndEverythingElseAsksIt) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  const struct {
    bool present;
    std::optional<qint64> ahead;
    bool probes;
  } cases[] = {
      {true, 601, false},           {true, 3600, false},        {true, 600, true},
      {true, 3601, true},           {true, std::nullopt, true}, {true, -60, true},
      {false, std::nullopt, false}, {false, 60, false},
  };
  // The probe is skipped from just over 600 s up to 3600 s ahead: 601 and 3600 skip it, while 600
  // and 3601 ask it, as do a past and an absent expiry. When present is false nothing is asked,
  // whatever the expiry. A hang is reported only when the probe ran and answered false.
  for (const auto& c : cases) {
    for (const bool reachable : {true, false}) {
      int probes = 0;
      auto probe = [&probes, reachable]() -> QCoro::Task<bool> {
        ++probes;
        // The answer is passed as a parameter because a coroutine copies its parameters into its
        // frame, while captures stay in the lambda object, here a temporary.
        return [](bool answer) -> QCoro::Task<bool> { co_return answer; }(reachable);
      };
      const std::optional<QDateTime> expiry = c.ahead ? std::optional(now.addSecs(*c.ahead)) : std::nullopt;
      const bool hangs = runTask(windowsStartupWouldHang(c.present, now, probe, expiry));
      EXPECT_EQ(probes, c.probes ? 1 : 0) << c.ahead.value_or(-1);
      EXPECT_EQ(hangs, c.probes && !reachable) << c.ahead.value_or(-1);
    }
  }
}

TEST(StaleSessionGuardTest, AnyAnswerIsReachableAndAStallOrAClosedPortIsNot) {
  LoopbackHttpServer server;  // answers 404 to "/"
  EXPECT_TRUE(runTask(secureTokenReachable(server.url(QStringLiteral("/v1/token")), systemTimers())));
  // The address given has the path /v1/token, yet the request arrives at the root, and its 404
  // still counts as reachable.
  EXPECT_EQ(server.requests().last().path, u"/");

  server.route(QStringLiteral("/"), LoopbackHttpServer::stalling());
  test::FakeTimers timers;
  auto done = std::make_shared<std::optional<bool>>();
  auto probing = [](QString address, test::FakeTimers& t, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
    QCoro::Task<bool> probe = secureTokenReachable(address, t);
    *out = co_await std::move(probe);
  }(server.url(QStringLiteral("/v1/token")), timers, done);
  // The earlier answered request and this stalled one make two. Waiting for the second makes sure
  // the probe is under way before the clock moves by the 3 s that end it.
  test::pumpUntil([&] { return server.requestCount(QStringLiteral("/")) == 2; });
  timers.advance(3s);
  test::pumpUntil([&] { return done->has_value(); });
  EXPECT_EQ(*done, false);

  server.stop();
  EXPECT_FALSE(runTask(secureTokenReachable(server.url(QStringLiteral("/v1/token")), systemTimers())));
  EXPECT_FALSE(runTask(secureTokenReachable(QStringLiteral("http://token.example.com/v1/token"), systemTimers())));
}

}  // namespace
}  // namespace qv
