// Moving the device-local band into a cloud band from the hub: which bands
// are worth moving and where, the sheet's targets, labels and its delayed
// Y, the merge itself on the real band manager, and the answered-once
// record of the automatic offer.

#include "merge_logo_fixture.h"

#include "db/app_database.h"
#include "screens/band_hub/local_band_merge_sheet.h"
#include "support/run_task.h"
#include "ui/form_controls.h"
#include "ui/lists/focus_node.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The tests come in on two levels. Some go through the hub with stored bands, songs and roles.
// Others hand a ready-made offer straight to the sheet, which needs no rows and lets them choose
// targets and counts freely.
class LocalBandMergeTest : public MergeLogoHubTest {
 protected:
  // "Home" (local, active) and "Cloud" in which u1 has `role`.
  void givenHomeAndCloud(MembershipRole role = MembershipRole::Leader) {
    givenLocalBand(kLocal, u"Home"_s);
    givenBand(kCloud, u"Cloud"_s);
    givenMembership(kCloud, u"u1"_s, u"Ann"_s, role);
    // The local band starts as the active one, so that a finished merge can be seen to move the
    // user over to the cloud band.
    givenActiveBand(kLocal);
  }
  void givenHubAs(const QString& uid) {
    // The user and the window size are set before the hub is made, so it starts out signed in and
    // no sign-in flow runs.
    signIns->user = account(uid);
    resizeTo(900, 640);
    givenHub();
  }
  // Null both when no dialog is open and when the top one is of another kind. The helpers and
  // tests that go on to use the sheet must therefore wait for it first.
  LocalBandMergeSheet* sheet() const { return qobject_cast<LocalBandMergeSheet*>(topDialog()); }
  void waitForSheet() {
    pumpUntil([this] { return sheet() != nullptr; });
    drainEvents();
  }
  // Whether a band can be merged is worked out in the background. This wait needs one of the two
  // answers to turn true, so it must not be used for a band that is neither offered nor blocked:
  // it would never be met.
  void waitForFacts(const QString& id) {
    const Band band = bandRow(id);
    pumpUntil([&] { return hub->mergeOffered(band) || hub->mergeBlocked(band); });
  }
  QString confirmLabel() const { return sheet()->spec().confirmLabel.value_or(QString()); }
  // Rows marked as deleted are left out, so a moved song no longer counts for its old band. COUNT
  // gives one row with one column even when nothing matches, so both `front()` calls have
  // something to return.
  qint64 songsIn(const QString& bandId) {
    return runTask(database().select(u"SELECT COUNT(*) FROM songs WHERE band_id = ? AND deleted = 0"_s, {bandId}))
        .front()
        .values()
        .front()
        .toInt();
  }
  // A part of the text is enough and the first match wins, so the text passed in must fit one
  // button only. A dialog must be open.
  QPushButton* button(const QString& text) const {
    for (QPushButton* candidate : topDialog()->findChildren<QPushButton*>())
      if (candidate->text().contains(text)) return candidate;
    return nullptr;
  }
};

TEST_F(LocalBandMergeTest, ASampleOnlyBandIsPristineAndIsNeitherOfferedNorMergeable) {
  givenHomeAndCloud();
  givenSongs(kLocal, 2, u"sample-"_s, u"[\"Sample\"]"_s);
  givenLocalBand(u"l2"_s, u"Demos"_s);
  // This band's song is given without the "Sample" list, and that one difference makes the band
  // worth offering.
  givenSongs(u"l2"_s, 1, u"demo-"_s);
  givenHubAs(u"u1"_s);
  // "l2" serves as the signal that the facts have arrived. Without it, the checks that "Home" is
  // neither offered nor blocked would also pass before anything had been worked out.
  waitForFacts(u"l2"_s);
  EXPECT_TRUE(hub->mergeOffered(bandRow(u"l2"_s)));
  EXPECT_FALSE(hub->mergeOffered(bandRow(kLocal)));
  EXPECT_FALSE(hub->mergeBlocked(bandRow(kLocal)));
  EXPECT_FALSE(hub->mergeOffered(bandRow(kCloud)));

  start(hub->mergeBand(bandRow(kLocal)));
  // Asking for the merge directly gets no further either: the task ends by itself, with no sheet
  // to answer.
  pumpUntil([this] { return done(); });
  EXPECT_EQ(topDialog(), nullptr);
}

