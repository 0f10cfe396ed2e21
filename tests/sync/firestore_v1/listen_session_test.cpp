/*
 * Runs the listen session and a real gRPC client against a scripted local server, and checks what
 * the session asks for, hands on and logs. Each test scripts the answers to the coming Listen
 * calls, starts a session and pumps the event loop until a condition holds. Retry delays go to a
 * recording fake timer, so a test reads the delay asked for and then advances the fake clock by
 * it. Standard error is captured throughout, because the log lines are part of what is checked.
 */
#include "sync/firestore_v1/listen_session.h"
#include "call_failures.h"
#include "fakes/fake_auth_service.h"
#include "fakes/fake_timers.h"
#include "fakes/scripted_firestore_server.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

namespace qv {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::FakeAuthService;
using test::ScriptedFirestoreServer;
using Step = ScriptedFirestoreServer::Step;
using namespace qv::test;

// Fake timers that also keep every delay asked for.
class RecordingTimers final : public OneShotTimers {
 public:
  std::unique_ptr<OneShotTimer> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    delays.push_back(delay);
    return fake.start(delay, std::move(fire));
  }
  test::FakeTimers fake;
  std::vector<std::chrono::milliseconds> delays;
};

FirestoreDocument song(const QString& id, int title, qint64 updateTime) {
  FirestoreDocument doc;
  doc.name = QStringLiteral("projects/demo-listen/databases/(default)/documents/bands/b/songs/") + id;
  doc.fields.set(QStringLiteral("title"), Value(title));
  doc.updateTime = updateTime;
  return doc;
}

QByteArray current(const char* token) { return listenTargetChange(TargetChangeType::current, QByteArray(token)); }
QByteArray noChange() { return listenTargetChange(TargetChangeType::noChange); }

class ScriptedListen : public ::testing::Test {
 protected:
  void SetUp() override { testing::internal::CaptureStderr(); }
  // Sessions are stopped and released while the server, timers and client still exist, and the
  // event loop is drained before those members go. The last call ends the capture left open by
  // SetUp() or captured().
  void TearDown() override {
    for (auto& session : sessions_) session->stop();
    sessions_.clear();
    test::drainEvents();
    testing::internal::GetCapturedStderr();
  }

  // The session is also kept in sessions_, so TearDown() stops it even when an assertion ends the
  // test early. pick supplies the jitter: it takes a bound and returns a number below it, which
  // makes the waits exact.
  std::shared_ptr<FirestoreListenSession> session(quint32 (*pick)(quint32) = lowest) {
    auto s = std::make_shared<FirestoreListenSession>(client, QStringLiteral("songs"), QStringLiteral("bands/b"),
                                                      std::nullopt, timers, pick);
    sessions_.push_back(s);
    return s;
  }
  static quint32 lowest(quint32) { return 0; }
  // The largest allowed jitter. A first wait of 1199 ms against 800 ms with lowest() is a pick of
  // 399, so a bound of 400.
  static quint32 highest(quint32 bound) { return bound - 1; }

