// Deleting, leaving and removing a band from the hub's Delete key, through
// the real band manager: the fate probe's answer (or its silence) picks the
// confirmation, both steps are asked, and the band service and the member
// store are reached only where the removal needs them.

#include "band_removal_fixture.h"

#include "band/band_id_sets.h"
#include "repositories/settings_repository.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/qv_dialog.h"

#include <gtest/gtest.h>
#include <QScrollArea>
#include <QScrollBar>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kRemoveTitle = u"Remove The Band from this device?"_s;
const QString kSessionLost = u"Couldn't verify your session - sign out from the menu above, then try again."_s;

// The two fates end differently on this device: a deleted band keeps its row, marked deleted,
// while the row of an erased band is gone.
enum class Fate { deleted, erased };

struct GoneCase {
  const char* name;
  MembershipRole role;
  Fate fate;
  // Must be among the dialog's texts. It follows the fate and not the role: the leader and the
  // member of a deleted band read the same line.
  QString line;
};

class GoneUpstream : public BandRemovalTest, public ::testing::WithParamInterface<GoneCase> {};

// The band went upstream a moment ago, after the hub last looked: the
// probe finds it, and the removal replaces the delete or the leave.
TEST_P(GoneUpstream, TheProbeTurnsTheRemovalIntoRemovingFromThisDevice) {
  const GoneCase& c = GetParam();
  givenCloudBand(u"u1"_s, c.role);
  signIn(u"u1"_s);
  openHub();
  // The mark has to come after openHub(); set earlier, the hub could learn of it while opening,
  // and the probe made by the Delete key would not be what is tested.
  if (c.fate == Fate::deleted) {
    erasure->store.markBandDeleted(kRemovalBand);
  } else {
    erasure->store.markBandErased(kRemovalBand);
  }

  key(Qt::Key_Delete);
  waitForDialog(kRemoveTitle);
  EXPECT_TRUE(dialogTexts().contains(c.line)) << dialogTexts().join(u" | "_s).toStdString();
  EXPECT_TRUE(dialogTexts().contains(u"This cannot be undone."_s));
  auto* body = topDialog()->findChild<QScrollArea*>(u"dialog-scroll"_s);
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->verticalScrollBar()->isVisible()) << "the lines show whole";
  // The case name is part of the picture's name, as in confirm_remove_member_erased, so the cases
  // do not overwrite each other's pictures.
  writeTestImage(window->grab().toImage(), u"band_hub", u"confirm_remove_"_s + QString::fromLatin1(c.name));
  confirmBothSteps();

  // Even a leader's Delete key sends no delete request here, because the cloud has already let go
  // of the band.
  EXPECT_EQ(service.requestCount(u"/v1/bands/delete"_s), 0);
  const std::optional<Band> row = bandRow(kRemovalBand);
  if (c.fate == Fate::erased) {
    EXPECT_FALSE(row) << "what was left of an erased band goes";
  } else {
    EXPECT_TRUE(row && row->deleted);
  }
  // The removed band may stay neither in this set of ids nor in the list the hub shows.
  EXPECT_FALSE(deleted->contains(kRemovalBand));
  EXPECT_FALSE(shownBandIds().contains(kRemovalBand));
  EXPECT_TRUE(hub->listFocus()->hasFocus()) << "the band list has the focus again";
}

