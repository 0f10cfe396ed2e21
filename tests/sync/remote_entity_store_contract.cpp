/*
 * Sets out the behaviour that a store of remote documents must show, written against a harness so
 * that the suite is not tied to one store. A test writes through the store or, by way of the
 * harness, as another device, then reads the result back or waits for it on a watch, whose batches
 * gather in a Collected. Failed calls arrive as exceptions, which tests check by type, code or
 * message. Refusals and outages are switched on part-way through a test, so the steps before them
 * decide what the failing call meets.
 */
#include "remote_entity_store_contract.h"

#include "core/errors.h"
#include "support/collected.h"
#include "support/run_task.h"
#include "sync/remote/band_erasure.h"
#include "sync/remote/pushed_write_match.h"

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

const QString kBand = u"band1"_s;

ValueMap titled(const QString& title) { return ValueMap{{u"title"_s, Value(title)}}; }

// The record of `id` in a batch, none when it holds none.
std::optional<ValueMap> recordIn(const QList<ValueMap>& batch, const QString& id) {
  for (const ValueMap& record : batch) {
    if (*record.get(kRecordIdKey) == Value(id)) return record;
  }
  return std::nullopt;
}

// Waits until a batch after the first `seen` ones holds a record of `id`
// that passes `test`, and gives that record.
ValueMap waitForRecord(Collected<QList<ValueMap>>& batches, qsizetype seen, const QString& id,
                       const std::function<bool(const ValueMap&)>& test) {
  std::optional<ValueMap> found;
  pumpUntil([&] {
    for (qsizetype i = seen; i < batches.values.size() && !found; ++i) {
      const std::optional<ValueMap> record = recordIn(batches.values[i], id);
      if (record && test(*record)) found = record;
    }
    // An error on the stream ends the wait too, as the record may then never come. It is rethrown
    // below, even when a record was found as well.
    return found.has_value() || !batches.errors.isEmpty();
  });
  if (!batches.errors.isEmpty()) std::rethrow_exception(batches.errors.front());
  return *found;
}

// For live documents only: the record of a removal holds just the id and the removed flag.
qint64 updateTimeOf(const ValueMap& record) { return record.get(kRecordUpdateTimeKey)->toInt(); }

// Gives 0 when the call went through. Only a RemoteCallError becomes a code; other exceptions
// reach the test.
template <class T>
int remoteCodeOf(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (const RemoteCallError& error) {
    return error.code();
  }
  return 0;
}

TEST_P(RemoteEntityStoreContract, TheFirstBatchHoldsEveryDocumentAndALaterWriteArrivesNewer) {
  runTask(harness().writeAsAnotherDevice(kBand, u"a"_s, titled(u"A"_s)));
  runTask(harness().writeAsAnotherDevice(kBand, u"b"_s, titled(u"B"_s)));
  runTask(harness().writeAsAnotherDevice(u"other-band"_s, u"c"_s, titled(u"C"_s)));
  Collected<QList<ValueMap>> batches(store().watchAll(kBand));

  const QList<ValueMap> first = batches.waitFor(1);
  // The document in other-band must stay out, hence two and not three.
  ASSERT_EQ(first.size(), 2);
  const ValueMap a = *recordIn(first, u"a"_s);
  EXPECT_EQ(*a.get(u"title"_s), Value(u"A"_s));
  EXPECT_TRUE(a.get(kRecordUpdateTimeKey)->isInt());
  EXPECT_TRUE(recordIn(first, u"b"_s));

  runTask(harness().writeAsAnotherDevice(kBand, u"a"_s, titled(u"A2"_s)));
  const ValueMap later = waitForRecord(
      batches, 1, u"a"_s, [](const ValueMap& r) { return r.get(u"title"_s) && *r.get(u"title"_s) == Value(u"A2"_s); });
  EXPECT_GT(updateTimeOf(later), updateTimeOf(a));
}

