// The gRPC stores against the scripted server, for what the contract does
// not pin: chunked confirmations, contention, the note filter and the note
// reconciliation.

#include "core/errors.h"
#include "fakes/fake_auth_service.h"
#include "fakes/scripted_firestore_server.h"
#include "records/local_identity.h"
#include "support/collected.h"
#include "support/run_task.h"
#include "sync/firestore_v1/grpc_member_store.h"
#include "sync/firestore_v1/grpc_note_store.h"
#include "sync/firestore_v1/grpc_song_store.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

using Step = ScriptedFirestoreServer::Step;

// Gives each test its own scripted server and a client connected to its port; gtest builds a new
// fixture object per test, so scripts and recorded calls start empty. Declaration order matters:
// the client's initializer reads server.port() and the song store takes the client, so server must
// stay above client and client above songs. Destruction runs the other way round.
class ScriptedStores : public ::testing::Test {
 protected:
  // Counts from the start of the test, so a count taken after a second operation includes the
  // calls of the first.
  int callsOf(const QString& method) const {
    int n = 0;
    for (const auto& call : server.calls()) n += call.method == method ? 1 : 0;
    return n;
  }
  // The update time travels inside the encoded document. A store that reads these bytes can hand
  // it back as the precondition of its commit, which is how 77 turns up in the conditional push
  // below.
  QByteArray documentBytes(const QString& path, ValueMap fields, qint64 updateTime) const {
    FirestoreDocument doc{client->documentName(path), std::move(fields), updateTime};
    ProtoWriter w;
    writeDocument(w, doc);
    return w.toBytes();
  }

  ScriptedFirestoreServer server;
  std::shared_ptr<FirestoreGrpcClient> client = std::make_shared<FirestoreGrpcClient>(
      std::make_shared<FakeAuthService>(), u"127.0.0.1"_s, server.port(), u"demo-stores"_s, false);
  GrpcSongStore songs{client};
};

TEST_F(ScriptedStores, ConfirmWritesReadsInChunksOfSixteen) {
  QStringList ids;
  for (int i = 0; i < 40; ++i) ids.append(u"s%1"_s.arg(i));
  QList<Step> steps;
  // One step per expected read. NOT_FOUND for all 40 ids makes the confirmed set empty, and the
  // delay keeps a round open long enough for its reads to be seen as one burst.
  for (int i = 0; i < 40; ++i) steps.append(Step::fail(kGrpcNotFound, {}, 300ms));
  server.script(u"GetDocument"_s, steps);
  EXPECT_TRUE(runTask(songs.confirmWrites(u"b"_s, ids, u"w"_s), 30s).isEmpty());
  EXPECT_EQ(callsOf(u"GetDocument"_s), 40);
  // Each read is answered after 300 ms, so a round starts only once the one
  // before was answered: the reads arrive in bursts of 16, 16 and 8, told
  // apart by the pause between them (the machine's load stretches a burst,
  // never a pause into a burst).
  QList<int> rounds;
  // Empty until the first read, which therefore opens the first round.
  std::optional<std::chrono::steady_clock::time_point> last;
  for (const auto& call : server.calls()) {
    if (call.method != u"GetDocument"_s) continue;
    // The gap is measured to the read just before, not to the start of the round. If the last read
    // of a round arrives at t, its answer comes at about t + 300 ms, so the next round's first
    // read lies well past the 150 ms limit, while reads of one burst follow each other closely.
    if (!last || call.arrived - *last > 150ms) rounds.append(0);
    ++rounds.last();
    last = call.arrived;
  }
  // 40 ids in rounds of at most 16 give 16 + 16 + 8; a sliding window of 16 open reads would add
  // up to 40 as well, but need not show these groups.
  EXPECT_EQ(rounds, (QList<int>{16, 16, 8}));
}

