// The hub's operations behind the detail pane: re-sync of the current
// band, the sync hold after an account change, and the member operations
// with their messages.

#include "band_detail_fixture.h"

#include "band/band_roles.h"
#include "core/background_task.h"
#include "repositories/repositories.h"
#include "screens/band_hub/band_detail_pane.h"
#include "support/collected.h"
#include "support/run_task.h"
#include "ui/lists/focus_node.h"
#include "ui/sync_status_row.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs the hub's operations as coroutines against fakes and checks what each leaves behind: the
// message, the sync status row, the focus, the member roster and the settings. A test hands a hub
// task to a helper that detaches it, then acts on dialogs or fakes and pumps the event loop until
// the awaited state appears. Time moves only when a test advances the timers, so the limits of the
// messages and of the sync hold can be checked to the step. Roles and roster sizes are read back
// from the member store, not taken from the hub's answer.
class HubDetailOpsTest : public BandDetailTest {
 protected:
  // Drains events after detaching, so that the task's first steps, such as opening its dialog,
  // have run before the test sends a key. The task may still be waiting when this returns.
  void start(QCoro::Task<> task) {
    runDetached(u"test run"_s, std::move(task));
    drainEvents();
  }
  // The result is a shared optional because the detached task can outlive the caller's frame;
  // empty means that it has not ended yet.
  template <class T>
  std::shared_ptr<std::optional<T>> startFor(QCoro::Task<T> task) {
    auto result = std::make_shared<std::optional<T>>();
    // The task and the result are passed as parameters, not captured. A coroutine keeps its
    // parameters in its own frame, while captures would die with this temporary lambda at the
    // first suspension.
    runDetached(u"test run"_s, [](QCoro::Task<T> running, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
      *into = co_await std::move(running);
    }(std::move(task), result));
    return result;
  }
  // Without a value after the pumping it returns T{}, which is false for the bool operations used
  // here.
  template <class T>
  T finish(const std::shared_ptr<std::optional<T>>& result) {
    pumpUntil([&] { return result->has_value(); });
    return result->value_or(T{});
  }
  // The current band's status row, or null.
  SyncStatusRow* row() { return pane() ? pane()->findChild<SyncStatusRow*>() : nullptr; }
  // Opens a fresh watch and waits for its first roster, so it sees what the store holds now. An
  // uid that is not on the roster gives an empty string.
  QString roleOf(const QString& uid) {
    Collected<QList<BandMemberInfo>> roster(members->watchMembers(u"b1"_s));
    for (const BandMemberInfo& member : roster.waitFor(1))
      if (member.key == uid) return member.role;
    return {};
  }
  int rosterSize() {
    Collected<QList<BandMemberInfo>> roster(members->watchMembers(u"b1"_s));
    return static_cast<int>(roster.waitFor(1).size());
  }
  // Only builds the argument for the hub and stores nothing. The role stays "member" even after a
  // promotion, so the direction of toggleContributor comes from its bool argument.
  BandMemberInfo member(const QString& uid, const QString& name) {
    return BandMemberInfo{.key = uid, .displayName = name, .role = u"member"_s};
  }
  // Needs a selected band, as value() is taken without a check.
  Band band() { return hub->selectedBand().value(); }
  // Only its address is used: it identifies the reporter, so that each report in a test comes from
  // the same source.
  int source = 0;
};

TEST_F(HubDetailOpsTest, ReSyncReconnectsWhileTheGuardIsPausedAndElseRunsTheHandlerEachToldForFourSeconds) {
  givenSyncHandler();
  guard->setPaused(true);
  givenSignInHub();
  hub->reSync();
  EXPECT_EQ(message(), u"Reconnecting to the cloud..."_s);
  EXPECT_EQ(syncRuns, 0);
  pumpUntil([this] { return bandManagerCalls().contains(u"guard: runAttendedPhase"_s); });
  EXPECT_TRUE(bandManagerCalls().contains(u"guard: runAttendedPhase"_s));
  // 3,900 ms and then 100 ms make exactly 4 s: the message must still stand just before the limit
  // and be gone on it.
  timers.advance(3900ms);
  EXPECT_EQ(message(), u"Reconnecting to the cloud..."_s);
  timers.advance(100ms);
  EXPECT_EQ(message(), QString());

  // The same call now takes the other path: the handler has run once by the time reSync returns,
  // with no pumping in between.
  guard->setPaused(false);
  hub->reSync();
  EXPECT_EQ(syncRuns, 1);
  EXPECT_EQ(message(), u"Re-syncing this band..."_s);
  timers.advance(4s);
  EXPECT_EQ(message(), QString());
}