TEST_P(RemoteEntityStoreContract, ADeleteArrivesAsARemovalToEachWatch) {
  runTask(harness().writeAsAnotherDevice(kBand, u"a"_s, titled(u"A"_s)));
  Collected<QList<ValueMap>> one(store().watchAll(kBand));
  Collected<QList<ValueMap>> two(store().watchAll(kBand));
  // Both watches must have seen "a" before it goes. A watch whose first batch came after the
  // delete would have no "a" to report as removed.
  one.waitFor(1);
  two.waitFor(1);

  runTask(harness().deleteAsAnotherDevice(kBand, u"a"_s));
  const ValueMap removal{{kRecordIdKey, Value(u"a"_s)}, {kRecordRemovedKey, Value(true)}};
  for (Collected<QList<ValueMap>>* watch : {&one, &two}) {
    const ValueMap record =
        waitForRecord(*watch, 1, u"a"_s, [](const ValueMap& r) { return r.contains(kRecordRemovedKey); });
    EXPECT_EQ(Value(record), Value(removal));
  }
}

TEST_P(RemoteEntityStoreContract, ConnectivityFollowsTheBandsWatch) {
  bool ended = false;
  // With no watch on the band the stream gives no value and ends before listen returns, so the
  // flag is checked without pumping in between.
  const Subscription none =
      store().watchConnectivity(kBand).listen([](const SnapshotConnectivity&) { FAIL(); }, {}, [&] { ended = true; });
  EXPECT_TRUE(ended);

  Collected<QList<ValueMap>> batches(store().watchAll(kBand));
  batches.waitFor(1);
  Collected<SnapshotConnectivity> connectivity(store().watchConnectivity(kBand));
  EXPECT_EQ(connectivity.waitFor(1), (SnapshotConnectivity{.isFromCache = false, .hasPendingWrites = false}));
}

TEST_P(RemoteEntityStoreContract, PushFieldsMergesAndABatchIsAllOrNothing) {
  runTask(store().pushFields(kBand, u"a"_s,
                             remoteFieldsOf(ValueMap{{u"title"_s, Value(u"A"_s)}, {u"artist"_s, Value(u"X"_s)}})));
  // One change shows three effects of a merge: the title is overwritten, the artist is removed by
  // its marker and the tags are added.
  RemoteFieldMap change = remoteFieldsOf(titled(u"A2"_s));
  change.set(u"artist"_s, RemoteFieldValue::Delete);
  change.set(u"tags"_s, Value(ValueList{Value(u"rock"_s)}));
  runTask(store().pushFields(kBand, u"a"_s, change));
  std::optional<ValueMap> a = runTask(store().readServerDoc(kBand, u"a"_s));
  ASSERT_TRUE(a);
  a->remove(kRecordUpdateTimeKey);
  EXPECT_EQ(Value(*a), Value(ValueMap{{u"title"_s, Value(u"A2"_s)}, {u"tags"_s, Value(ValueList{Value(u"rock"_s)})}}));

  harness().refuseWritesTo(kBand, u"refused"_s);
  OrderedMap<QString, RemoteFieldMap> batch;
  batch.set(u"b"_s, remoteFieldsOf(titled(u"B"_s)));
  batch.set(u"refused"_s, remoteFieldsOf(titled(u"R"_s)));
  EXPECT_EQ(remoteCodeOf(store().pushFieldsBatch(kBand, batch)), kGrpcPermissionDenied);
  // The batch without the refused document goes through below, so "b" is absent here only because
  // the batch failed as a whole.
  EXPECT_FALSE(runTask(store().readServerDoc(kBand, u"b"_s)));
  batch.remove(u"refused"_s);
  runTask(store().pushFieldsBatch(kBand, batch));
  EXPECT_TRUE(runTask(store().readServerDoc(kBand, u"b"_s)));
}