TEST_F(ScriptedStores, AConditionalPushRetriesLostPreconditionsAndGoesUnguardedOnAMissingDocument) {
  const QByteArray doc = documentBytes(u"bands/b/songs/s"_s, {{u"title"_s, Value(u"A"_s)}}, 77);
  // The first push uses three reads: the commits after reads one and two fail with
  // FAILED_PRECONDITION and ABORTED, and the commit after read three has no scripted failure left.
  // The fourth step, NOT_FOUND, is kept for the second push.
  server.script(u"GetDocument"_s, {Step::answer(doc), Step::answer(doc), Step::answer(doc), Step::fail(kGrpcNotFound)});
  server.script(u"Commit"_s, {Step::fail(kGrpcFailedPrecondition), Step::fail(kGrpcAborted)});
  const RemoteFieldMap fields{{u"title"_s, Value(u"B"_s)}};
  // Accepts whatever the server holds, so the scripted commit failures are the sole cause of
  // another round.
  const auto accept = [](const ValueMap&) { return true; };
  EXPECT_FALSE(runTask(songs.pushFieldsIfUnchanged(u"b"_s, u"s"_s, fields, accept)));
  EXPECT_EQ(callsOf(u"GetDocument"_s), 3);
  const QString name = client->documentName(u"bands/b/songs/s"_s);
  // Compares the raw request bytes of the last commit. The guard is the update time 77 of the
  // document just read, so a version written in between would make the server refuse it.
  EXPECT_EQ(server.calls().last().requests.value(0), encodeMergeCommit(client->database(), name, fields, qint64{77}));

  EXPECT_FALSE(runTask(songs.pushFieldsIfUnchanged(u"b"_s, u"s"_s, fields, accept)));
  // Without a document there is no update time to guard with, so the expected commit is the same
  // merge without that last argument.
  EXPECT_EQ(server.calls().last().requests.value(0), encodeMergeCommit(client->database(), name, fields));
}

TEST_F(ScriptedStores, TheNoteWatchFiltersByTheIdentityOfTheMomentAndReconcilesItsFirstFullSetOnce) {
  // The identity is shared by the whole process. The reset drops what an earlier test may have
  // set, and the filter check at the end relies on the "local-user" value that follows.
  LocalIdentity::resetForTesting();
  int asked = 0;
  // Supplies the ids the local cache is said to hold. "mine" is also on the server, "gone" is not,
  // so reconciling has exactly one note to report as removed.
  GrpcNoteStore notes(client, [&asked](QString) -> QCoro::Task<QStringList> {
    ++asked;
    co_return QStringList{u"mine"_s, u"gone"_s};
  });
  FirestoreDocument mine{client->documentName(u"bands/b/notes/mine"_s), {{u"body"_s, Value(u"x"_s)}}, 5};
  // Two full sets on one stream: the first ends with "t1", the reset discards it, and the same
  // document followed by "t2" makes up the second.
  server.script(u"Listen"_s, {Step::stream({listenDocumentChange(mine),
                                            listenTargetChange(TargetChangeType::current, QByteArray("t1")),
                                            listenTargetChange(TargetChangeType::reset), listenDocumentChange(mine),
                                            listenTargetChange(TargetChangeType::current, QByteArray("t2"))})});
  Collected<QList<ValueMap>> batches(notes.watchAll(u"b"_s));
  const QList<ValueMap> first = batches.waitFor(1);
  // One record is the document itself, the other the removal of "gone", placed after it.
  EXPECT_EQ(first.size(), 2);
  EXPECT_EQ(first.value(1), removalRecord(u"gone"_s));
  EXPECT_EQ(batches.waitFor(2).size(), 1) << "a later full set is not reconciled";
  EXPECT_EQ(asked, 1);

  // Built after the watch started, which works because the identity has not changed since; the
  // request sent must equal it byte for byte.
  const auto filter = GrpcNoteStore::noteFilter(currentUpdatedBy());
  const QByteArray expected =
      encodeAddQueryTarget(u"notes"_s, client->database(), client->documentName(u"bands/b"_s), std::nullopt, filter);
  EXPECT_EQ(server.calls().first().requests.value(0), expected);
  EXPECT_EQ(std::get<FieldEquals>(std::get<AnyOf>(filter.kind).filters[0].kind).value, Value(u"local-user"_s));
}