TEST_F(HubDetailOpsTest, ReSyncDoesNothingForALocalBandABandNotCurrentOrWithoutAHandler) {
  givenBand(u"l1"_s, u"Garage"_s, u"LOCAL1"_s);
  givenSignInHub();
  hub->reSync();
  EXPECT_EQ(message(), QString());
  givenSyncHandler();
  // The row is looked up by id, as its index depends on the order of the list.
  for (int i = 0; i < hub->state().bands.size(); ++i)
    if (hub->state().bands[i].id == u"l1"_s) hub->onRowTap(i);
  drainEvents();
  // Without this stop, a failed tap would leave the other band selected and the checks below would
  // speak about the wrong band.
  ASSERT_EQ(band().id, u"l1"_s);
  hub->reSync();
  EXPECT_EQ(syncRuns, 0);
  EXPECT_EQ(message(), QString());
  EXPECT_FALSE(hub->canReSync(band()));
}

TEST_F(HubDetailOpsTest, AnAccountSwitchDuringAnErrorShowsSyncingUntilTheFirstNewEntryIntoError) {
  signIns->send(account(u"u1"_s));
  // The error is reported before the hub opens and before the switch, so the hold starts while the
  // status is already in error.
  syncStatus->reportError(u"boom"_s, &source);
  givenSignInHub();
  ASSERT_EQ(row()->look().shown, SyncPhase::error);
  start(hub->signInWithGoogle());
  signIns->succeed(account(u"u2"_s));
  pumpUntil([this] { return !hub->state().signInBusy; });
  ASSERT_TRUE(hub->state().syncHold);
  // The error in progress counts as the first entry. The hold ends at the second, so one new entry
  // is enough here, against two when the count starts at 0.
  EXPECT_EQ(hub->state().syncHoldErrorEntries, 1);
  EXPECT_EQ(row()->look().shown, SyncPhase::syncing);
  // Staying in error is no new entry.
  syncStatus->reportError(u"still"_s, &source);
  EXPECT_TRUE(hub->state().syncHold);
  // Leaving error first is what makes the next report a new entry: the count goes from 1 to 2 and
  // the hold ends.
  syncStatus->reportSyncing(&source);
  syncStatus->reportError(u"again"_s, &source);
  EXPECT_FALSE(hub->state().syncHold);
  EXPECT_EQ(row()->look().shown, SyncPhase::error);
  // The ceiling was stopped with it.
  timers.advance(60s);
  EXPECT_FALSE(hub->state().syncHold);
}

TEST_F(HubDetailOpsTest, AHoldThatBeganWithoutAnErrorEndsAtTheSecondEntryOrElseAtTheCeiling) {
  signIns->send(account(u"u1"_s));
  givenSignInHub();
  start(hub->signInWithGoogle());
  signIns->succeed(account(u"u2"_s));
  pumpUntil([this] { return !hub->state().signInBusy; });
  ASSERT_TRUE(hub->state().syncHold);
  EXPECT_EQ(hub->state().syncHoldErrorEntries, 0);
  // This takes the count from 0 to 1, which is not enough to end the hold, so the row goes on
  // showing syncing over a reported error.
  syncStatus->reportError(u"first"_s, &source);
  EXPECT_TRUE(hub->state().syncHold);
  EXPECT_EQ(row()->look().shown, SyncPhase::syncing);
  syncStatus->reportSyncing(&source);
  // 59 s and 1 s reach the 60 s ceiling. The error reported in between did not restart it.
  timers.advance(59s);
  EXPECT_TRUE(hub->state().syncHold);
  timers.advance(1s);
  EXPECT_FALSE(hub->state().syncHold);
  EXPECT_EQ(row()->look().shown, SyncPhase::syncing);
}

