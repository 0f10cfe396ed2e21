// The client and the listen session against the Firestore emulator; one
// emulator serves the binary, each test in a project of its own.

#include "call_failures.h"
#include "fakes/fake_auth_service.h"
#include "fakes/fake_timers.h"
#include "fakes/tcp_relay.h"
#include "support/firestore_emulator.h"
#include "support/run_task.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/listen_session.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::codeOf;
using test::failureOf;
using test::FakeAuthService;
using test::FirestoreEmulator;

// The gRPC status of a refusal by the rules. It reaches the tests both as the error of a plain
// read and as the cause of a removed listen target.
constexpr int kPermissionDenied = 7;

// The members are initialised from top to bottom, and clientOn() reads owner and projectId, so
// client has to stay the last of them. With a project id per test, the tests can reuse short
// document ids such as s and a.
class Emulator : public ::testing::Test {
 protected:
  // A null auth falls back to owner. The port is a parameter so that a client can go straight to
  // the emulator or through a relay in front of it.
  std::shared_ptr<FirestoreGrpcClient> clientOn(int port, std::shared_ptr<AuthService> auth = {}) {
    return std::make_shared<FirestoreGrpcClient>(auth ? auth : owner, u"127.0.0.1"_s, port, projectId, false,
                                                 FirestoreChannelOptions{100ms});
  }
  QString song(const QString& id) const { return client->documentName(u"bands/b/songs/"_s + id); }
  // Goes through client and thus past the relay, so a listen test can still write while its
  // session is cut off. A failed commit throws out of runTask().
  void merge(const QString& id, RemoteFieldMap fields) {
    test::runTask(client->commit(encodeMergeCommit(client->database(), song(id), fields)));
  }
  std::optional<FirestoreDocument> read(const QString& id) { return test::runTask(client->getDocument(song(id))); }

  FirestoreEmulator& emulator = FirestoreEmulator::shared();
  QString projectId = FirestoreEmulator::projectIdForCurrentTest();
  std::shared_ptr<FakeAuthService> owner = std::make_shared<FakeAuthService>();
  std::shared_ptr<FirestoreGrpcClient> client = clientOn(emulator.port());
};

TEST_F(Emulator, AMergeCreatesKeepsUnnamedFieldsAndRemovesDeletedOnes) {
  // set-list is not a plain identifier, so the server takes it in the field mask only if the path
  // is quoted.
  merge(u"s"_s, {{u"title"_s, Value(u"A"_s)}, {u"key"_s, Value(u"C"_s)}, {u"set-list"_s, Value(ValueList{Value(1)})}});
  const auto first = read(u"s"_s);
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->updateTime);
  EXPECT_EQ(first->stampedFields().get(u"__updateTime"_s)->toInt(), *first->updateTime);
  EXPECT_EQ(first->fields.get(u"set-list"_s)->toList(), ValueList{Value(1)});

  // set-list is left out here and must survive; key goes into the mask without a value, which is
  // how a deletion is sent.
  merge(u"s"_s, {{u"title"_s, Value(u"B"_s)}, {u"key"_s, RemoteFieldValue::Delete}});
  const auto second = read(u"s"_s);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second->fields.get(u"title"_s), Value(u"B"_s));
  EXPECT_FALSE(second->fields.contains(u"key"_s));
  EXPECT_TRUE(second->fields.contains(u"set-list"_s));
}

TEST_F(Emulator, PreconditionsReplaceAndDelete) {
  // An update demands an existing document, unlike a merge, which the next step uses to create s.
  EXPECT_EQ(codeOf(failureOf(
                client->commit(encodeUpdateCommit(client->database(), song(u"missing"_s), {{u"a"_s, Value(1)}})))),
            kGrpcNotFound);
  merge(u"s"_s, {{u"a"_s, Value(1)}, {u"b"_s, Value(2)}});
  // Taken before the second merge, which moves the document's update time on. The conditional
  // merge with this time is therefore refused, while the one with the time read afterwards goes
  // through.
  const qint64 stale = *read(u"s"_s)->updateTime;
  merge(u"s"_s, {{u"a"_s, Value(3)}});
  EXPECT_EQ(codeOf(failureOf(
                client->commit(encodeMergeCommit(client->database(), song(u"s"_s), {{u"a"_s, Value(4)}}, stale)))),
            kGrpcFailedPrecondition);
  const qint64 fresh = *read(u"s"_s)->updateTime;
  test::runTask(client->commit(encodeMergeCommit(client->database(), song(u"s"_s), {{u"a"_s, Value(5)}}, fresh)));

  // A replace leaves nothing of the earlier fields: a and b are gone although no deletion was
  // named.
  test::runTask(client->commit(encodeReplaceCommit(client->database(), song(u"s"_s), {{u"c"_s, Value(6)}})));
  EXPECT_EQ(read(u"s"_s)->fields, (ValueMap{{u"c"_s, Value(6)}}));
  test::runTask(client->commit(encodeDeleteCommit(client->database(), song(u"s"_s))));
  EXPECT_FALSE(read(u"s"_s));
}

