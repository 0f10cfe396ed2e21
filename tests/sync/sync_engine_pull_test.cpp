// What the engine does with a remote batch: echoes, empty batches, the log
// lines, removals and erasures, tombstones, out-of-order records, the
// compare-and-write retry, the quarantine and the one batch write.

#include "records/note.h"
#include "records/note_fields.h"
#include "records/setlist_fields.h"
#include "repositories/purge_receipts.h"
#include "repositories/settings_repository.h"
#include "support/run_task.h"
#include "sync/sync_engine_fixture.h"
#include "sync/sync_errors.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

using std::chrono::seconds;

ValueMap withId(const QString& id, ValueMap fields) {
  fields.set(u"id"_s, Value(id));
  return fields;
}

// Tests pass small stamps such as 100, 200 and 300, since what counts is their order, not the
// moment they stand for.
ValueMap withUpdateTime(ValueMap fields, qint64 micros) {
  fields.set(u"__updateTime"_s, Value(micros));
  return fields;
}

// The hook pointers are null until an engine is built with a hooked row store. deliver() and
// batches() dereference them, so startHooked(), or a makeEngine() call that fills them, has to
// come first.
class SyncPullTest : public SyncEngineFixture {
 protected:
  void SetUp() override {
    SyncEngineFixture::SetUp();
    remote = std::make_shared<InMemoryRemoteStore>(u"songs"_s);
  }
  // The engine with a hooked row store, started on the server's documents.
  void startHooked(SyncedCollection which = SyncedCollection::Songs) {
    // The wrapped store is handed over to the engine, so its shared counters and its hook are
    // copied out first. The test can then read the counts and set the hook while the engine runs.
    makeEngine(which, {}, [this](std::unique_ptr<SyncRowStore> rows) {
      auto hooked = std::make_unique<HookedRows>(std::move(rows));
      batchSizes = hooked->batchSizes;
      singles = hooked->singles;
      beforeBatch = hooked->beforeBatch;
      return hooked;
    });
    startAndSettle();
    drainEvents();
  }
  // Sends a batch and waits until the engine reported on it.
  void deliver(const QList<ValueMap>& records) {
    // Spy and write count are taken before the batch goes out; taken later, a quick report could
    // be missed and the wait below would run to its limit.
    QSignalSpy changes(status.get(), &SyncStatusController::changed);
    const int before = batches() + *singles;
    remote->deliverBatch(kSyncedBand, records);
    settle();
    // A batch can end in a status change, in a write or in both, so either one ends the wait. A
    // batch that leads to neither must be sent without deliver().
    waitFor([&] { return changes.count() > 0 || batches() + *singles > before; });
    settle();
  }
  // Gives an empty string for a missing row, so it can be polled before the row exists. A row that
  // is found must have a title, because the pointer is dereferenced unchecked.
  QString title(const QString& id) {
    const std::optional<SyncRow> row = rowOf(id);
    return row ? row->fields.get(u"title"_s)->toString() : QString();
  }

  // The list holds one size per batch write that was tried, so a batch that fails is counted too.
  int batches() const { return static_cast<int>(batchSizes->size()); }

  std::shared_ptr<QList<qsizetype>> batchSizes;
  std::shared_ptr<int> singles;
  std::shared_ptr<std::function<void()>> beforeBatch;
};

// deliver() would wait for a report that must not come, so the batch is sent directly and the test
// settles before it checks.
TEST_F(SyncPullTest, EchoesOfOurOwnWritesChangeNothing) {
  startHooked();
  QSignalSpy changes(status.get(), &SyncStatusController::changed);
  ValueMap echo = withId(u"a"_s, songDoc(u"a"_s, u"Mine"_s));
  echo.set(u"__pendingWrite"_s, Value(true));
  remote->deliverBatch(kSyncedBand, {echo, echo});
  settle();
  EXPECT_EQ(changes.count(), 0);
  EXPECT_FALSE(rowOf(u"a"_s).has_value());
  EXPECT_EQ(batches(), 0);
}