TEST_F(HubDetailOpsTest, MakingAContributorAndBackTellsWhatTheRoleMeansAndAFailureTellsTheAction) {
  givenCloudMember(u"b1"_s, u"m1"_s, u"Ana"_s, u"member"_s);
  givenSignInHub();
  EXPECT_TRUE(finish(startFor(hub->toggleContributor(band(), member(u"m1"_s, u"Ana"_s), true))));
  EXPECT_EQ(roleOf(u"m1"_s), u"contributor"_s);
  EXPECT_EQ(message(), u"Ana is a Contributor - they can edit the songs and setlists once signed in"_s);
  EXPECT_TRUE(finish(startFor(hub->toggleContributor(band(), member(u"m1"_s, u"Ana"_s), false))));
  EXPECT_EQ(roleOf(u"m1"_s), u"member"_s);
  EXPECT_EQ(message(), u"Ana is back to Member - view only"_s);

  members->failNext(7);
  EXPECT_FALSE(finish(startFor(hub->toggleContributor(band(), member(u"m1"_s, u"Ana"_s), true))));
  EXPECT_EQ(roleOf(u"m1"_s), u"member"_s);
  EXPECT_EQ(message(), u"Could not make Contributor. Try again in a moment."_s);
  // The stored role is already "member" here, so only the result and the wording can show this
  // failure.
  members->failNext(7);
  EXPECT_FALSE(finish(startFor(hub->toggleContributor(band(), member(u"m1"_s, u"Ana"_s), false))));
  EXPECT_EQ(message(), u"Could not remove Contributor. Try again in a moment."_s);
}

TEST_F(HubDetailOpsTest, RemovingAMemberAsksFirstAndACancelKeepsTheMemberAndTheFocus) {
  givenCloudMember(u"b1"_s, u"m1"_s, u"Ana"_s, u"member"_s);
  givenSignInHub();
  QWidget* before = focus();
  start(hub->removeMember(band(), member(u"m1"_s, u"Ana"_s)));
  key(Qt::Key_Escape);
  drainEvents();
  EXPECT_EQ(rosterSize(), 1);
  EXPECT_EQ(focus(), before);

  start(hub->removeMember(band(), member(u"m1"_s, u"Ana"_s)));
  snapshot(u"detail_remove_member_confirm"_s);
  key(Qt::Key_Return);
  // The removal goes on after the dialog is answered, so the roster is read only once the hub is
  // no longer busy.
  pumpUntil([this] { return !hub->busy(); });
  drainEvents();
  EXPECT_EQ(rosterSize(), 0);
  EXPECT_TRUE(hub->listFocus()->hasFocus());

  // A member gone meanwhile: the failure is told and the focus still returns.
  members->failNext(7);
  start(hub->removeMember(band(), member(u"m2"_s, u"Bo"_s)));
  key(Qt::Key_Return);
  pumpUntil([this] { return !message().isEmpty(); });
  EXPECT_EQ(message(), u"Remove failed. Try again in a moment."_s);
  EXPECT_TRUE(hub->listFocus()->hasFocus());
}

TEST_F(HubDetailOpsTest, RenamingTheOwnNameRemembersItForTheBandAndAnyBand) {
  signIns->send(account(u"u1"_s));
  givenSignInHub();
  EXPECT_TRUE(finish(startFor(hub->renameOwnName(band(), u"  Ana Lee "_s))));
  // The manager receives the name with its outer spaces, while the remembered copies below are
  // trimmed to "Ana Lee".
  EXPECT_TRUE(bandManagerCalls().contains(u"bands: renameOwnMember (b1,   Ana Lee )"_s));
  // Only the account's key is waited for. The band's key is read right after it, so it has to be
  // written by then.
  pumpUntil([this] { return storedSetting(ownNameKey(u"u1"_s)).has_value(); });
  EXPECT_EQ(storedSetting(bandOwnNameKey(u"b1"_s, u"u1"_s)), u"Ana Lee"_s);
  EXPECT_EQ(storedSetting(ownNameKey(u"u1"_s)), u"Ana Lee"_s);
  // An e-mail-like name is renamed but not remembered.
  EXPECT_TRUE(finish(startFor(hub->renameOwnName(band(), u"ana@example.com"_s))));
  // Gives a late write the chance to land; otherwise the check that nothing changed could pass too
  // early.
  drainEvents();
  EXPECT_EQ(storedSetting(ownNameKey(u"u1"_s)), u"Ana Lee"_s);
}

TEST_F(HubDetailOpsTest, WithoutAMemberStoreRenamingTheOwnNameFailsQuietly) {
  // The earlier function is copied into `base` before the assignment replaces it, so the new one
  // calls the fixture's version and not itself. The null factory is set after it and therefore
  // wins.
  adjustInputs = [base = adjustInputs](BandScreenInputs& inputs) {
    base(inputs);
    inputs.memberStoreFactory = nullptr;
  };
  givenSignInHub();
  EXPECT_FALSE(finish(startFor(hub->renameOwnName(band(), u"Ana"_s))));
  // The calls are joined into one string because contains() on a list matches whole entries only,
  // and this must find the call with any arguments.
  EXPECT_FALSE(bandManagerCalls().join(u'|').contains(u"renameOwnMember"_s));
  EXPECT_EQ(message(), QString());
}

}  // namespace