  int listens() const {
    int n = 0;
    for (const auto& call : server.calls()) n += call.method == u"Listen" ? 1 : 0;
    return n;
  }
  // Pumps until the session waits, and gives that wait.
  std::chrono::milliseconds nextWait() {
    // Counts only delays asked for after this call, so it has to be called before the events that
    // lead to the wait are pumped.
    const size_t seen = timers.delays.size();
    test::pumpUntil([&] { return timers.delays.size() > seen; });
    return timers.delays.back();
  }
  void fireWait() { timers.fake.advance(timers.delays.back()); }
  // Standard error since the last call.
  QString captured() {
    // Reading the capture also ends it, so a new one is started at once. text_ keeps growing: the
    // result holds everything written since SetUp(), and a test that counts lines per round has to
    // subtract the count from before.
    text_ += QString::fromStdString(testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    return text_;
  }

  // Order matters here: client takes server.port() in its initializer, and members are destroyed
  // in reverse, so sessions_ and client go before the timers and the server.
  ScriptedFirestoreServer server;
  RecordingTimers timers;       // the session's
  test::FakeTimers tokenWaits;  // the client's
  std::shared_ptr<FakeAuthService> auth = std::make_shared<FakeAuthService>();
  std::shared_ptr<FirestoreGrpcClient> client = std::make_shared<FirestoreGrpcClient>(
      auth, QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("demo-listen"), false, FirestoreChannelOptions{},
      tokenWaits);

 private:
  std::vector<std::shared_ptr<FirestoreListenSession>> sessions_;
  QString text_;
};

TEST_F(ScriptedListen, UnavailableFailuresBackOffWithJitterAndALiveAttemptResetsTheWait) {
  for (const auto pick : {lowest, highest}) {
    server.script(QStringLiteral("Listen"),
                  {Step::fail(kGrpcUnavailable), Step::fail(kGrpcUnavailable), Step::fail(kGrpcUnavailable)});
    auto s = session(pick);
    s->start();
    std::vector<qint64> waits;
    for (int i = 0; i < 3; ++i) {
      waits.push_back(nextWait().count());
      EXPECT_EQ(s->state(), ListenSessionState::waiting);
      if (i < 2) fireWait();
    }
    // Each wait is 1.5 times the one before: 800, 1200, 1800. The highest pick adds 399, 599 and
    // 899, just under half of the lowest wait each time.
    EXPECT_EQ(waits, pick == lowest ? (std::vector<qint64>{800, 1200, 1800}) : (std::vector<qint64>{1199, 1799, 2699}));
    s->stop();
  }
  EXPECT_EQ(captured().count(u"Firestore listen dropped (songs): gRPC error (code: 14, UNAVAILABLE): "_qs), 6);

  // Without a reset the third wait would be 1800 ms; reaching current brings it back to 800
  // although this attempt ends with the same error as the two before.
  server.script(QStringLiteral("Listen"), {Step::fail(kGrpcUnavailable), Step::fail(kGrpcUnavailable),
                                           Step::stream({current("t")}, true, kGrpcUnavailable)});
  auto s = session();
  s->start();
  nextWait();
  fireWait();
  nextWait();
  fireWait();
  EXPECT_EQ(nextWait(), 800ms) << "the third attempt went live";
}

TEST_F(ScriptedListen, UnauthenticatedReconnectsAtOnceOnceInARow) {
  struct Case {
    std::vector<int> codes;
    std::vector<std::chrono::milliseconds> waits;  // after all the failures
    int dropped;
  };
  // A first unauthenticated failure leads to a new attempt with no wait and no log line. A second
  // one directly after it costs 800 ms and one line. In the last case the unavailable failure in
  // between breaks the row, so both unauthenticated ones reconnect at once and only the middle
  // failure waits.
  const Case cases[] = {
      {{kUnauthenticatedStatus}, {}, 0},
      {{kUnauthenticatedStatus, kUnauthenticatedStatus}, {800ms}, 1},
      {{kUnauthenticatedStatus, kGrpcUnavailable, kUnauthenticatedStatus}, {800ms}, 1},
  };
  for (const Case& c : cases) {
    QList<Step> steps;
    for (const int code : c.codes) steps.append(Step::fail(code));
    steps.append(Step::stream({}, false));  // then stays open
    server.script(QStringLiteral("Listen"), steps);
    const int before = listens();
    const size_t waitsBefore = timers.delays.size();
    const int droppedBefore = captured().count(u"Firestore listen dropped"_qs);
    auto s = session();
    s->start();
    for (size_t fired = 0; listens() < before + int(c.codes.size()) + 1;) {
      // An immediate reconnect starts no timer and a delayed one needs the clock moved, so the
      // pump returns on either the final call or a pending timer.
      test::pumpUntil([&] { return listens() == before + int(c.codes.size()) + 1 || timers.fake.pending() > 0; });
      if (timers.fake.pending() > 0) {
        fireWait();
        ++fired;
      }
    }
    const std::vector<std::chrono::milliseconds> waits(timers.delays.begin() + long(waitsBefore), timers.delays.end());
    EXPECT_EQ(waits, c.waits) << c.codes.size();
    EXPECT_EQ(captured().count(u"Firestore listen dropped"_qs) - droppedBefore, c.dropped) << c.codes.size();
    s->stop();
  }
  EXPECT_GE(auth->asked(), 1 + 2 + 3);
}

TEST_F(ScriptedListen, ACleanEndReconnectsAfterAboutASecondWithTheResumeToken) {
  server.script(QStringLiteral("Listen"), {Step::stream({current("token-1")}, true)});
  auto s = session();
  s->start();
  EXPECT_EQ(nextWait(), 800ms);
  EXPECT_FALSE(captured().contains(u"dropped"_qs));
  fireWait();
  test::pumpUntil([&] { return listens() == 2 && !server.calls().last().requests.isEmpty(); });
  EXPECT_FALSE(resumeTokenOf(server.calls()[0].requests[0]));
  EXPECT_EQ(resumeTokenOf(server.calls()[1].requests[0]), QByteArray("token-1"));
}

TEST_F(ScriptedListen, ARemovedTargetIsRetriedAsCodeTwoUnlessRefused) {
  // The stream stays open (false), so the failure comes from the target removal and not from the
  // end of the stream.
  server.script(QStringLiteral("Listen"), {Step::stream({listenTargetChange(TargetChangeType::remove)}, false)});
  auto s = session();
  s->start();
  nextWait();
  EXPECT_TRUE(captured().contains(u"Firestore listen dropped (songs): Firestore listen target removed (code 2): "_qs));

  for (const int code : {3, 7}) {
    server.script(QStringLiteral("Listen"), {Step::fail(code, QStringLiteral("refused"))});
    auto fatal = session();
    std::exception_ptr error;
    bool ended = false;
    // Subscribed before start(), so neither the error nor the end can be missed. The session
    // reports a refusal as an error on batches() and also ends that stream.
    auto sub = fatal->batches().listen([](const WatchBatch&) {}, [&](std::exception_ptr e) { error = e; },
                                       [&] { ended = true; });
    const int before = listens();
    fatal->start();
    test::pumpUntil([&] { return ended; });
    EXPECT_EQ(codeOf(error), code);
    EXPECT_EQ(fatal->state(), ListenSessionState::closed);
    // Gives an immediate reconnect real time to reach the server before the calls are counted.
    test::pumpFor(50ms);
    EXPECT_EQ(listens(), before + 1) << "no further attempt";
  }
}

TEST_F(ScriptedListen, ADamagedResponseFailsTheAttemptAsUnavailableAndIsRetried) {
  // A document change whose length runs past the message.
  server.script(QStringLiteral("Listen"), {Step::stream({QByteArray::fromHex("1a05 0a")}, false)});
  auto s = session();
  s->start();
  EXPECT_EQ(nextWait(), 800ms);
  EXPECT_TRUE(captured().contains(u"Firestore listen dropped (songs): length 5 runs past the end of the message"_qs))
      << captured().toStdString();
  fireWait();
  test::pumpUntil([&] { return listens() == 2; });
}

TEST_F(ScriptedListen, DeltaBatchesAndLiveFramesAreLoggedAndFullSetsAreNot) {
  // The three batches come from current (a full set with a), the first noChange (b) and the second
  // noChange (a removed).
  server.script(QStringLiteral("Listen"),
                {Step::stream({listenDocumentChange(song(u"a"_qs, 1, 1'000'000)), current("t1"),
                               listenDocumentChange(song(u"b"_qs, 2, 1'767'225'600'123'456)), noChange(),
                               listenDocumentDelete(song(u"a"_qs, 0, 0).name), noChange()},
                              false)});
  auto s = session();
  std::vector<WatchBatch> batches;
  auto sub = s->batches().listen([&](const WatchBatch& b) { batches.push_back(b); });
  s->start();
  test::pumpUntil([&] { return batches.size() == 3; });
  EXPECT_TRUE(batches[0].isFullSet);
  EXPECT_FALSE(batches[1].isFullSet);
  EXPECT_EQ(batches[2].docs, (QList<ValueMap>{removalRecord(u"a"_qs)}));
  const QString log = captured();
  EXPECT_EQ(log.count(QRegularExpression(
                u"Firestore listen batch \\(songs\\): 1 doc\\(s\\) handed on at t\\+\\d+\\.\\d{3} s"_qs)),
            2);
  // The server commit time is the document's updateTime in microseconds since 1970:
  // 1'767'225'600'123'456 is the start of 2026 plus 0.123456 s. A deleted document brings no such
  // time, so the gone line below leaves it out.
  EXPECT_TRUE(log.contains(QRegularExpression(
      u"Firestore listen frame \\(songs/b\\): changed, server commit 2026-01-01T00:00:00\\.123456Z, received at t\\+\\d+\\.\\d{3} s"_qs)))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QRegularExpression(u"Firestore listen frame \\(songs/a\\): gone, received at t\\+"_qs)));
  EXPECT_EQ(log.count(u"Firestore listen frame"_qs), 2) << "nothing before the target was current";
}

TEST_F(ScriptedListen, ADisagreeingFilterResyncsWithoutATokenAndTheFullSetRemovesWhatIsGone) {
  // The filter says 1 while a and b are known, so the session gives up the attempt and waits. The
  // second stream lists only a, which is how b shows up as gone.
  server.script(QStringLiteral("Listen"),
                {Step::stream({listenDocumentChange(song(u"a"_qs, 1, 10)), listenDocumentChange(song(u"b"_qs, 2, 20)),
                               current("t1"), listenExistenceFilter(1)},
                              false),
                 Step::stream({listenDocumentChange(song(u"a"_qs, 1, 10)), current("t2")}, false)});
  auto s = session();
  std::vector<WatchBatch> batches;
  auto sub = s->batches().listen([&](const WatchBatch& b) { batches.push_back(b); });
  s->start();
  EXPECT_EQ(nextWait(), 800ms);
  EXPECT_TRUE(
      captured().contains(u"Firestore listen re-syncing (songs): the server count disagreed with this device"_qs));
  fireWait();
  test::pumpUntil([&] { return batches.size() == 2; });
  // t1 had been received, but resuming from it would bring only changes and not reveal the missing
  // b, so the new request carries no token.
  EXPECT_FALSE(resumeTokenOf(server.calls()[1].requests[0]));
  EXPECT_TRUE(batches[1].isFullSet);
  EXPECT_EQ(batches[1].docs.value(0), removalRecord(u"b"_qs));
  EXPECT_EQ(batches[1].presentIds, QSet<QString>{u"a"_qs});
}

TEST_F(ScriptedListen, LifecycleAndConnectivity) {
  server.script(QStringLiteral("Listen"), {Step::stream({current("t1"), noChange()}, true, kGrpcUnavailable)});
  auto s = session();
  std::vector<SnapshotConnectivity> early;
  auto earlySub = s->connectivity().listen([&](const SnapshotConnectivity& c) { early.push_back(c); });
  s->start();
  s->start();
  nextWait();
  EXPECT_EQ(listens(), 1) << "one loop";
  // One value for the time before the target is current and one after it. Neither noChange nor the
  // drop that follows has published another by the time of the wait.
  EXPECT_EQ(early, (std::vector<SnapshotConnectivity>{{false, false}, {true, false}})) << "an equal value once";
  std::vector<SnapshotConnectivity> late;
  auto lateSub = s->connectivity().listen([&](const SnapshotConnectivity& c) { late.push_back(c); });
  EXPECT_EQ(late, (std::vector<SnapshotConnectivity>{{true, false}}));

  s->stop();
  fireWait();
  test::pumpFor(50ms);
  EXPECT_EQ(listens(), 1) << "a stop during a wait makes no new attempt";

  std::vector<QString> events;
  std::shared_ptr<FirestoreListenSession> started;
  ListenBatchesOptions options;
  options.timers = &timers;
  options.onStart = [&](const std::shared_ptr<FirestoreListenSession>& session) {
    started = session;
    events.push_back(QStringLiteral("start"));
  };
  options.onStop = [&](const std::shared_ptr<FirestoreListenSession>& session) {
    events.push_back(session->state() == ListenSessionState::closed ? QStringLiteral("stop after")
                                                                    : QStringLiteral("stop before"));
  };
  auto sub =
      listenBatches(client, QStringLiteral("songs"), QStringLiteral("bands/b"), options).listen([](const WatchBatch&) {
      });
  EXPECT_EQ(events, std::vector<QString>{u"start"_qs}) << "inside the listen call";
  test::pumpUntil([&] { return listens() == 2; });
  // cancel() runs onStop and then closes the session, both before it returns; started still holds
  // the session, so its state can be read afterwards.
  sub.cancel();
  EXPECT_EQ(events, (std::vector<QString>{u"start"_qs, u"stop before"_qs}));
  EXPECT_EQ(started->state(), ListenSessionState::closed);
}

}  // namespace
}  // namespace qv