TEST_F(LocalBandMergeTest, NotesAloneAreOfferedAsPracticeNotes) {
  givenHomeAndCloud();
  givenNote(kLocal);
  givenHubAs(u"u1"_s);
  start(hub->mergeBand(bandRow(kLocal)));
  waitForSheet();
  EXPECT_EQ(sheet()->spec().title, u"You have practice notes on this device"_s);
  EXPECT_EQ(sheet()->findChild<QLabel*>(u"local-band-merge-text"_s)->text(),
            u"They live in \"Home\", which never left this device. Add them to your band so they are backed up and "
            "shared?"_s);
  // With one possible target there is nothing to choose, so no pills are shown and the confirm
  // label alone names the band.
  EXPECT_TRUE(sheet()->pills().isEmpty());
  EXPECT_EQ(confirmLabel(), u"Add to Cloud"_s);
  snapshot(u"local_band_merge_sheet_notes"_s);
  // The started task stays open as long as the sheet does, so the test closes it and waits for the
  // end.
  key(Qt::Key_Escape);
  pumpUntil([this] { return done(); });
}

TEST_F(LocalBandMergeTest, TheFirstTargetIsTheActiveBandAndANameLikeTheLocalOneIsShared) {
  // The outer spaces and the different case are there on purpose: " My Band " and "MY BAND" still
  // count as the same name, and the label then adds "(shared)" to tell the two apart.
  const Band local{.id = kLocal, .name = u" My Band "_s, .bandCode = u"LOCAL1"_s};
  const Band cloud{.id = u"c1"_s, .name = u"Cloud"_s, .bandCode = u"AAAAAA"_s};
  const Band studio{.id = u"c2"_s, .name = u"Studio"_s, .bandCode = u"BBBBBB"_s};
  const Band same{.id = u"c3"_s, .name = u"MY BAND"_s, .bandCode = u"CCCCCC"_s};
  struct Case {
    QList<Band> targets;
    std::optional<QString> active;
    int pills;
    QString target;
    QString confirm;
  };
  // The active band is preselected when it is among the targets: "c2" wins over the first entry.
  // In the third case the active band is the local one, which is no target, so the choice falls
  // back to the first, "c1".
  const std::vector<Case> cases{
      {{cloud}, std::nullopt, 0, u"c1"_s, u"Add to Cloud"_s},
      {{cloud, studio}, u"c2"_s, 2, u"c2"_s, u"Add to Studio"_s},
      {{cloud, studio}, kLocal, 2, u"c1"_s, u"Add to Cloud"_s},
      {{same}, std::nullopt, 0, u"c3"_s, u"Add to MY BAND (shared)"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.confirm.toStdString());
    LocalBandMergeOffer offer{.localBand = local, .songCount = 1, .targets = c.targets};
    auto answer = std::make_shared<std::optional<Band>>();
    // The lambda captures nothing and gets all it needs as arguments. A coroutine copies its
    // parameters into its frame, while captures stay in the lambda object and are lost with it.
    auto showing = [](QWidget* context, LocalBandMergeOffer shown, std::optional<QString> active, FakeTimers* t,
                      std::shared_ptr<std::optional<Band>> out) -> QCoro::Task<> {
      QCoro::Task<std::optional<Band>> sheetTask = showLocalBandMergeSheet(context, active, shown, t);
      *out = co_await std::move(sheetTask);
    };
    start(showing(navigator, offer, c.active, &timers, answer));
    waitForSheet();
    EXPECT_EQ(sheet()->pills().size(), c.pills);
    EXPECT_EQ(sheet()->target().id, c.target);
    for (ChoicePill* pill : sheet()->pills())
      EXPECT_EQ(pill->isSelected(), pill->objectName().endsWith(c.target)) << pill->objectName().toStdString();
    EXPECT_EQ(confirmLabel(), c.confirm);
    EXPECT_EQ(sheet()->spec().confirmTooltip, c.confirm);
    key(Qt::Key_Escape);
    pumpUntil([this] { return done(); });
    // The value starts out empty too, so this check counts only because `done()` has shown that
    // the sheet really closed.
    EXPECT_FALSE(answer->has_value());
  }
}