TEST_F(Emulator, AnEmptyUpdateWithTheServerTimeTransformOnlyStampsTheTime) {
  const QString member = client->documentName(u"bands/b/members/u"_s);
  test::runTask(client->commit(encodeMergeCommit(client->database(), member, {{u"role"_s, Value(u"member"_s)}})));
  // No fields and an empty mask, so role stays as it is. The document must exist already, hence
  // the merge before it.
  test::runTask(client->commit(encodeUpdateCommit(client->database(), member, {}, {u"lastSyncedAt"_s})));
  const auto doc = test::runTask(client->getDocument(member));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->fields.size(), 2);
  EXPECT_EQ(*doc->fields.get(u"role"_s), Value(u"member"_s));
  const QDateTime stamped = doc->fields.get(u"lastSyncedAt"_s)->toDateTime();
  // Ten seconds either way, as the stamp comes from the server's clock and is compared with the
  // local one after a further read.
  EXPECT_LT(std::abs(stamped.msecsTo(QDateTime::currentDateTimeUtc())), 10'000);
}

TEST_F(Emulator, TheRulesRefuseTheIntruder) {
  merge(u"s"_s, {{u"a"_s, Value(1)}});
  auto intruder = std::make_shared<FakeAuthService>(
      QList<FakeAuthService::Answer>{FakeAuthService::token(FirestoreEmulator::unsignedToken(u"intruder"_s))});
  const auto refused = clientOn(emulator.port(), intruder);
  EXPECT_EQ(codeOf(failureOf(refused->getDocument(song(u"s"_s)))), kPermissionDenied);
}

// A session through a relay that the test can cut, with back-off waits the
// test fires.
class EmulatorListen : public Emulator {
 protected:
  // The listeners write into the fixture through this, so the sessions are stopped and the events
  // still queued are run while its fields exist.
  void TearDown() override {
    for (auto& s : sessions_) s->stop();
    test::drainEvents();
  }
  // Subscribes before the caller starts the session, so that the first batch and connectivity
  // value are not missed. The bound / 2 function gives the same result for the same bound, where a
  // random draw would make the waits differ from run to run.
  std::shared_ptr<FirestoreListenSession> session(std::shared_ptr<FirestoreGrpcClient> on) {
    auto s = std::make_shared<FirestoreListenSession>(on, u"songs"_s, u"bands/b"_s, std::nullopt, timers,
                                                      [](quint32 bound) { return bound / 2; });
    sessions_.push_back(s);
    auto sub = std::make_shared<Subscription>(s->batches().listen([this](const WatchBatch& b) { batches.push_back(b); },
                                                                  [this](std::exception_ptr e) { error = e; },
                                                                  [this] { batchesEnded = true; }));
    auto con = std::make_shared<Subscription>(
        s->connectivity().listen([this](const SnapshotConnectivity& c) { connectivity.push_back(c); }, {},
                                 [this] { connectivityEnded = true; }));
    subscriptions_.push_back(sub);
    subscriptions_.push_back(con);
    return s;
  }

  test::TcpRelay relay{static_cast<quint16>(emulator.port())};
  test::FakeTimers timers;
  std::vector<WatchBatch> batches;
  std::vector<SnapshotConnectivity> connectivity;
  std::exception_ptr error;
  bool batchesEnded = false;
  bool connectivityEnded = false;

 private:
  // Last of the members and so released first, before the fields that the callbacks write to.
  std::vector<std::shared_ptr<FirestoreListenSession>> sessions_;
  std::vector<std::shared_ptr<Subscription>> subscriptions_;
};

ValueMap withoutUpdateTime(ValueMap doc) {
  doc.remove(u"__updateTime"_s);
  return doc;
}