INSTANTIATE_TEST_SUITE_P(
    Fates, GoneUpstream,
    ::testing::Values(GoneCase{"manager_deleted", MembershipRole::Leader, Fate::deleted,
                               u"The band is already deleted in the cloud, so nobody else is affected."_s},
                      GoneCase{"member_deleted", MembershipRole::Member, Fate::deleted,
                               u"The band is already deleted in the cloud, so nobody else is affected."_s},
                      GoneCase{"member_erased", MembershipRole::Member, Fate::erased,
                               u"Removes this band from this device. Its songs and setlists are already gone."_s}),
    [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

// No answer within 3 s: the manager is asked nothing more and the hub goes
// on with what it knew, a live band.
TEST_F(BandRemovalTest, ASilentProbe_DecidesOnTheKnownFacts_AndTheManagerDeletesForEveryone) {
  givenCloudBand(u"u1"_s, MembershipRole::Leader);
  signIn(u"u1"_s);
  openHub();
  // The held probe does not answer, so only the timers moved by the test can end the wait for it.
  erasure->hold = true;
  // Opening the hub may already have asked, so the test waits for the count to rise above this
  // value and not above zero.
  const int asked = erasure->questions;
  key(Qt::Key_Delete);
  pumpUntil([&] { return erasure->questions > asked; });
  drainEvents();
  EXPECT_EQ(topDialog(), nullptr) << "nothing is asked before the probe ends";
  // One millisecond short of the limit nothing may open; the single millisecond after it makes
  // 3000 and brings up the dialog.
  timers.advance(2999ms);
  drainEvents();
  EXPECT_EQ(topDialog(), nullptr);
  timers.advance(1ms);
  waitForDialog(u"Delete The Band?"_s);
  // Only the first three texts are compared, in order, so other labels further down the dialog do
  // not matter.
  EXPECT_EQ(
      dialogTexts().mid(0, 3),
      (QStringList{u"The band stops for every member: no more sharing, no more sync. The band code stops working."_s,
                   u"Members keep whatever is already on their devices. That cannot be recalled."_s,
                   u"Removes it from this device and the cloud. Nobody, including you, can get it back."_s}))
      << dialogTexts().join(u" | "_s).toStdString();
  writeTestImage(window->grab().toImage(), u"band_hub", u"confirm_delete_for_everyone"_s);
  key(Qt::Key_Return);
  waitForDialog(u"Are you sure?"_s);
  EXPECT_TRUE(dialogTexts().contains(u"This cannot be undone."_s));
  writeTestImage(window->grab().toImage(), u"band_hub", u"confirm_are_you_sure"_s);
  key(Qt::Key_Y);
  settle();
  EXPECT_EQ(service.requestCount(u"/v1/bands/delete"_s), 1);
  // The service no longer has the band at all, while this device keeps the row and marks it
  // deleted.
  EXPECT_EQ(service.band(kRemovalBand), nullptr);
  EXPECT_TRUE(bandRow(kRemovalBand)->deleted);
}

TEST_F(BandRemovalTest, ASilentProbe_LetsAMemberLeave_AndCancellingEitherStepChangesNothing) {
  givenCloudBand(u"u1"_s, MembershipRole::Member);
  signIn(u"u1"_s);
  openHub();
  erasure->hold = true;
  // One band serves both rounds, which works only because a cancel leaves it untouched. Round 1
  // presses Esc at the first dialog; round 2 confirms that one with Return and presses Esc at the
  // second.
  for (int cancelledStep : {1, 2}) {
    key(Qt::Key_Delete);
    // The probe is still held, and each Delete key starts a new wait, so the full 3 seconds have
    // to pass in both rounds.
    timers.advance(3s);
    waitForDialog(u"Leave The Band?"_s);
    EXPECT_EQ(dialogTexts().mid(0, 3),
              (QStringList{u"You lose access to this band's shared library."_s,
                           u"Its songs and setlists will no longer appear on this device."_s,
                           u"You can rejoin anytime with the band code - the band's library will be right where you "
                           u"left it."_s}));
    if (cancelledStep == 1) writeTestImage(window->grab().toImage(), u"band_hub", u"confirm_leave"_s);
    if (cancelledStep == 2) {
      key(Qt::Key_Return);
      waitForDialog(u"Are you sure?"_s);
      EXPECT_TRUE(dialogTexts().contains(u"You can rejoin anytime with the band code."_s));
    }
    key(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(bandRow(kRemovalBand)->deleted) << "step " << cancelledStep;
  }
  EXPECT_EQ(service.requestCount(u"/v1/bands/delete"_s), 0);
}

TEST_F(BandRemovalTest, ADeviceBand_IsDeletedHereWithoutAskingTheCloud) {
  givenLocalBand();
  signIn(u"u1"_s);
  openHub();
  // Taken once the hub is open, so that a question asked while opening is not blamed on the Delete
  // key.
  const int asked = erasure->questions;
  key(Qt::Key_Delete);
  waitForDialog(u"Delete Practice?"_s);
  EXPECT_EQ(dialogTexts().mid(0, 3),
            (QStringList{u"The band and every song and setlist in it is deleted from this device."_s,
                         u"It never left this device, so no one else is affected."_s, u"This cannot be undone."_s}));
  writeTestImage(window->grab().toImage(), u"band_hub", u"confirm_delete_local"_s);
  confirmBothSteps();
  EXPECT_EQ(erasure->questions, asked) << "a device band has no fate to ask about";
  EXPECT_TRUE(bandRow(u"local"_s)->deleted);
  EXPECT_EQ(service.requestCount(u"/v1/bands/delete"_s), 0);
}

struct SignedOutCase {
  const char* name;
  MembershipRole role;
  // True when the band's id is in the set of bands this device no longer syncs.
  bool unsynced;
  // The message shown; empty: the band was left.
  QString message;
};

// None of the cases signs in, although the band was set up for the user u1.
class SignedOut : public BandRemovalTest, public ::testing::WithParamInterface<SignedOutCase> {};

TEST_P(SignedOut, OnlyABandThisDeviceNoLongerSyncsCanBeLeft) {
  const SignedOutCase& c = GetParam();
  givenCloudBand(u"u1"_s, c.role);
  if (c.unsynced) {
    // The id goes both into the stored setting and into the live set, so the two agree whichever
    // of them is read.
    runTask(repositories->settings().set(u"unsyncedBandIds"_s, kRemovalBand));
    unsynced->setValue({kRemovalBand});
  }
  openHub();
  // Counts every request to the server and not just deletes, so a cloud call of any kind during
  // the removal fails the case.
  const int requests = static_cast<int>(service.server().requests().size());
  key(Qt::Key_Delete);
  // A leader is refused at once with the session message and sees no dialog. Members go through
  // both steps, even where the leave is refused afterwards.
  if (c.role != MembershipRole::Leader) {
    waitForDialog(u"Leave The Band?"_s);
    confirmBothSteps();
  }
  settle();
  EXPECT_EQ(service.server().requests().size(), requests) << "no cloud call";
  // The expected message also decides the outcome: empty means the row must be marked deleted, any
  // text means the band must still be there.
  EXPECT_EQ(bandRow(kRemovalBand)->deleted, c.message.isEmpty());
  EXPECT_EQ(shownMessage(), c.message);
  if (c.message.isEmpty()) {
    // Leaving also takes the id out of the unsynced set, so no trace of the band stays there.
    EXPECT_FALSE(unsynced->contains(kRemovalBand));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignedOut,
    ::testing::Values(SignedOutCase{"UnsyncedBand", MembershipRole::Member, true, {}},
                      SignedOutCase{"SyncedBand", MembershipRole::Member, false, u"Sign in to leave this band."_s},
                      SignedOutCase{"ManagersBand", MembershipRole::Leader, false, kSessionLost}),
    [](const ::testing::TestParamInfo<SignedOutCase>& info) { return std::string(info.param.name); });

// Without the cloud (no member store) a band still synced would be gone
// from this device while the user stays a member: the leave fails aloud.
TEST_F(BandRemovalTest, WithoutAMemberStore_OnlyAnUnsyncedBandIsLeft) {
  // Taken away before openHub(), so that the hub starts without a member store.
  memberStores = nullptr;
  givenCloudBand(u"u1"_s, MembershipRole::Member);
  signIn(u"u1"_s);
  openHub();
  key(Qt::Key_Delete);
  waitForDialog(u"Leave The Band?"_s);
  confirmBothSteps();
  EXPECT_EQ(shownMessage(), u"Leave failed. Try again in a moment."_s);
  EXPECT_FALSE(bandRow(kRemovalBand)->deleted);

  // The failed leave kept the band, so the same one can be tried again. The unsynced mark is all
  // that changes, and it alone turns the refusal into a leave.
  runTask(repositories->settings().set(u"unsyncedBandIds"_s, kRemovalBand));
  unsynced->setValue({kRemovalBand});
  // Lets the hub take in the changed set before the next key is pressed.
  drainEvents();
  key(Qt::Key_Delete);
  waitForDialog(u"Leave The Band?"_s);
  confirmBothSteps();
  EXPECT_TRUE(bandRow(kRemovalBand)->deleted);
}

}  // namespace