TEST_F(LocalBandMergeTest, APillChangesTheTargetItsMatchesAndWhatYConfirms) {
  const Band local{.id = kLocal, .name = u"Home"_s, .bandCode = u"LOCAL1"_s};
  const Band cloud{.id = u"c1"_s, .name = u"Cloud"_s, .bandCode = u"AAAAAA"_s};
  const Band studio{.id = u"c2"_s, .name = u"Studio"_s, .bandCode = u"BBBBBB"_s};
  const Band garage{.id = u"c3"_s, .name = u"Garage"_s, .bandCode = u"CCCCCC"_s};
  // Garage, "c3", has no entry in `duplicateCounts`, which stands for no matches. The counts 1 and
  // 3 bring out the singular and the plural wording.
  LocalBandMergeOffer offer{.localBand = local,
                            .songCount = 4,
                            .setlistCount = 2,
                            .targets = {cloud, studio, garage},
                            .duplicateCounts = {{u"c1"_s, 1}, {u"c2"_s, 3}}};
  resizeTo(900, 640);
  auto answer = std::make_shared<std::optional<Band>>();
  auto showing = [](QWidget* context, LocalBandMergeOffer shown, FakeTimers* t,
                    std::shared_ptr<std::optional<Band>> out) -> QCoro::Task<> {
    QCoro::Task<std::optional<Band>> sheetTask = showLocalBandMergeSheet(context, std::nullopt, shown, t);
    *out = co_await std::move(sheetTask);
  };
  start(showing(navigator, offer, &timers, answer));
  waitForSheet();
  EXPECT_EQ(sheet()->spec().title, u"You have 4 songs and 2 setlists on this device"_s);
  EXPECT_EQ(sheet()->matchLabel()->text(),
            u"1 song already has a match in Cloud. Both copies are kept - nothing is replaced."_s);
  QTest::mouseClick(sheet()->pills()[1], Qt::LeftButton);
  drainEvents();
  EXPECT_EQ(sheet()->target().id, u"c2"_s);
  EXPECT_FALSE(sheet()->pills()[0]->isSelected());
  EXPECT_TRUE(sheet()->pills()[1]->isSelected());
  EXPECT_EQ(sheet()->matchLabel()->text(),
            u"3 songs already have a match in Studio. Both copies are kept - nothing is replaced."_s);
  EXPECT_TRUE(sheet()->matchShown());
  EXPECT_EQ(confirmLabel(), u"Add to Studio"_s);
  snapshot(u"local_band_merge_sheet"_s);

  // Choosing the band without matches hides the line, and going back to Studio must bring it back
  // along with its target.
  QTest::mouseClick(sheet()->pills()[2], Qt::LeftButton);
  drainEvents();
  EXPECT_FALSE(sheet()->matchShown());
  QTest::mouseClick(sheet()->pills()[1], Qt::LeftButton);
  // Y does nothing until this delay has passed. Confirming then returns "c2", the band picked
  // last, and not the "c1" that was preselected.
  timers.advance(kLocalBandMergeConsentDelay);
  key(Qt::Key_Y);
  pumpUntil([this] { return done(); });
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->id, u"c2"_s);
}