TEST_F(ScriptedStores, AFailedReconcileIsLoggedAndTriedAgainOnTheNextFullSet) {
  int asked = 0;
  // Throws on the first call and answers on the second, so one stream shows both the failure and
  // the new attempt.
  GrpcNoteStore notes(client, [&asked](QString) -> QCoro::Task<QStringList> {
    if (++asked == 1) throw StateError(u"cache unreadable"_s);
    co_return QStringList{u"gone"_s};
  });
  // Neither full set contains a document, so a record in a batch can come from the reconciliation
  // alone.
  server.script(u"Listen"_s, {Step::stream({listenTargetChange(TargetChangeType::current, QByteArray("t1")),
                                            listenTargetChange(TargetChangeType::reset),
                                            listenTargetChange(TargetChangeType::current, QByteArray("t2"))})});
  testing::internal::CaptureStderr();
  Collected<QList<ValueMap>> batches(notes.watchAll(u"b"_s));
  // The failed cache read costs the removals, not the batch: the full set is still delivered, here
  // empty.
  EXPECT_TRUE(batches.waitFor(1).isEmpty());
  EXPECT_EQ(batches.waitFor(2), QList<ValueMap>{removalRecord(u"gone"_s)});
  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(log.contains(u"Note snapshot reconcile skipped (b): cache unreadable"_s)) << log.toStdString();
}

TEST_F(ScriptedStores, AFatalListenFailureWaitsForTheFullSetBeingReconciled) {
  // Holds the cache read open for as long as the test wants. The promise is shared with the
  // callback, and it must be started before finish() can complete it.
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  bool asked = false;
  GrpcNoteStore notes(client, [gate, &asked](QString) -> QCoro::Task<QStringList> {
    asked = true;
    auto opened = gate->future();
    co_await opened;
    co_return QStringList{u"gone"_s};
  });
  // The denial follows directly on the full set, so it reaches the store while that set is still
  // waiting for its cached ids.
  server.script(
      u"Listen"_s,
      {Step::stream({listenTargetChange(TargetChangeType::current, QByteArray("t1")),
                     listenTargetChange(TargetChangeType::remove, std::nullopt, kGrpcPermissionDenied, u"denied"_s)})});
  // All three callbacks append to one list, so the check at the end covers their order and not
  // just their arrival.
  QStringList events;
  const Subscription sub = notes.watchAll(u"b"_s).listen(
      [&events](const QList<ValueMap>& docs) { events << u"batch of %1"_s.arg(docs.size()); },
      [&events](std::exception_ptr) { events << u"error"_s; }, [&events] { events << u"end"_s; });
  // Makes sure the reconciliation has begun; otherwise the gate could open before there was
  // anything to wait for.
  pumpUntil([&] { return asked; });
  // The removal arrives while the cached ids are still being read.
  pumpFor(300ms);
  gate->finish();
  pumpUntil([&] { return events.contains(u"end"_s); });
  // The batch of 1 is the removal of "gone". An error passed on at once would come first and that
  // removal would be lost to the listener.
  EXPECT_EQ(events.join(u", "_s), u"batch of 1, error, end"_s);
}