TEST_F(EmulatorListen, BatchesFollowAnotherClientsWritesAndSurviveADroppedConnection) {
  merge(u"a"_s, {{u"title"_s, Value(u"A"_s)}});
  merge(u"b"_s, {{u"title"_s, Value(u"B"_s)}});
  testing::internal::CaptureStderr();
  auto s = session(clientOn(relay.port()));
  s->start();
  test::pumpUntil([&] { return batches.size() == 1; }, 30s);
  EXPECT_TRUE(batches[0].isFullSet);
  EXPECT_EQ(batches[0].presentIds, (QSet<QString>{u"a"_s, u"b"_s}));
  test::pumpUntil([&] { return !connectivity.empty() && !connectivity.back().isFromCache; });

  merge(u"c"_s, {{u"title"_s, Value(u"C"_s)}});
  // Read back because the record in the batch carries the server's update time, which the test
  // can't predict.
  const qint64 written = *read(u"c"_s)->updateTime;
  test::pumpUntil([&] { return batches.size() == 2; }, 30s);
  ValueMap expectedC{{u"title"_s, Value(u"C"_s)}, {u"__updateTime"_s, Value(written)}, {u"id"_s, Value(u"c"_s)}};
  EXPECT_TRUE(batches[1].docs.contains(expectedC));

  test::runTask(client->commit(encodeDeleteCommit(client->database(), song(u"a"_s))));
  test::pumpUntil([&] { return batches.size() == 3; }, 30s);
  EXPECT_TRUE(batches[2].docs.contains(removalRecord(u"a"_s)));

  // An outage, during which b is deleted.
  relay.dropConnections();
  // The cut shows as a back-off wait on the fake timers. No retry comes until the test advances
  // them, which leaves room to delete b unseen by the session.
  test::pumpUntil([&] { return timers.pending() > 0; }, 30s);
  EXPECT_EQ(connectivity.back(), (SnapshotConnectivity{true, false}));
  test::runTask(client->commit(encodeDeleteCommit(client->database(), song(u"b"_s))));
  timers.advance(1199ms);
  test::pumpUntil([&] { return batches.size() == 4; }, 30s);
  // The session missed the deletion itself and must still report it: b was present before the
  // outage and is absent from the new set, so it comes as a removal record. a had left earlier,
  // which leaves c alone.
  EXPECT_TRUE(batches[3].isFullSet);
  EXPECT_EQ(batches[3].docs.value(0), removalRecord(u"b"_s));
  EXPECT_EQ(batches[3].presentIds, QSet<QString>{u"c"_s});
  test::pumpUntil([&] { return !connectivity.back().isFromCache; });
  EXPECT_EQ(connectivity.back(), (SnapshotConnectivity{false, false}));

  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(log.contains(u"Firestore listen dropped (songs): gRPC error (code: 14, UNAVAILABLE): "_s))
      << log.toStdString();
  EXPECT_FALSE(log.contains(u"Firestore listen batch"_s)) << "the emulator answers every change with a full set";
}

TEST_F(EmulatorListen, TheIntrudersListenEndsWithTheRemovedTarget) {
  auto intruder = std::make_shared<FakeAuthService>(
      QList<FakeAuthService::Answer>{FakeAuthService::token(FirestoreEmulator::unsignedToken(u"intruder"_s))});
  auto s = session(clientOn(relay.port(), intruder));
  s->start();
  // Waits for both streams, as no order between their ends is assumed.
  test::pumpUntil([&] { return batchesEnded && connectivityEnded; }, 30s);
  EXPECT_EQ(codeOf(error), kPermissionDenied);
  EXPECT_TRUE(describeException(error).startsWith(u"Firestore listen target removed (PERMISSION_DENIED): "_s));
  EXPECT_EQ(connectivity.back(), (SnapshotConnectivity{true, false}));
  EXPECT_EQ(timers.pending(), 0) << "no further attempt";
  EXPECT_EQ(s->state(), ListenSessionState::closed);
}

TEST_F(EmulatorListen, AnotherAuthServiceDisposesTheOldSharedClientWhoseListenRunsOn) {
  const auto make = [this](std::shared_ptr<AuthService> a) { return clientOn(relay.port(), std::move(a)); };
  const auto first = sharedFirestoreGrpcClient(owner, make);
  EXPECT_EQ(sharedFirestoreGrpcClient(owner, make), first);
  auto s = session(first);
  s->start();
  // The listen has to be running before the other auth service disposes its client.
  test::pumpUntil([&] { return batches.size() == 1; }, 30s);
  const auto second = sharedFirestoreGrpcClient(std::make_shared<FakeAuthService>(), make);
  EXPECT_NE(second, first);
  // The old client refuses a new call, yet the merge that follows, sent by the fixture's own
  // client, must still arrive on its open stream.
  EXPECT_EQ(codeOf(failureOf(first->getDocument(song(u"a"_s)))), kGrpcUnavailable);
  merge(u"a"_s, {{u"title"_s, Value(u"A"_s)}});
  test::pumpUntil([&] { return batches.size() == 2; }, 30s);
  EXPECT_EQ(withoutUpdateTime(batches[1].docs.value(0)),
            (ValueMap{{u"title"_s, Value(u"A"_s)}, {u"id"_s, Value(u"a"_s)}}));
  s->stop();
  EXPECT_TRUE(test::runTask(second->getDocument(song(u"a"_s))));
}

}  // namespace
}  // namespace qv