TEST_F(LocalBandMergeTest, YAtOnceIsIgnoredAndAfter400MillisecondsItMergesAndTellsWhatMoved) {
  // The merge has to change real rows here, so the real band manager is put in place before the
  // hub is made.
  useRealBandManager();
  givenHomeAndCloud();
  givenSongs(kLocal, 2, u"mine-"_s);
  givenSetlist(kLocal, u"gig"_s);
  givenHubAs(u"u1"_s);
  waitForFacts(kLocal);
  ASSERT_TRUE(hub->mergeOffered(bandRow(kLocal)));
  start(hub->mergeBand(bandRow(kLocal)));
  waitForSheet();
  EXPECT_EQ(sheet()->spec().title, u"You have 2 songs and 1 setlist on this device"_s);
  // All three confirming keys are tried early. None may confirm, and none may close the sheet by
  // another way either.
  key(Qt::Key_Y);
  key(Qt::Key_Return);
  key(Qt::Key_Return, Qt::ControlModifier);
  // This stops one millisecond short: with a delay of 400 ms, Y comes at 399 and is still ignored.
  // The next advance lands exactly on the limit, where it counts.
  timers.advance(kLocalBandMergeConsentDelay - 1ms);
  key(Qt::Key_Y);
  ASSERT_NE(sheet(), nullptr);
  EXPECT_EQ(songsIn(kCloud), 0);

  timers.advance(1ms);
  key(Qt::Key_Y);
  pumpUntil([this] { return done(); });
  EXPECT_EQ(message(), u"Moved 2 songs and 1 setlist into Cloud"_s);
  EXPECT_EQ(songsIn(kCloud), 2);
  // The songs have left the local band, so this is a move and not a copy.
  EXPECT_EQ(songsIn(kLocal), 0);
  EXPECT_EQ(activeBand->value(), kCloud);
  EXPECT_TRUE(hub->listFocus()->hasFocus());
  // Recomputed: nothing is left to move.
  pumpUntil([this] { return !hub->mergeOffered(bandRow(kLocal)); });
}

TEST_F(LocalBandMergeTest, AfterKeepSeparateTheNextSignInOffersNothingButThePaneActionStillDoes) {
  givenHomeAndCloud();
  givenSongs(kLocal, 1, u"mine-"_s);
  resizeTo(900, 640);
  givenHub();
  // Nobody calls `mergeBand` in this half: the sheet comes up as part of signing in, once the
  // pending sign-in succeeds.
  start(hub->signInWithGoogle());
  signIns->succeed(account(u"u1"_s));
  waitForSheet();
  EXPECT_EQ(sheet()->spec().cancelLabel, u"Keep separate"_s);
  button(u"Keep separate"_s)->click();
  pumpUntil([this] { return done(); });
  // The answer is stored for the pair of local band and user, "l1" and "u1", and not for the
  // device as a whole.
  EXPECT_EQ(storedSetting(u"localBandMergeAnswered"_s), u"[\"l1|u1\"]"_s);

  runTask(signIns->signOut());
  start(hub->signInWithGoogle());
  signIns->succeed(account(u"u1"_s));
  // An offer would keep the sign-in task open until answered, so reaching the end already shows
  // that none was made.
  pumpUntil([this] { return done(); });
  EXPECT_EQ(topDialog(), nullptr);

  // The stored answer silences only the automatic offer. Asking for the merge by hand opens the
  // sheet as before.
  start(hub->mergeBand(bandRow(kLocal)));
  waitForSheet();
  key(Qt::Key_Escape);
  pumpUntil([this] { return done(); });
}

TEST_F(LocalBandMergeTest, AUserWhoLeadsNoCloudBandIsBlockedAndOfferedNothing) {
  givenHomeAndCloud(MembershipRole::Member);
  givenSongs(kLocal, 1, u"mine-"_s);
  givenHubAs(u"u1"_s);
  // The cloud band exists, but a plain member cannot move songs into it, so this wait ends through
  // `mergeBlocked`.
  waitForFacts(kLocal);
  EXPECT_TRUE(hub->mergeBlocked(bandRow(kLocal)));
  EXPECT_FALSE(hub->mergeOffered(bandRow(kLocal)));
  start(hub->mergeBand(bandRow(kLocal)));
  pumpUntil([this] { return done(); });
  EXPECT_EQ(topDialog(), nullptr);
}

}  // namespace