// Looks at the bytes of each commit, since an update and a merge differ in what they do when the
// member document is missing: a merge would create one for somebody who has left.
TEST_F(ScriptedStores, MemberWritesAreUpdatesOfExistingDocuments) {
  GrpcMemberStore members(client);
  runTask(members.markSynced(u"b"_s, u"u"_s));
  const QString name = client->documentName(u"bands/b/members/u"_s);
  // The field map is empty and "lastSyncedAt" is named in the separate list, so the request
  // carries no time chosen by this device.
  EXPECT_EQ(server.calls().last().requests.value(0),
            encodeUpdateCommit(client->database(), name, {}, {u"lastSyncedAt"_s}));
  runTask(members.updateRole(u"b"_s, u"leader"_s, u"u"_s));
  EXPECT_EQ(server.calls().last().requests.value(0),
            encodeUpdateCommit(client->database(), name, {{u"role"_s, Value(u"leader"_s)}}));
  runTask(members.removeMember(u"b"_s, u"u"_s));
  EXPECT_EQ(server.calls().last().requests.value(0), encodeDeleteCommit(client->database(), name));
}

TEST_F(ScriptedStores, ARosterFullSetReplacesTheWholeRoster) {
  GrpcMemberStore members(client);
  // The uid is the last segment of the document path, and the roster gives it back as the member's
  // key.
  const auto member = [&](const QString& uid, ValueMap fields) {
    return listenDocumentChange(FirestoreDocument{client->documentName(u"bands/b/members/"_s + uid), fields, 1});
  };
  // Member "a" belongs to the set before the reset and "b" to the one after it. If the store kept
  // its members across a reset, the second roster would have two entries.
  server.script(u"Listen"_s, {Step::stream({member(u"a"_s, {{u"displayName"_s, Value(u"A"_s)}}),
                                            listenTargetChange(TargetChangeType::current, QByteArray("t1")),
                                            listenTargetChange(TargetChangeType::reset), member(u"b"_s, {}),
                                            listenTargetChange(TargetChangeType::current, QByteArray("t2"))})});
  Collected<QList<BandMemberInfo>> rosters(members.watchMembers(u"b"_s));
  EXPECT_EQ(rosters.waitFor(1).value(0).displayName, u"A"_s);
  const QList<BandMemberInfo> second = rosters.waitFor(2);
  ASSERT_EQ(second.size(), 1);
  EXPECT_EQ(second[0].key, u"b"_s);
  // The document of "b" has no fields, so role and name show the values the store fills in.
  EXPECT_EQ(second[0].role, u"member"_s);
  EXPECT_EQ(second[0].displayName, u"(no name)"_s);
}

// A role of another type reads as member; a "joinedAt" that is no timestamp
// ends the roster stream with an error (which the role mirror logs and
// retries), never a roster with a made-up join time.
TEST_F(ScriptedStores, ARosterOfHostileMemberDocumentsGivesMemberOrAnError) {
  GrpcMemberStore members(client);
  const auto member = [&](const QString& uid, ValueMap fields) {
    return listenDocumentChange(FirestoreDocument{client->documentName(u"bands/b/members/"_s + uid), fields, 1});
  };
  // There is no reset here: the second member joins the roster that already holds "a", so one
  // unreadable document blocks the whole next roster and not just its own entry.
  server.script(u"Listen"_s, {Step::stream({member(u"a"_s, {{u"role"_s, Value(qint64(5))}}),
                                            listenTargetChange(TargetChangeType::current, QByteArray("t1")),
                                            member(u"b"_s, {{u"joinedAt"_s, Value(u"yesterday"_s)}}),
                                            listenTargetChange(TargetChangeType::current, QByteArray("t2"))})});
  Collected<QList<BandMemberInfo>> rosters(members.watchMembers(u"b"_s));
  // Waits for the error, because a second roster would never come.
  pumpUntil([&] { return !rosters.errors.isEmpty(); });
  ASSERT_EQ(rosters.values.size(), 1) << "no roster with the hostile member";
  ASSERT_EQ(rosters.values[0].size(), 1);
  EXPECT_EQ(rosters.values[0][0].role, u"member"_s);
  EXPECT_EQ(describeException(rosters.errors.front()), u"Value is not a date-time"_s);
}

}  // namespace
}  // namespace qv::test