TEST_F(SyncPullTest, TheArrivalAndAppliedLinesNameTheBatch) {
  // A document that is already on the server makes the listen open with a batch, the one that must
  // stay out of the log.
  remote->writeAsAnotherDevice(kSyncedBand, u"first"_s, songDoc(u"first"_s, u"First"_s));
  startHooked();
  EXPECT_EQ(loggedCount(u"remote batch"_s), 0) << "the first batch of a listen logs neither line";
  ValueMap a = withId(u"a"_s, songDoc(u"a"_s, u"A"_s));
  // The log shortens this id to 1a2b3c4d, shows abc whole and puts a dash where a record has none,
  // so a, mine and c read 1a2b3c4d/-/abc in batch order.
  a.set(u"writeId"_s, Value(u"1a2b3c4d-5e6f"_s));
  ValueMap mine = withId(u"b"_s, songDoc(u"b"_s, u"B"_s));
  mine.set(u"__pendingWrite"_s, Value(true));
  ValueMap c = withId(u"c"_s, songDoc(u"c"_s, u"C"_s));
  c.set(u"writeId"_s, Value(u"abc"_s));
  ValueMap d = withId(u"d"_s, songDoc(u"d"_s, u"D"_s));
  // A write id that is a number is logged as a dash, like a missing one.
  d.set(u"writeId"_s, Value(7));
  deliver({a, mine, c});
  const QString arrived =
      u"sync: remote batch arrived (%1/InMemoryRemoteStore): 3 doc(s), 1 own pending, at t+"_s.arg(kSyncedBand);
  EXPECT_EQ(loggedCount(arrived), 1);
  EXPECT_TRUE(logged().contains(QRegularExpression(u"own pending, at t\\+\\d+\\.\\d{3} s, write 1a2b3c4d/-/abc\\n"_s)));
  // Three documents arrived, but b is an own pending write, so two count as applied.
  EXPECT_TRUE(logged().contains(QRegularExpression(
      u"sync: remote batch applied \\(%1/InMemoryRemoteStore\\): 2 doc\\(s\\) at t\\+\\d+\\.\\d{3} s, \\d+ ms after arrival"_s
          .arg(kSyncedBand))));
  deliver({d});
  EXPECT_TRUE(logged().contains(u"1 doc(s), 0 own pending"_s));
  EXPECT_TRUE(logged().contains(QRegularExpression(u"write -\\n"_s)));
}

TEST_F(SyncPullTest, RemovalsKeepUnsyncedRowsAndOfferLostChartsFirst) {
  const ValueMap based = withUpdateTime(songDoc(u"edited"_s, u"Edited"_s, u"[C]Old"_s), 10);
  startHooked();
  storeRow(u"local"_s, songDoc(u"local"_s, u"Local"_s), std::nullopt, true);
  // The title agrees with the base and the chart does not, so the conflict report names
  // chordproBody alone. The clean row "plain" goes without a report.
  storeRow(u"edited"_s, songDoc(u"edited"_s, u"Edited"_s, u"[G]My new chart"_s), based, true);
  storeRow(u"plain"_s, based, based, false);
  deliver({removalRecord(u"local"_s), removalRecord(u"edited"_s), removalRecord(u"plain"_s)});
  EXPECT_TRUE(rowOf(u"local"_s).has_value()) << "never on the server";
  EXPECT_FALSE(rowOf(u"edited"_s).has_value());
  EXPECT_FALSE(rowOf(u"plain"_s).has_value());
  EXPECT_EQ(conflicts, (QList<ReportedConflict>{{u"edited"_s, {u"chordproBody"_s}}}));
}

TEST_F(SyncPullTest, ErasureMarkersPurgeSongsAndSetlists) {
  const ValueMap marker{{u"id"_s, Value(u"a"_s)}, {u"erased"_s, Value(true)}, {u"__updateTime"_s, Value(qint64(99))}};
  startHooked();
  const ValueMap song = withUpdateTime(songDoc(u"a"_s, u"A"_s), 5);
  storeRow(u"a"_s, song, song, false);
  // The first marker's time, 99, is later than the row's 5, so it is not an outdated state. The
  // second marker has no time and meets no row.
  deliver({marker, withId(u"b"_s, ValueMap{{u"erased"_s, Value(true)}})});
  EXPECT_FALSE(rowOf(u"a"_s).has_value());
  EXPECT_FALSE(rowOf(u"b"_s).has_value()) << "an erasure without a row stores nothing";
}

