/*
 * Checks how a sync failure turns into the text a member reads, how log stamps are formatted, how
 * reports from several sources fold into one sync status, and when the stream of unsynced local
 * work emits. The status tests need no database: each one feeds reports to a fresh
 * SyncStatusController and reads the folded result or counts its signals. The debt test runs on
 * the library fixture's database and has to pump the event loop before it can see a value.
 */
#include "core/errors.h"
#include "fakes/library_fixture.h"
#include "repositories/drift_repositories.h"
#include "support/collected.h"
#include "support/run_task.h"
#include "sync/local_sync_debt.h"
#include "sync/remote/remote_entity_store.h"
#include "sync/sync_errors.h"
#include "sync/sync_log_clock.h"
#include "sync/sync_status_controller.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Only the message text is handed over, so a rejection has to be recognised by its wording. The
// cases cover different capitalisation, a plain "rejected write" and the hyphenated code name.
TEST(SyncErrors, RejectionsAreToldFromOtherFailures) {
  const struct {
    QString text;
    bool rejected;
  } cases[] = {
      {RemoteCallError(kGrpcPermissionDenied, u"Missing or insufficient permissions."_s).message(), true},
      {u"FirebaseError: Insufficient Permissions"_s, true},
      {u"push of songs/a: rejected write"_s, true},
      {u"permission-denied"_s, true},
      {RemoteCallError(4, u"Deadline exceeded"_s).message(), false},
      {RemoteCallError(kGrpcUnavailable, u"Network unreachable"_s).message(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isRejectedSyncError(c.text), c.rejected) << c.text.toStdString();
    EXPECT_EQ(friendlySyncError(c.text), c.rejected ? kRejectedSyncMessage : kUnfinishedSyncMessage);
  }
  // The loop above compares only against the constants, so a changed wording would pass there. The
  // literal pins what members read.
  EXPECT_EQ(kRejectedSyncMessage,
            u"Some changes weren't accepted by your band's server. They're safe on this device and Quorvella keeps "
            u"retrying."_s);
  EXPECT_EQ(friendlySyncError(std::make_exception_ptr(RemoteCallError(kGrpcUnavailable, u"down"_s))),
            u"Sync did not finish. Your changes are safe on this device and Quorvella keeps retrying."_s);
}

TEST(SyncLogClock, StampsWholeSecondsAndThreeDigitMilliseconds) {
  using std::chrono::milliseconds;
  // Milliseconds are zero-padded to three digits: without that, 2005 ms would read as 2.5 s
  // instead of 2.005 s.
  EXPECT_EQ(syncLogStamp(milliseconds(7)), u"t+0.007 s"_s);
  EXPECT_EQ(syncLogStamp(milliseconds(999)), u"t+0.999 s"_s);
  EXPECT_EQ(syncLogStamp(milliseconds(2005)), u"t+2.005 s"_s);
  // Seconds don't roll over into minutes: 125430 ms is 125 whole seconds and 430 ms.
  EXPECT_EQ(syncLogStamp(milliseconds(125430)), u"t+125.430 s"_s);
  const auto before = syncLogNow();
  // Not strictly greater, since two readings in a row may fall on the same tick.
  EXPECT_GE(syncLogNow(), before);
  EXPECT_TRUE(syncLogStamp().startsWith(u"t+"_s));
}

// The fold of several sources, each case a sequence of reports.
TEST(SyncStatusFold, FoldsTheSourcesByPrecedence) {
  // The values are all 0 on purpose: a source is identified by its address, so each one needs its
  // own variable.
  const int a = 0, b = 0, guard = 0;
  using Step = std::function<void(SyncStatusController&)>;
  const struct {
    const char* name;
    std::vector<Step> steps;
    SyncPhase phase;
    // Empty means no message may show, even if a source still holds an error, as in the paused
    // case.
    std::optional<QString> error;
    // Checked apart from the phase: with one source offline and another in error, the phase is
    // error while this stays true.
    bool offline;
  } cases[] = {
      {"syncing then healthy stays syncing",
       {[&](auto& s) { s.reportSyncing(&a); }, [&](auto& s) { s.reportHealthy(&a); }},
       SyncPhase::syncing,
       std::nullopt,
       false},
      {"the later of two errors shows",
       {[&](auto& s) { s.reportError(u"first"_s, &a); }, [&](auto& s) { s.reportError(u"second"_s, &b); }},
       SyncPhase::error,
       u"second"_s,
       false},
      {"the other error shows once the later recovers",
       {[&](auto& s) { s.reportError(u"first"_s, &a); }, [&](auto& s) { s.reportError(u"second"_s, &b); },
        [&](auto& s) { s.reportSynced(&b); }},
       SyncPhase::error,
       u"first"_s,
       false},
      {"offline and error give error",
       {[&](auto& s) { s.reportOffline(true, &a); }, [&](auto& s) { s.reportError(u"e"_s, &b); }},
       SyncPhase::error,
       u"e"_s,
       true},
      {"offline beats syncing",
       {[&](auto& s) { s.reportSyncing(&a); }, [&](auto& s) { s.reportOffline(true, &b); }},
       SyncPhase::offline,
       std::nullopt,
       true},
      {"a paused guard gives paused without a message",
       {[&](auto& s) { s.reportError(u"e"_s, &a); }, [&](auto& s) { s.reportPaused(&guard); }},
       SyncPhase::paused,
       std::nullopt,
       false},
      {"a stopped source no longer counts",
       {[&](auto& s) { s.reportError(u"e"_s, &a); }, [&](auto& s) { s.reportSyncing(&b); },
        [&](auto& s) { s.reportStopped(&a); }},
       SyncPhase::syncing,
       std::nullopt,
       false},
      // A stopped engine must not keep the flag set for good.
      {"a stopped offline source clears the flag",
       {[&](auto& s) { s.reportOffline(true, &a); }, [&](auto& s) { s.reportStopped(&a); }},
       SyncPhase::idle,
       std::nullopt,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new controller for each case, so no source reported by an earlier case counts in the fold.
    SyncStatusController status;
    for (const Step& step : c.steps) step(status);
    EXPECT_EQ(status.phase(), c.phase);
    EXPECT_EQ(status.lastError(), c.error);
    EXPECT_EQ(status.offline(), c.offline);
  }
}

TEST(SyncStatusFold, SyncTimeIsStampedOnlyOnline) {
  const int a = 0;
  SyncStatusController status;
  status.reportOffline(true, &a);
  status.reportSynced(&a);
  EXPECT_EQ(status.lastSyncedAt(), std::nullopt);
  EXPECT_EQ(status.phase(), SyncPhase::offline);
  // The flag has to be cleared before the second synced report, or that one would leave no time
  // either.
  status.reportOffline(false, &a);
  status.reportSynced(&a);
  EXPECT_TRUE(status.lastSyncedAt().has_value());
  status.reportStopped(&a);
  EXPECT_TRUE(status.lastSyncedAt().has_value()) << "never cleared";
}

TEST(SyncStatusFold, AnOfflineReportAloneIsNoPhaseReport) {
  const int a = 0;
  SyncStatusController status;
  QSignalSpy offlineChanges(&status, &SyncStatusController::offlineChanged);
  status.reportOffline(true, &a);
  EXPECT_TRUE(status.offline());
  // The sync member's "reported" answer relies on this: going offline doesn't count as an engine
  // having told its phase.
  EXPECT_FALSE(status.hasReported(&a));
  status.reportOffline(true, &a);
  EXPECT_EQ(offlineChanges.count(), 1);
  status.reportHealthy(&a);
  EXPECT_TRUE(status.hasReported(&a));
}

TEST(SyncStatusFold, AFoldThatChangesNothingNotifiesNoOne) {
  const int a = 0;
  SyncStatusController status;
  QSignalSpy changes(&status, &SyncStatusController::changed);
  status.reportSyncing(&a);
  EXPECT_EQ(changes.count(), 1);
  status.reportSyncing(&a);
  // Healthy doesn't end syncing, so the fold stays the same and the count remains 1.
  status.reportHealthy(&a);
  EXPECT_EQ(changes.count(), 1);
  status.reportStopped(&a);
  // The first stop takes the only source away and changes the phase; the second finds nothing left
  // to change.
  status.reportStopped(&a);
  EXPECT_EQ(changes.count(), 2);
}

class LocalSyncDebtTest : public LibraryFixture {};

TEST_F(LocalSyncDebtTest, EmitsOnceAllThreeCountsArrivedAndThenOnlyChanges) {
  DriftRepositories repos(db());
  Collected<bool> debt(watchLocalSyncDebt(repos, kSyncedBand));
  // Waits for the first value before writing, so that the empty library's false is seen on its
  // own.
  pumpUntil([&] { return !debt.values.isEmpty(); });
  EXPECT_EQ(debt.values, (QList<bool>{false}));
  // Songs, setlists, notes: (0, 1, 0), then (0, 2, 0).
  seedSetlists(kSyncedBand, 2);
  exec(u"UPDATE setlists SET pending_sync = 1 WHERE id = ?"_s, {SqlValue(u"set-%1-1"_s.arg(kSyncedBand))},
       {u"setlists"_s});
  pumpUntil([&] { return debt.values.size() == 2; });
  // The setlist count goes from 1 to 2, but there was debt already, so no third value may come.
  exec(u"UPDATE setlists SET pending_sync = 1"_s, {}, {u"setlists"_s});
  // A missing value can't be waited for, so the loop runs a fixed time to let a wrong extra one
  // arrive.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(debt.values, (QList<bool>{false, true}));
}

}  // namespace
