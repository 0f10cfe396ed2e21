/*
 * Checks the functions that build and read server documents, such as consent fields, removals, the
 * erasure marker and member records, and then the two parts that wait: eraseRemoteDoc and
 * withTimeLimit. The waiting parts run on FakeTimers, so a limit passes only when a test advances
 * it. Hanging work is played by a promise that is started but left unfinished, which suspends
 * whatever coroutine awaits its future. The erasure tests go through a reader that forwards to an
 * in-memory store, where a test may script the read-back in place of the store's own.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "fakes/fake_timers.h"
#include "fakes/in_memory_remote_stores.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "sync/remote/band_erasure.h"
#include "sync/remote/member_doc.h"
#include "sync/remote/pushed_write_match.h"
#include "sync/remote/remote_entity_store.h"
#include "sync/remote/time_limit.h"
#include "sync/remote/user_document_stores.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <ctime>
#include <memory>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// A document with nothing but the server's time, so that the comparison has no other field to go
// by.
ValueMap timed(const Value& time) { return ValueMap{{u"__updateTime"_s, time}}; }

TEST(RemoteRecordsTest, ConsentFieldsCarryTheWordingOnlyWithAYes) {
  // The whole map is compared, so a wording field stored along with a no would fail here.
  EXPECT_EQ(marketingConsentFields(1000, false),
            (ValueMap{{u"marketingOptIn"_s, Value(false)}, {u"marketingOptInUpdatedAt"_s, Value(qint64(1000))}}));
  const ValueMap yes = marketingConsentFields(2000, true);
  EXPECT_EQ(yes.size(), 4);
  EXPECT_EQ(*yes.get(u"marketingOptInWording"_s), Value(u"news-and-offers-v1"_s));
  EXPECT_EQ(*yes.get(u"marketingOptInWordingAt"_s), Value(qint64(2000)));
}

TEST(RemoteRecordsTest, OnlyAYesToTheCurrentWordingAtItsOwnTimeIsAnOffersConsent) {
  // The variants below start from this valid yes, so what each one changes is what makes it fail.
  const ValueMap yes = marketingConsentFields(2000, true);
  ValueMap laterNo = yes;
  laterNo.set(u"marketingOptIn"_s, Value(false));
  // Only the answer's time moves to 3000; the wording's time stays at 2000, as a no stores no
  // wording of its own.
  laterNo.set(u"marketingOptInUpdatedAt"_s, Value(qint64(3000)));
  ValueMap otherTime = yes;
  otherTime.set(u"marketingOptInWordingAt"_s, Value(qint64(1999)));
  ValueMap otherWording = yes;
  otherWording.set(u"marketingOptInWording"_s, Value(u"news-v0"_s));
  // Both times hold the same text, so comparing them for equality would pass; only their type
  // rules this consent out.
  ValueMap textTime = yes;
  textTime.set(u"marketingOptInWordingAt"_s, Value(u"2000"_s));
  textTime.set(u"marketingOptInUpdatedAt"_s, Value(u"2000"_s));
  const struct {
    const char* what;
    std::optional<ValueMap> fields;
    bool consent;
  } cases[] = {
      {"a yes", yes, true},
      {"no document", std::nullopt, false},
      {"a later no", laterNo, false},
      {"the wording of another time", otherTime, false},
      {"another wording", otherWording, false},
      {"times that are no integers", textTime, false},
  };
  for (const auto& c : cases) EXPECT_EQ(marketingOffersConsent(c.fields), c.consent) << c.what;
}

TEST(RemoteRecordsTest, OnlyAnIntegerTimeOnBothSidesCanBeOlder) {
  // The second document is the one judged: 4 is older than 5, while an equal time is not older.
  EXPECT_TRUE(isOlderServerState(timed(Value(qint64(5))), timed(Value(qint64(4)))));
  EXPECT_FALSE(isOlderServerState(timed(Value(qint64(5))), timed(Value(qint64(5)))));
  EXPECT_FALSE(isOlderServerState(timed(Value(qint64(5))), timed(Value(qint64(6)))));
  EXPECT_FALSE(isOlderServerState(ValueMap{}, timed(Value(qint64(4)))));
  EXPECT_FALSE(isOlderServerState(timed(Value(qint64(5))), ValueMap{}));
  // By number 4 is less than 5.0, so the false comes from the type: a double is no integer time.
  EXPECT_FALSE(isOlderServerState(timed(Value(5.0)), timed(Value(qint64(4)))));
  EXPECT_FALSE(isOlderServerState(timed(Value(qint64(5))), timed(Value(u"4"_s))));
}

TEST(RemoteRecordsTest, RemovalsAreTheCachedIdsTheSnapshotLacks) {
  // The cached ids come first and the snapshot's second. An id that only the snapshot has is an
  // addition, not a removal.
  EXPECT_TRUE(removedSinceSnapshot({}, {u"a"_s}).isEmpty());
  EXPECT_TRUE(removedSinceSnapshot({u"a"_s, u"b"_s}, {u"b"_s, u"a"_s}).isEmpty());
  // The result follows the order of the cached ids: c, a, b less the a gives c, then b.
  const QList<ValueMap> removed = removedSinceSnapshot({u"c"_s, u"a"_s, u"b"_s}, {u"a"_s});
  ASSERT_EQ(removed.size(), 2);
  EXPECT_EQ(Value(removed[0]), Value(ValueMap{{u"id"_s, Value(u"c"_s)}, {u"__removed"_s, Value(true)}}));
  EXPECT_EQ(*removed[1].get(u"id"_s), Value(u"b"_s));
}

TEST(RemoteRecordsTest, TheErasureMarkerKeepsItsKeyOrder) {
  const ValueMap marker = erasureMarkerFields(1700000000000, u"u1"_s);
  // The keys are compared as a vector, so a change of their order fails even if the fields stay
  // the same.
  EXPECT_EQ(marker.keys(), (std::vector<QString>{u"erased"_s, u"deleted"_s, u"updatedAt"_s, u"updatedBy"_s}));
  EXPECT_TRUE(isErasedRemoteDoc(marker));
  // The text "true" is not the boolean, and so does not mark a document as erased.
  EXPECT_FALSE(isErasedRemoteDoc(ValueMap{{u"erased"_s, Value(u"true"_s)}}));
}

TEST(RemoteRecordsTest, TheWriteIdTestAcceptsOnlyThatText) {
  const RemoteFieldTest test = matchesPushedWrite(u"w1"_s);
  EXPECT_TRUE(test(ValueMap{{u"writeId"_s, Value(u"w1"_s)}}));
  EXPECT_FALSE(test(ValueMap{{u"writeId"_s, Value(u"w2"_s)}}));
  // A document without a write id is turned down like one with a different id.
  EXPECT_FALSE(test(ValueMap{}));
}

TEST(RemoteRecordsTest, ErrorTextsNameTheStatus) {
  EXPECT_EQ(RemoteCallError(7, u"no"_s).message(), u"gRPC error (code: 7, PERMISSION_DENIED): no"_s);
  EXPECT_EQ(RemoteCallError(14, u"down"_s).codeName(), u"UNAVAILABLE"_s);
  EXPECT_EQ(SnapshotConnectivity{.isFromCache = true}.toString(),
            u"SnapshotConnectivity(isFromCache: true, hasPendingWrites: false)"_s);
}

// TZ pinned three hours east of UTC for one test.
class EastOfUtc {
 public:
  // Both members read the environment before the body changes it. The flag tells an unset TZ from
  // an empty one, which the bytes of qgetenv alone would leave alike.
  EastOfUtc() : previous_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    // POSIX counts the offset as what is added to local time to reach UTC, so minus three lies
    // east.
    qputenv("TZ", "QVT-3");
    // The C library keeps its own copy of the zone, which tzset reads anew after TZ has changed.
    tzset();
  }
  // As a destructor this also runs when a test leaves early, so the pinned zone does not leak into
  // the next test of the process.
  ~EastOfUtc() {
    if (had_) {
      qputenv("TZ", previous_);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }

 private:
  QByteArray previous_;
  bool had_;
};

TEST(MemberDocTest, MissingAndMistypedFieldsFallBack) {
  // The number between the two texts is dropped from previousUids without ending the list, and the
  // texts keep their order.
  const BandMemberInfo info = memberInfoFromDoc(
      u"u1"_s, ValueMap{{u"previousUids"_s, Value(ValueList{Value(u"old"_s), Value(qint64(3)), Value(u"older"_s)})}},
      std::nullopt, std::nullopt);
  EXPECT_EQ(info.key, u"u1"_s);
  EXPECT_EQ(info.displayName, u"(no name)"_s);
  EXPECT_EQ(info.role, u"member"_s);
  EXPECT_FALSE(info.isLeader());
  EXPECT_FALSE(info.isContributor());
  EXPECT_EQ(info.previousUids, (QStringList{u"old"_s, u"older"_s}));
  EXPECT_TRUE(memberInfoFromDoc(u"u2"_s, ValueMap{{u"role"_s, Value(qint64(1))}}, {}, {}).previousUids.isEmpty());
}

TEST(MemberDocTest, AMissingJoinTimeSortsAsLocalMidnightOf2000AndTiesKeepTheirOrder) {
  // It has to live past the sort, as local midnight is worked out from the zone in force. With
  // midnight in UTC, the member of 22:00 would come before the two without a time.
  const EastOfUtc zone;
  const auto member = [](const QString& key, std::optional<QDateTime> joined) {
    return BandMemberInfo{.key = key, .joinedAt = joined};
  };
  // Local midnight is 21:00 UTC the day before.
  QList<BandMemberInfo> members = {
      member(u"after"_s, QDateTime(QDate(1999, 12, 31), QTime(22, 0), Qt::UTC)),
      member(u"missing1"_s, std::nullopt),
      member(u"before"_s, QDateTime(QDate(1999, 12, 31), QTime(20, 0), Qt::UTC)),
      member(u"missing2"_s, std::nullopt),
  };
  // The two members without a time compare equal, so missing1 stays ahead of missing2 only if the
  // sort is stable.
  sortMembersByJoinedAt(members);
  QStringList keys;
  for (const BandMemberInfo& m : members) keys << m.key;
  EXPECT_EQ(keys, (QStringList{u"before"_s, u"missing1"_s, u"missing2"_s, u"after"_s}));
}

// The in-memory store, with the read-back scripted by the test.
class ScriptedReader final : public ServerDocReader {
 public:
  QString storeName() const override { return u"ScriptedReader"_s; }
  Stream<QList<ValueMap>> watchAll(QString bandId) override { return server.watchAll(bandId); }
  Stream<SnapshotConnectivity> watchConnectivity(QString bandId) override { return server.watchConnectivity(bandId); }
  QCoro::Task<> pushFields(QString bandId, QString docId, RemoteFieldMap fields) override {
    return server.pushFields(bandId, docId, fields);
  }
  QCoro::Task<> pushFieldsBatch(QString bandId, OrderedMap<QString, RemoteFieldMap> docs) override {
    return server.pushFieldsBatch(bandId, docs);
  }
  QCoro::Task<std::optional<ValueMap>> confirmWrite(QString bandId, QString docId, RemoteFieldTest accepts) override {
    // Counted before the choice below, so scripted and real read-backs both show up in the tests'
    // counts.
    ++readBacks;
    if (readBack) return readBack(bandId, docId, accepts);
    return server.confirmWrite(bandId, docId, accepts);
  }
  QCoro::Task<OrderedMap<QString, ValueMap>> confirmWrites(QString bandId, QStringList ids, QString writeId) override {
    return server.confirmWrites(bandId, ids, writeId);
  }
  QCoro::Task<std::optional<ValueMap>> readServerDoc(QString bandId, QString docId) override {
    return server.readServerDoc(bandId, docId);
  }
  QCoro::Task<std::optional<ValueMap>> pushFieldsIfUnchanged(QString bandId, QString docId, RemoteFieldMap fields,
                                                             RemoteFieldTest test) override {
    return server.pushFieldsIfUnchanged(bandId, docId, fields, test);
  }
  QCoro::Task<bool> replaceFields(QString bandId, QString docId, ValueMap fields,
                                  std::chrono::milliseconds limit) override {
    return server.replaceFields(bandId, docId, fields, limit);
  }

  // Public, so that tests can seed documents, refuse writes and look at the result without passing
  // through the reader.
  InMemoryRemoteStore server{u"songs"_s};
  // Empty unless a test sets it; confirmWrite then goes to the in-memory store.
  std::function<QCoro::Task<std::optional<ValueMap>>(QString, QString, RemoteFieldTest)> readBack;
  int readBacks = 0;
};

// The co_return is never reached, but it makes this a coroutine: the error is kept in the task and
// comes out where that is awaited, not at the call.
QCoro::Task<std::optional<ValueMap>> failedRead() {
  throw RemoteCallError(13, u"read failed"_s);
  co_return std::nullopt;
}
// The gate is taken by value, so the coroutine's frame keeps the promise alive while it is
// suspended. Once released, it answers as a read-back that found nothing.
QCoro::Task<std::optional<ValueMap>> waitFor(std::shared_ptr<QPromise<void>> gate) {
  auto future = gate->future();
  co_await future;
  co_return std::nullopt;
}
QCoro::Task<> waitForGate(std::shared_ptr<QPromise<void>> gate) {
  auto future = gate->future();
  co_await future;
}

class EraseRemoteDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader.server.writeAsAnotherDevice(u"b1"_s, u"s1"_s, ValueMap{{u"title"_s, Value(u"Song"_s)}});
    gate->start();
  }
  // Work that outlasted its limit is still suspended on the gate. Finishing the gate and draining
  // the events lets it end while the reader and the timers still exist.
  void TearDown() override {
    gate->finish();
    drainEvents();
  }

  // Runs the erasure, moving the timers on by `wait` once it waits, and
  // gives its outcome and log.
  std::pair<EraseOutcome, std::string> erase(std::function<QCoro::Task<>()> cleanup = {},
                                             std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
    testing::internal::CaptureStderr();
    auto running = eraseRemoteDoc(reader, u"b1"_s, u"s1"_s, std::move(cleanup), u"me"_s, timers);
    if (wait.count() > 0) {
      // The limit's timer has to be registered before time moves on; advancing earlier would not
      // count towards it.
      pumpUntil([&] { return timers.pending() > 0; });
      timers.advance(wait);
    }
    // The task has to end before the capture is read, or the log could miss its last lines.
    const EraseOutcome outcome = runTask(std::move(running));
    return {outcome, testing::internal::GetCapturedStderr()};
  }

  // The 750 ms are there on purpose: the marker is expected at 10:00:00.000, so its stamp is cut
  // to whole seconds.
  FakeClock clock{QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 750), Qt::UTC)};
  // Declared after the clock it refers to, and therefore destroyed before it.
  ScopedAppClock scopedClock{clock};
  FakeTimers timers;
  ScriptedReader reader;
  std::shared_ptr<QPromise<void>> gate = std::make_shared<QPromise<void>>();
};

TEST_F(EraseRemoteDocTest, TheMarkerStandsAfterItsReadBack) {
  bool cleaned = false;
  const auto [outcome, log] = erase([&]() -> QCoro::Task<> {
    cleaned = true;
    co_return;
  });
  EXPECT_EQ(outcome, EraseOutcome::Erased);
  EXPECT_TRUE(cleaned);
  std::optional<ValueMap> doc = reader.server.document(u"b1"_s, u"s1"_s);
  // The stored document also carries the server's update time, which is not among the marker's
  // fields.
  doc->remove(u"__updateTime"_s);
  EXPECT_EQ(Value(*doc), Value(erasureMarkerFields(
                             QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch(), u"me"_s)));
  EXPECT_EQ(reader.readBacks, 1);
}

TEST_F(EraseRemoteDocTest, AnExistingMarkerCountsAsErasedWithoutAReadBack) {
  reader.server.writeAsAnotherDevice(u"b1"_s, u"s1"_s, erasureMarkerFields(1000, u"them"_s));
  // With this device's writes refused, Erased can only come from the marker already there. The
  // next test has the same refusal without a marker and gets Refused.
  reader.server.refuseWritesTo(u"b1"_s, u"s1"_s);
  EXPECT_EQ(erase().first, EraseOutcome::Erased);
  EXPECT_EQ(reader.readBacks, 0);
}

TEST_F(EraseRemoteDocTest, ARefusedMarkerIsRefused) {
  reader.server.refuseWritesTo(u"b1"_s, u"s1"_s);
  EXPECT_EQ(erase().first, EraseOutcome::Refused);
}

TEST_F(EraseRemoteDocTest, ASecondErasureRacingInIsRefused) {
  ScriptedReader& r = reader;
  reader.readBack = [&r](QString band, QString doc, RemoteFieldTest accepts) {
    // The other marker lands after this device's write and before its read-back. The document is
    // erased, but the erasure's own test finds someone else's marker and the outcome is Refused.
    r.server.writeAsAnotherDevice(band, doc, erasureMarkerFields(5000, u"them"_s));
    return r.server.confirmWrite(band, doc, accepts);
  };
  EXPECT_EQ(erase().first, EraseOutcome::Refused);
}

TEST_F(EraseRemoteDocTest, UncertainOutcomesAreUnknownAndLogged) {
  // An unreachable server does not tell whether the write landed, so the outcome is Unknown and
  // not Refused.
  reader.server.failNext(kGrpcUnavailable, u"down"_s);
  const auto [writeOutcome, writeLog] = erase();
  EXPECT_EQ(writeOutcome, EraseOutcome::Unknown);
  EXPECT_NE(writeLog.find("Erase b1/s1 write uncertain: gRPC error (code: 14, UNAVAILABLE): down"), std::string::npos)
      << writeLog;

  // Here the read-back fails, which the log words as "failed" and not as "write uncertain".
  reader.readBack = [](QString, QString, RemoteFieldTest) { return failedRead(); };
  const auto [readOutcome, readLog] = erase();
  EXPECT_EQ(readOutcome, EraseOutcome::Unknown);
  EXPECT_NE(readLog.find("Erase b1/s1 failed: gRPC error (code: 13, INTERNAL): read failed"), std::string::npos)
      << readLog;

  auto gateOf = gate;
  // The gate stays shut until TearDown, so only the read-back limit of 10000 ms can end this run.
  reader.readBack = [gateOf](QString, QString, RemoteFieldTest) { return waitFor(gateOf); };
  const auto [lateOutcome, lateLog] = erase({}, kEraseReadBackLimit);
  EXPECT_EQ(lateOutcome, EraseOutcome::Unknown);
  EXPECT_NE(lateLog.find("Erase b1/s1 failed: timed out after 10000 ms"), std::string::npos) << lateLog;
}

TEST_F(EraseRemoteDocTest, AHungCleanupEndsErasedAfterItsLimit) {
  auto gateOf = gate;
  // The hung cleanup does not change the outcome, and its limit leaves no timer behind.
  const auto [outcome, log] = erase([gateOf] { return waitForGate(gateOf); }, kEraseCleanupLimit);
  EXPECT_EQ(outcome, EraseOutcome::Erased);
  EXPECT_EQ(timers.pending(), 0);
}

QCoro::Task<int> answerWhenOpen(std::shared_ptr<QPromise<void>> gate, int value) {
  auto future = gate->future();
  co_await future;
  co_return value;
}

TEST(TimeLimitTest, TheTaskOrTheLimitDecides) {
  FakeTimers timers;
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  auto late = withTimeLimit(answerWhenOpen(gate, 1), std::chrono::milliseconds(500), timers);
  // One millisecond short of 500 the limit is still pending; the single one added below makes it
  // strike.
  timers.advance(std::chrono::milliseconds(499));
  drainEvents();
  EXPECT_EQ(timers.pending(), 1);
  timers.advance(std::chrono::milliseconds(1));
  EXPECT_THROW(runTask(std::move(late)), TimeoutError);
  // Lets the abandoned task resume, so that an answer arriving after the timeout is played too.
  gate->finish();
  drainEvents();

  auto open = std::make_shared<QPromise<void>>();
  open->start();
  open->finish();
  EXPECT_EQ(runTask(withTimeLimit(answerWhenOpen(open, 2), std::chrono::milliseconds(500), timers)), 2);
  // When the task wins, the timer of its limit has to be gone as well.
  EXPECT_EQ(timers.pending(), 0);
}

}  // namespace