TEST_F(SyncPullTest, BandFateDecidesOverBatchesWithRemovals) {
  const ValueMap song = withUpdateTime(songDoc(u"a"_s, u"A"_s), 5);
  int asked = 0;
  bool gone = true;
  // True means that the band is gone. Once gone is false the hook throws instead of answering, so
  // the second half covers a check that fails, not a band that answers as alive.
  bandFate = [&]() -> QCoro::Task<bool> {
    ++asked;
    if (!gone) throw StateError(u"probe timed out"_s);
    co_return true;
  };
  startHooked();
  storeRow(u"a"_s, song, song, false);
  // A dropped batch writes nothing, so the wait is for the question itself; settle() then gives a
  // wrong write time to show up.
  remote->deliverBatch(kSyncedBand, {removalRecord(u"a"_s), withId(u"n"_s, songDoc(u"n"_s, u"New"_s))});
  waitFor([&] { return asked == 1; });
  settle();
  EXPECT_TRUE(rowOf(u"a"_s).has_value()) << "the band is gone: the batch is dropped";
  EXPECT_FALSE(rowOf(u"n"_s).has_value());
  gone = false;
  deliver({removalRecord(u"a"_s), withId(u"n"_s, songDoc(u"n"_s, u"New"_s))});
  EXPECT_EQ(loggedCount(u"Band-fate check failed before purge (%1): probe timed out"_s.arg(kSyncedBand)), 1);
  // A failed check does not hold the batch back: the removal and the new song both apply.
  EXPECT_FALSE(rowOf(u"a"_s).has_value());
  EXPECT_TRUE(rowOf(u"n"_s).has_value());
  // A batch without removals asks nothing.
  deliver({withId(u"m"_s, songDoc(u"m"_s, u"M"_s))});
  EXPECT_EQ(asked, 2);
}

TEST_F(SyncPullTest, TombstonesWithoutARowAreStoredOnlyWhenStillRelevant) {
  // The cut-off lies 30 days back and is stored as text in milliseconds. An engine reads it once,
  // so it has to be in place before the first tombstone arrives.
  runTask(
      repos().settings().set(u"sync.cloud_trash_cutoff"_s, QString::number(now().addDays(-30).toMSecsSinceEpoch())));
  runTask(recordPurgeReceipts(repos().settings(), kSyncedBand, {u"purged"_s}));
  const auto tombstone = [&](const QString& id, std::optional<QDateTime> updatedAt) {
    ValueMap doc = withId(id, songDoc(id, id));
    doc.set(u"deleted"_s, Value(true));
    if (updatedAt) {
      doc.set(u"updatedAt"_s, Value(updatedAt->toMSecsSinceEpoch()));
    } else {
      doc.remove(u"updatedAt"_s);
    }
    return doc;
  };
  startHooked();
  startTrace();
  // With the cut-off at 30 days, stamps of 400 and 60 days ago are too old and one of yesterday is
  // kept. "purged" is also from yesterday, but its receipt keeps it out.
  deliver({tombstone(u"ancient"_s, now().addDays(-400)), tombstone(u"undated"_s, std::nullopt),
           tombstone(u"purged"_s, now().addDays(-1)), tombstone(u"premigration"_s, now().addDays(-60)),
           tombstone(u"recent"_s, now().addDays(-1)), tombstone(u"future"_s, now().addSecs(3 * 3600))});
  EXPECT_FALSE(rowOf(u"ancient"_s).has_value());
  EXPECT_FALSE(rowOf(u"undated"_s).has_value());
  EXPECT_FALSE(rowOf(u"purged"_s).has_value());
  EXPECT_FALSE(rowOf(u"premigration"_s).has_value());
  ASSERT_TRUE(rowOf(u"recent"_s).has_value());
  EXPECT_EQ(*rowOf(u"recent"_s)->fields.get(u"deleted"_s), Value(true));
  EXPECT_TRUE(rowOf(u"future"_s).has_value()) << "a tombstone stamped in the future is stored";
  // Looks for the key among the text arguments of the traced statements, so one settings lookup by
  // key counts as 1.
  const auto reads = [&](const QString& key) {
    qsizetype n = 0;
    for (const SqlArgs& args : tracedArgs) {
      for (const SqlValue& arg : args) {
        if (arg.type() == SqlValue::Type::Text && arg.toText() == key) ++n;
      }
    }
    return n;
  };
  EXPECT_EQ(reads(purgeReceiptsKey(kSyncedBand)), 1) << "purge receipts once per batch";
  EXPECT_EQ(reads(u"sync.cloud_trash_cutoff"_s), 1);
  startTrace();
  deliver({tombstone(u"recent2"_s, now().addDays(-2))});
  EXPECT_EQ(reads(u"sync.cloud_trash_cutoff"_s), 0) << "the cut-off once per engine";
  startTrace();
  deliver({withId(u"live"_s, songDoc(u"live"_s, u"Live"_s))});
  EXPECT_EQ(reads(purgeReceiptsKey(kSyncedBand)), 0) << "only when a tombstone needs them";
}