TEST_P(RemoteEntityStoreContract, ConfirmationsGiveOnlyAcceptedDocuments) {
  ValueMap pushed = titled(u"A"_s);
  pushed.set(kWriteIdField, Value(u"w1"_s));
  runTask(store().pushFields(kBand, u"a"_s, remoteFieldsOf(pushed)));
  pushed.set(kWriteIdField, Value(u"w2"_s));
  runTask(store().pushFields(kBand, u"b"_s, remoteFieldsOf(pushed)));

  const std::optional<ValueMap> confirmed = runTask(store().confirmWrite(kBand, u"a"_s, matchesPushedWrite(u"w1"_s)));
  ASSERT_TRUE(confirmed);
  EXPECT_FALSE(confirmed->contains(kRecordIdKey));
  EXPECT_TRUE(confirmed->get(kRecordUpdateTimeKey)->isInt());
  // Here "a" exists, but its write id is w1, so the match fails. For "missing" the test accepts
  // anything, which leaves the absent document as the only reason for an empty result.
  EXPECT_FALSE(runTask(store().confirmWrite(kBand, u"a"_s, matchesPushedWrite(u"w2"_s))));
  EXPECT_FALSE(runTask(store().confirmWrite(kBand, u"missing"_s, [](const ValueMap&) { return true; })));

  // One write id is asked of three documents: "a" holds w1, "b" holds w2 and "missing" does not
  // exist, which leaves "b".
  const OrderedMap<QString, ValueMap> both =
      runTask(store().confirmWrites(kBand, {u"a"_s, u"b"_s, u"missing"_s}, u"w2"_s));
  EXPECT_EQ(both.keys(), std::vector<QString>{u"b"_s});
  EXPECT_FALSE(runTask(store().readServerDoc(kBand, u"missing"_s)));
}

TEST_P(RemoteEntityStoreContract, AConditionalPushWritesOnlyWhileTheTestAccepts) {
  // The test refuses, yet the write goes through, because there is no document to test yet. An
  // empty result means written; a refusal gives back the server's document, as the next call
  // shows.
  EXPECT_FALSE(runTask(store().pushFieldsIfUnchanged(kBand, u"a"_s, remoteFieldsOf(titled(u"A"_s)),
                                                     [](const ValueMap&) { return false; })));
  EXPECT_EQ(*runTask(store().readServerDoc(kBand, u"a"_s))->get(u"title"_s), Value(u"A"_s));

  const std::optional<ValueMap> refused = runTask(store().pushFieldsIfUnchanged(
      kBand, u"a"_s, remoteFieldsOf(titled(u"B"_s)), [](const ValueMap&) { return false; }));
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused->get(u"title"_s), Value(u"A"_s));
  EXPECT_EQ(*runTask(store().readServerDoc(kBand, u"a"_s))->get(u"title"_s), Value(u"A"_s));

  int races = 0;
  // Another device changes "a" before each commit, with a new title each time, so the push loses
  // although its test accepts everything. It gives up with a StateError after the third race.
  harness().beforeConditionalCommit(
      [&] { runTask(harness().writeAsAnotherDevice(kBand, u"a"_s, titled(u"race %1"_s.arg(++races)))); });
  try {
    runTask(store().pushFieldsIfUnchanged(kBand, u"a"_s, remoteFieldsOf(titled(u"C"_s)),
                                          [](const ValueMap&) { return true; }));
    FAIL() << "no error";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(),
              u"push of songs/a kept losing to concurrent writes; row kept dirty for retry (issue #7101)"_s);
  }
  EXPECT_EQ(races, 3);
}