TEST_F(SyncPullTest, AnOlderServerStateIsIgnored) {
  startHooked();
  const ValueMap newer = withUpdateTime(songDoc(u"a"_s, u"Newer"_s), 200);
  storeRow(u"a"_s, newer, newer, false);
  // The row stands at 200: the record of 100 is passed over, the one of 300 below replaces it.
  deliver({withId(u"a"_s, withUpdateTime(songDoc(u"a"_s, u"Older"_s), 100))});
  EXPECT_EQ(title(u"a"_s), u"Newer"_s);
  deliver({withId(u"a"_s, withUpdateTime(songDoc(u"a"_s, u"Newest"_s), 300))});
  EXPECT_EQ(title(u"a"_s), u"Newest"_s);
}

TEST_F(SyncPullTest, ARowEditedDuringTheBatchIsPlannedAgain) {
  const ValueMap base = withUpdateTime(songDoc(u"a"_s, u"Title"_s, u"[C]Base"_s), 10);
  startHooked();
  storeRow(u"a"_s, base, base, false);
  // Between the plan and the batch write the user changes the chart and the tempo.
  *beforeBatch = [&] {
    *beforeBatch = {};
    ValueMap edited = base;
    edited.set(u"chordproBody"_s, Value(u"[G]My edit"_s));
    edited.set(u"tempo"_s, Value(qint64(99)));
    // Stored pending and with the old base, as a user's edit would be, so the row no longer
    // matches the one the batch was planned from.
    storeRow(u"a"_s, edited, base, true);
  };
  ValueMap theirs = withId(u"a"_s, withUpdateTime(songDoc(u"a"_s, u"Their title"_s, u"[D]Their chart"_s), 20));
  deliver({theirs});
  // In the second plan the title changed on the server alone and theirs is taken, the tempo
  // changed here alone and stays 99, and the chart changed on both sides, which makes it the
  // conflict.
  waitFor([&] { return title(u"a"_s) == u"Their title"_s; });
  const SyncRow row = *rowOf(u"a"_s);
  EXPECT_EQ(*row.fields.get(u"tempo"_s), Value(qint64(99))) << "the retry merged the new local fields";
  EXPECT_EQ(conflicts, (QList<ReportedConflict>{{u"a"_s, {u"chordproBody"_s}}})) << "reported once";
}

TEST_F(SyncPullTest, ABatchWhoseEveryDocumentFailsFails) {
  startHooked();
  ValueMap bad = withId(u"bad"_s, songDoc(u"bad"_s, u"Bad"_s));
  // A list where the chart text belongs makes the record unusable, and as the sole document of the
  // batch it leaves nothing to apply.
  bad.set(u"chordproBody"_s, Value(ValueList{}));
  deliver({bad});
  EXPECT_EQ(status->phase(), SyncPhase::error);
  EXPECT_EQ(status->lastError(), kUnfinishedSyncMessage);
  EXPECT_EQ(loggedCount(u"Sync could not apply %1/bad: "_s.arg(kSyncedBand)), 1);
  // The count is taken before the clock moves, so the watch opened at the start does not matter:
  // 30 seconds must add exactly one.
  const int opened = remote->watchesOpened(kSyncedBand);
  advance(seconds(30));
  EXPECT_EQ(remote->watchesOpened(kSyncedBand), opened + 1);
}