TEST_P(RemoteEntityStoreContract, ReplaceFieldsReplacesTheWholeDocumentOrTellsARefusalApart) {
  runTask(harness().writeAsAnotherDevice(kBand, u"a"_s,
                                         ValueMap{{u"title"_s, Value(u"A"_s)}, {u"tempo"_s, Value(qint64(90))}}));
  const ValueMap marker = erasureMarkerFields(1000, u"me"_s);
  EXPECT_TRUE(runTask(store().replaceFields(kBand, u"a"_s, marker, kEraseMarkerWriteLimit)));
  std::optional<ValueMap> a = runTask(store().readServerDoc(kBand, u"a"_s));
  a->remove(kRecordUpdateTimeKey);
  EXPECT_EQ(Value(*a), Value(marker));

  harness().refuseWritesTo(kBand, u"a"_s);
  // What the document holds decides how a refusal is told: "a" already has the marker from above,
  // so the result is false, while "b" still has its title and the same refusal throws
  // EraseRefused.
  EXPECT_FALSE(runTask(store().replaceFields(kBand, u"a"_s, marker, kEraseMarkerWriteLimit)));
  runTask(harness().writeAsAnotherDevice(kBand, u"b"_s, titled(u"B"_s)));
  harness().refuseWritesTo(kBand, u"b"_s);
  EXPECT_THROW(runTask(store().replaceFields(kBand, u"b"_s, marker, kEraseMarkerWriteLimit)), EraseRefused);
}

TEST_P(RemoteEntityStoreContract, RefusalsAndOutagesCarryTheServersCodes) {
  harness().refuseWritesTo(kBand, u"a"_s);
  try {
    runTask(store().pushFields(kBand, u"a"_s, remoteFieldsOf(titled(u"A"_s))));
    FAIL() << "no error";
  } catch (const RemoteCallError& error) {
    EXPECT_EQ(error.code(), kGrpcPermissionDenied);
    EXPECT_TRUE(error.message().toLower().contains(u"permission_denied"_s)) << error.what();
  }

  Collected<QList<ValueMap>> batches(store().watchAll(kBand));
  batches.waitFor(1);
  Collected<SnapshotConnectivity> connectivity(store().watchConnectivity(kBand));
  // The first event is taken before the outage, so that the second is the loss of the server and
  // the third its return.
  connectivity.waitFor(1);
  harness().setReachable(false);
  EXPECT_EQ(remoteCodeOf(store().readServerDoc(kBand, u"a"_s)), kGrpcUnavailable);
  EXPECT_TRUE(connectivity.waitFor(2).isFromCache);
  harness().setReachable(true);
  EXPECT_FALSE(connectivity.waitFor(3).isFromCache);
}

TEST_P(RemoteEntityStoreContract, TheRosterComesWholeAndSortedAfterEachChange) {
  RemoteMemberStore& members = harness().members();
  const QDateTime early(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
  // "late" is added before "early", so a roster in the order of adding would fail the checks
  // below.
  runTask(harness().addMember(kBand, u"late"_s, ValueMap{{u"displayName"_s, Value(u"Late"_s)}}, early.addDays(2)));
  runTask(harness().addMember(kBand, u"early"_s, ValueMap{{u"role"_s, Value(u"leader"_s)}}, early));
  Collected<QList<BandMemberInfo>> rosters(members.watchMembers(kBand));
  const QList<BandMemberInfo> first = rosters.waitFor(1);
  ASSERT_EQ(first.size(), 2);
  EXPECT_EQ(first[0].key, u"early"_s);
  EXPECT_TRUE(first[0].isLeader());

  runTask(members.updateRole(kBand, u"contributor"_s, u"late"_s));
  // A change arrives as a new whole roster, so the newest one is tested. Index 1 is "late", which
  // keeps its place after the change of role.
  pumpUntil([&] { return !rosters.values.isEmpty() && rosters.values.back()[1].role == u"contributor"; });
  EXPECT_EQ(rosters.values.back().size(), 2);
  EXPECT_EQ(rosters.values.back()[0].key, u"early"_s);
  // The new value comes before the member's key in both update calls, so "missing" is the member
  // here.
  EXPECT_EQ(remoteCodeOf(members.updateDisplayName(kBand, u"Nobody"_s, u"missing"_s)), kGrpcNotFound);
}

}  // namespace
}  // namespace qv::test