// Hostile and newer records: each bad one is quarantined with its error,
// the good ones are written, and nothing is half-written.
TEST_F(SyncPullTest, HostileRecordsAreQuarantinedAndTheRestApplies) {
  startHooked();
  const ValueMap good = withUpdateTime(songDoc(u"good"_s, u"Good"_s), 10);
  // Fields and base start as the same map, so the checks below notice a bad record that touched
  // either of them.
  storeRow(u"victim"_s, good, good, false);
  const struct {
    QString field;
    Value value;
  } hostile[] = {
      {u"title"_s, Value(5)},
      {u"tempo"_s, Value(ValueMap{{u"bpm"_s, Value(120)}})},
      {u"chordproBody"_s, Value(ValueList{Value(u"x"_s)})},
  };
  for (const auto& h : hostile) {
    SCOPED_TRACE(h.field.toStdString());
    ValueMap bad = withId(u"victim"_s, withUpdateTime(songDoc(u"victim"_s, u"Changed"_s), 20));
    bad.set(h.field, h.value);
    ValueMap newer = withId(u"newer"_s, withUpdateTime(songDoc(u"newer"_s, u"Newer"_s), 20));
    newer.set(u"capoPosition"_s, Value(3));
    const ValueMap noId = withUpdateTime(songDoc(u"x"_s, u"No id"_s), 20);
    ValueMap numericId = noId;
    numericId.set(u"id"_s, Value(12));
    deliver({bad, newer, noId, numericId});
    const SyncRow victim = *rowOf(u"victim"_s);
    EXPECT_EQ(victim.fields.get(u"title"_s)->toString(), u"Good"_s) << "the stored row keeps its fields";
    EXPECT_EQ(victim.base, good) << "and its base";
    EXPECT_EQ(title(u"newer"_s), u"Newer"_s);
    EXPECT_EQ(rowOf(u"newer"_s)->fields.get(u"capoPosition"_s), nullptr) << "an unknown field is not kept locally";
    EXPECT_EQ(status->phase(), SyncPhase::error);
    // The count runs over the whole test and later rounds also find the lines of earlier ones,
    // hence at least one and not exactly one.
    EXPECT_GE(loggedCount(u"Sync could not apply %1/victim: "_s.arg(kSyncedBand)), 1);
  }
  // A later good record of the same id applies and clears the error.
  deliver({withId(u"victim"_s, withUpdateTime(songDoc(u"victim"_s, u"Fixed"_s), 30))});
  EXPECT_EQ(title(u"victim"_s), u"Fixed"_s);
  EXPECT_EQ(status->phase(), SyncPhase::idle);
}

TEST_F(SyncPullTest, AnEmptyBatchClearsTheQuarantine) {
  startHooked();
  ValueMap bad = withId(u"bad"_s, songDoc(u"bad"_s, u"Bad"_s));
  bad.set(u"title"_s, Value(5));
  deliver({bad, withId(u"ok"_s, songDoc(u"ok"_s, u"Ok"_s))});
  EXPECT_EQ(status->phase(), SyncPhase::error);
  const std::optional<QDateTime> syncedAt = status->lastSyncedAt();
  // Without this step a fresh stamp could equal the old one, and the last check would prove
  // nothing.
  clock.advanceMs(5000);
  deliver({});
  EXPECT_EQ(status->phase(), SyncPhase::idle);
  EXPECT_EQ(status->lastError(), std::nullopt);
  EXPECT_EQ(status->lastSyncedAt(), syncedAt) << "an empty batch stamps no sync time";
}

TEST_F(SyncPullTest, AFullSetIsWrittenByOneBatchWrite) {
  for (int i = 0; i < 4000; ++i) {
    remote->writeAsAnotherDevice(kSyncedBand, u"s%1"_s.arg(i), songDoc(u"s%1"_s.arg(i), u"Song %1"_s.arg(i)));
  }
  // Built here and not by startHooked(), which would start the engine before the trace is on.
  makeEngine(SyncedCollection::Songs, {}, [this](std::unique_ptr<SyncRowStore> rows) {
    auto hooked = std::make_unique<HookedRows>(std::move(rows));
    batchSizes = hooked->batchSizes;
    singles = hooked->singles;
    return hooked;
  });
  startTrace();
  engine().start();
  // A whole band under the sanitizers on a loaded machine: room beyond the
  // usual limit.
  waitFor([&] { return status->hasReported(&engine()) && status->phase() == SyncPhase::idle; },
          std::chrono::seconds(60));
  EXPECT_EQ(count(u"songs"_s, u"band_id = '%1' AND sync_base_json IS NOT NULL AND pending_sync = 0"_s.arg(kSyncedBand)),
            4000);
  EXPECT_EQ(batches(), 1);
  EXPECT_EQ(*singles, 0);
  // The transactions that wrote songs (the rows are read in one of their own).
  int writingTransactions = 0;
  // A write inside a transaction is noted and counted at COMMIT, so 4000 inserts between one BEGIN
  // and one COMMIT count as 1.
  bool inTransaction = false, wrote = false;
  for (const QString& statement : traced) {
    if (statement.startsWith(u"BEGIN"_s)) {
      inTransaction = true;
      wrote = false;
    } else if (statement.startsWith(u"COMMIT"_s)) {
      if (wrote) ++writingTransactions;
      inTransaction = false;
    } else if (statement.contains(u"INTO \"songs\""_s) || statement.startsWith(u"UPDATE \"songs\""_s)) {
      // Outside BEGIN and COMMIT a write is a transaction of its own and is counted at once.
      if (!inTransaction) ++writingTransactions;
      wrote = inTransaction;
    }
  }
  EXPECT_EQ(writingTransactions, 1);
}

TEST_F(SyncPullTest, AFailingBatchWriteFallsBackToOneWritePerDocument) {
  startHooked();
  ValueMap bad = withId(u"bad"_s, songDoc(u"bad"_s, u"Bad"_s));
  bad.set(u"title"_s, Value(5));
  deliver({withId(u"a"_s, songDoc(u"a"_s, u"A"_s)), bad, withId(u"b"_s, songDoc(u"b"_s, u"B"_s))});
  // The batch write is tried once and fails because of the bad title; the three documents then go
  // one by one, so a and b are stored and the bad one alone is lost.
  EXPECT_EQ(batches(), 1);
  EXPECT_EQ(*singles, 3);
  EXPECT_EQ(title(u"a"_s), u"A"_s);
  EXPECT_EQ(title(u"b"_s), u"B"_s);
  EXPECT_FALSE(rowOf(u"bad"_s).has_value());
}

class SyncPullNotesTest : public SyncPullTest {
 protected:
  ValueMap noteDoc(const QString& id, const QString& body) {
    const Note note{.id = id,
                    .bandId = kSyncedBand,
                    .songId = u"song"_s,
                    .memberId = u"me"_s,
                    .visibility = NoteVisibility::Band,
                    .body = body,
                    .updatedAt = now(),
                    .updatedBy = u"me"_s};
    return noteToFields(note);
  }
};

TEST_F(SyncPullNotesTest, NotesNeverOfferConflictsAndKeepErasureMarkers) {
  remote = std::make_shared<InMemoryRemoteStore>(u"notes"_s);
  startHooked(SyncedCollection::Notes);
  const ValueMap based = withUpdateTime(noteDoc(u"n1"_s, u"Old"_s), 10);
  // The row is pending and its body differs from the base. A song chart in this state would be
  // reported as a conflict; the note goes without one.
  storeRow(u"n1"_s, noteDoc(u"n1"_s, u"Mine"_s), based, true);
  deliver({removalRecord(u"n1"_s)});
  EXPECT_FALSE(rowOf(u"n1"_s).has_value());
  EXPECT_TRUE(conflicts.isEmpty());

  storeRow(u"n2"_s, based, based, false);
  // withId() adds the id for delivery only. The base is compared with the marker as it stands
  // here, so the record's id must not end up in the base.
  const ValueMap marker{{u"erased"_s, Value(true)}, {u"__updateTime"_s, Value(qint64(50))}};
  deliver({withId(u"n2"_s, marker)});
  const std::optional<SyncRow> erased = rowOf(u"n2"_s);
  // A song's row goes with its erasure, but a note keeps a clean row that has the marker as its
  // base.
  ASSERT_TRUE(erased.has_value());
  EXPECT_FALSE(erased->pendingSync);
  EXPECT_EQ(erased->base, marker);
}

}  // namespace
