// The band hub's spine: its layouts, order and selection, the narrow
// detail page and switching, over the real library.

#include "band_hub_fixture.h"
#include "core/background_task.h"

#include "keyboard/unsaved_changes_guard.h"
#include "menu/app_shortcuts.h"
#include "reference/audio/local_audio_player_controller.h"
#include "reference/audio/scripted_audio_facility.h"
#include "screens/band_hub/band_list_pane.h"
#include "screens/band_hub/clamped_label.h"
#include "support/run_task.h"
#include "ui/foundation/navigator.h"
#include "ui/library/library_empty_state.h"
#include "ui/library_screen.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/playback/recording_cloud_players.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/player_scopes.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

AuthUser signedIn(const QString& uid, bool guest = false) {
  AuthUser user;
  user.uid = uid;
  user.isAnonymous = guest;
  return user;
}

// A YouTube player that counts its stops.
class StopCountingYoutube final : public YoutubePlayerController {
 public:
  std::optional<QString> songId() const override { return std::nullopt; }
  std::optional<QString> title() const override { return std::nullopt; }
  // Claims to be playing throughout, so a switch of bands finds a player worth stopping.
  bool isPlaying() const override { return true; }
  bool isBuffering() const override { return false; }
  bool supportsVolume() const override { return false; }
  QCoro::Task<> togglePlayPause() override { co_return; }
  QCoro::Task<> toggleMute() override { co_return; }
  QCoro::Task<> setVolume(double) override { co_return; }
  QCoro::Task<> seek(std::chrono::microseconds) override { co_return; }
  QCoro::Task<> stop() override {
    ++stops;
    co_return;
  }
  QCoro::Task<> load(QString, QString, QString, QString) override { co_return; }
  void setEmbedRestrictedHook(std::function<void(const QString&)>) override {}
  void setOpenLinkHooks(std::function<void(const QString&)>) override {}
  bool hasVideo() const override { return false; }
  std::optional<QString> videoId() const override { return std::nullopt; }
  int stops = 0;
};

// Helpers for tests that work with the hub as a route on the navigator and through whatever widget
// holds the focus.
class BandScreenTest : public BandHubTest {
 protected:
  // True only while the hub is the top route: a closed hub and one covered by another route both
  // give false.
  bool hubShown() const { return hub && navigator->currentRoute() == hub; }
  // The hub names the widget of each layout, for instance "band-hub-twoPane", "band-hub-narrow"
  // and "band-hub-detail", so finding the name tells which layout is up.
  QWidget* bodyNamed(const QString& name) const {
    return hub ? hub->findChild<QWidget*>(u"band-hub-"_s + name) : nullptr;
  }
  // Sends the key to the widget with the focus and not to the hub, so a test also fails when the
  // focus is in the wrong place.
  void pressOnFocus(Qt::Key k) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, k);
    drainEvents();
  }
};

TEST_F(BandScreenTest, BeforeTheFirstListAProgressIndicatorHoldsTheBandHubFocus) {
  // Pushes the hub without waiting for its bands, as the indicator is only there until the first
  // list arrives.
  pushHub();
  auto* progress = hub->findChild<QProgressBar*>(u"band-hub-progress"_s);
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(hub->listFocus()->wrapper(), progress);
  EXPECT_EQ(hub->listFocus()->objectName(), u"Band Hub"_s);
  snapshot(u"progress"_s);
  // Lets the first list come in before the test ends, so its delivery does not fall into the
  // teardown.
  pumpUntil([this] { return hub->state().bandsArrived; });
}

TEST_F(BandScreenTest, AnEmptyListShowsNoBandsAndThePlusButtonThatBusyHides) {
  int started = 0;
  givenHub({.newBand = [&started] { ++started; }});
  auto* empty = hub->findChild<LibraryEmptyState*>();
  ASSERT_NE(empty, nullptr);
  QStringList texts;
  for (auto* label : empty->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(u"No bands on this device"_s)) << texts.join(u" | "_s).toStdString();
  QWidget* plus = empty->focusTarget();
  ASSERT_NE(plus, nullptr);
  // The empty state takes over the list's focus node instead of having its own, so focusing the
  // list works with and without bands.
  EXPECT_EQ(empty->focusNode(), hub->listFocus());
  snapshot(u"bandless"_s);
  QTest::mouseClick(plus, Qt::LeftButton);
  drainEvents();
  EXPECT_EQ(started, 1);

  // While an action runs the button is gone.
  auto gate = std::make_shared<QPromise<void>>();
  // A started promise that is not finished holds the action open, and with it the hub's busy
  // state, for as long as the checks need.
  gate->start();
  QCoro::Task<bool> running = hub->runner().run(
      [gate]() -> QCoro::Task<> {
        QFuture<void> future = gate->future();
        co_await future;
      },
      u"Create band failed"_s);
  drainEvents();
  // Looked up again, since the hub may have built a new empty state when it became busy.
  auto* busyEmpty = hub->findChild<LibraryEmptyState*>();
  ASSERT_NE(busyEmpty, nullptr);
  // The button is hidden by having no width; the widget itself is still there as the focus target.
  EXPECT_EQ(busyEmpty->focusTarget()->width(), 0);
  gate->finish();
  // The runner's task gives true once the action ended without an error. Running it to the end
  // also keeps it from outliving the test.
  EXPECT_TRUE(runTask(std::move(running)));
}

// Checks both sides of the limit: 720 still has two panes, 719 has one that takes the full width.
TEST_F(BandScreenTest, ExactlySevenHundredTwentyIsTwoPanesAndOneLessIsNarrow) {
  givenBand(u"b1"_s, u"Rust"_s);
  resizeTo(720);
  givenHub();
  ASSERT_TRUE(hub->state().twoPane);
  ASSERT_NE(bodyNamed(u"twoPane"_s), nullptr);
  ASSERT_NE(hub->listPane(), nullptr);
  EXPECT_EQ(hub->listPane()->width(), kBandHubListPaneWidth);
  auto* divider = hub->findChild<QWidget*>(u"band-hub-divider"_s);
  ASSERT_NE(divider, nullptr);
  EXPECT_EQ(divider->width(), 1);
  auto* name = hub->findChild<ClampedLabel*>(u"band-detail-name"_s);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), u"Rust"_s);

  resizeTo(719);
  EXPECT_FALSE(hub->state().twoPane);
  EXPECT_NE(bodyNamed(u"narrow"_s), nullptr);
  EXPECT_EQ(hub->listPane()->width(), 719);
  snapshot(u"narrow_list"_s);
}

TEST_F(BandScreenTest, WideningClosesTheDetailPageAfterTheFrameAndNarrowingNeverReopensIt) {
  givenBand(u"b1"_s, u"Rust"_s);
  givenActiveBand(u"b1"_s);
  resizeTo(600);
  givenHub();
  hub->listFocus()->requestFocus();
  drainEvents();
  pressOnFocus(Qt::Key_Right);
  ASSERT_TRUE(hub->state().narrowDetailOpen);
  EXPECT_NE(bodyNamed(u"detail"_s), nullptr);
  EXPECT_TRUE(hub->detailFocus()->hasFocus());
  snapshot(u"narrow_detail"_s);

  // Resized by hand and not through resizeTo: the page is closed in a turn after the new layout,
  // so events are processed once for the frame and then drained for the closing.
  window->resize(900, 600);
  QApplication::processEvents();
  drainEvents();
  EXPECT_FALSE(hub->state().narrowDetailOpen);
  EXPECT_TRUE(hub->listFocus()->hasFocus());
  // Going narrow again must show the list, because the wide layout forgot the open page instead of
  // merely hiding it.
  resizeTo(600);
  EXPECT_FALSE(hub->state().narrowDetailOpen);
  EXPECT_NE(bodyNamed(u"narrow"_s), nullptr);
}

TEST_F(BandScreenTest, LeftOnTheDetailPageClosesItAndFocusesTheList) {
  givenBand(u"b1"_s, u"Rust"_s);
  resizeTo(600);
  givenHub();
  hub->openNarrowDetail();
  drainEvents();
  ASSERT_TRUE(hub->detailFocus()->hasFocus());
  pressOnFocus(Qt::Key_Left);
  EXPECT_FALSE(hub->state().narrowDetailOpen);
  EXPECT_TRUE(hub->listFocus()->hasFocus());
}

// "echo" and "Echo" are equal when case is ignored, so the repository's order decides and puts
// "newer" (20) before "older" (10). "Zulu" would be last by name and leads only because it is
// active.
TEST_F(BandScreenTest, NamesDifferingOnlyInCaseKeepTheRepositoryOrderAndTheActiveBandComesFirst) {
  givenBand(u"older"_s, u"echo"_s, u"C0DE42"_s, 10);
  givenBand(u"newer"_s, u"Echo"_s, u"C0DE42"_s, 20);
  givenBand(u"alpha"_s, u"Alpha"_s, u"C0DE42"_s, 5);
  givenBand(u"zulu"_s, u"Zulu"_s, u"C0DE42"_s, 1);
  givenActiveBand(u"zulu"_s);
  givenHub();
  EXPECT_EQ(shownBandIds(), (QStringList{u"zulu"_s, u"alpha"_s, u"newer"_s, u"older"_s}));
  EXPECT_EQ(hub->selectedBand()->id, u"zulu"_s);
}

TEST_F(BandScreenTest, AMissingActiveBandSelectsTheFirstBand) {
  givenBand(u"b"_s, u"Bravo"_s);
  givenBand(u"a"_s, u"Alpha"_s);
  // An id without a row. The selection falls to the first band as shown, "Alpha", although "Bravo"
  // was stored first.
  givenActiveBand(u"gone"_s);
  givenHub();
  EXPECT_EQ(hub->selectedBand()->id, u"a"_s);
  EXPECT_EQ(bandHubSelected({}, std::nullopt, std::nullopt), std::nullopt);
}

// Counts the watches to show that a new band list alone does not restart the memberships query;
// only a change of the selected id does.
TEST_F(BandScreenTest, TheMembershipsWatchFollowsOnlyANewSelectedBandAndTheMemberStoreIsMadeOnce) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenBand(u"b"_s, u"Bravo"_s);
  givenActiveBand(u"a"_s);
  givenHub();
  EXPECT_EQ(membershipWatches(), 1);
  EXPECT_EQ(memberStoresMade, 1);
  // Another band list (a rename) with the same selection.
  givenBand(u"c"_s, u"Charlie"_s);
  pumpUntil([this] { return hub->state().bands.size() == 3; });
  EXPECT_EQ(membershipWatches(), 1);
  hub->listPane()->moveHighlight(1);
  drainEvents();
  EXPECT_EQ(hub->state().selectedBandId, u"b"_s);
  EXPECT_EQ(membershipWatches(), 2);
  // moveHighlight takes a row, not a step: this names row 1 again, the band already selected, so
  // the count stays at 2.
  hub->listPane()->moveHighlight(1);
  drainEvents();
  EXPECT_EQ(membershipWatches(), 2);
  EXPECT_EQ(memberStoresMade, 1);
}

TEST_F(BandScreenTest, ANewBandListKeepsTheListPaneAndANewActiveBandIsSelectedThere) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenBand(u"b"_s, u"Bravo"_s);
  givenActiveBand(u"a"_s);
  givenHub();
  // Becomes null if the pane is deleted. A raw pointer could compare equal to a new pane that was
  // built at the same address.
  const QPointer<BandListPane> pane(hub->listPane());
  ASSERT_TRUE(pane);
  hub->listPane()->moveHighlight(1);
  drainEvents();
  ASSERT_EQ(hub->state().selectedBandId, u"b"_s);
  // A band sorting in ahead of the highlighted one.
  givenBand(u"aa"_s, u"Aardvark"_s);
  pumpUntil([this] { return hub->state().bands.size() == 3; });
  drainEvents();
  EXPECT_EQ(hub->listPane(), pane.data());
  EXPECT_EQ(hub->state().selectedBandId, u"b"_s);
  // The active "a" comes first, then "aa" and "b" by name, so the highlighted band moved from row
  // 1 to row 2 along with its highlight.
  EXPECT_EQ(hub->listPane()->list()->highlightedIndex(), 2);
  // The active band moves to the top: the list follows the hub's selection,
  // not the row it had highlighted.
  givenActiveBand(u"b"_s);
  drainEvents();
  EXPECT_EQ(shownBandIds(), (QStringList{u"b"_s, u"aa"_s, u"a"_s}));
  EXPECT_EQ(hub->state().selectedBandId, u"b"_s);
  EXPECT_EQ(hub->listPane()->list()->highlightedIndex(), 0);
  // Here the selection itself changes: "b" was selected, and the newly active "aa" takes over, at
  // the top of the list.
  givenActiveBand(u"aa"_s);
  drainEvents();
  EXPECT_EQ(hub->state().selectedBandId, u"aa"_s);
  EXPECT_EQ(hub->listPane()->list()->highlightedIndex(), 0);
  // Another layout builds its own pane.
  resizeTo(600);
  drainEvents();
  EXPECT_NE(hub->listPane(), pane.data());
}

// Enter means two things. On the active band it just goes back, with no switch and the playback
// untouched; on another band it switches, stops the player and closes the hub.
TEST_F(BandScreenTest, EnterOnTheActiveRowClosesTheHubAndAnotherRowSwitches) {
  StopCountingYoutube youtube;
  new YoutubePlayerScope(window.get(), youtube);
  givenBand(u"a"_s, u"Alpha"_s);
  givenBand(u"b"_s, u"Bravo"_s);
  givenActiveBand(u"a"_s);
  givenHub();
  hub->listFocus()->requestFocus();
  drainEvents();
  pressOnFocus(Qt::Key_Return);
  pumpUntil([this] { return !hubShown(); });
  EXPECT_EQ(navigator->depth(), 1);
  // Playback goes on.
  EXPECT_EQ(youtube.stops, 0);
  EXPECT_TRUE(bandCalls->calls.filter(u"switchTo"_s).isEmpty());

  // The first Enter closed the hub, so the second half needs a new one.
  givenHub();
  hub->listFocus()->requestFocus();
  drainEvents();
  pressOnFocus(Qt::Key_Down);
  ASSERT_EQ(hub->state().selectedBandId, u"b"_s);
  pressOnFocus(Qt::Key_Return);
  pumpUntil([this] { return !hubShown(); });
  EXPECT_EQ(navigator->depth(), 1);
  // The stop runs apart from the closing of the hub and may come later, so it is waited for by
  // itself.
  pumpUntil([&youtube] { return youtube.stops == 1; });
  EXPECT_EQ(youtube.stops, 1);
  EXPECT_EQ(bandCalls->calls.filter(u"switchTo"_s), (QStringList{u"bands: switchTo (b)"_s}));
}

TEST_F(BandScreenTest, SwitchingToAnotherBandStopsEachReferencePlayerOnItsOwn) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenBand(u"b"_s, u"Bravo"_s);
  givenActiveBand(u"a"_s);
  // How the local player's stop goes: a stop that hangs or fails must not
  // keep the cloud players playing.
  enum class LocalStop { passes, hangs, fails };
  for (const LocalStop how : {LocalStop::passes, LocalStop::hangs, LocalStop::fails}) {
    SCOPED_TRACE(static_cast<int>(how));
    // Made anew in each round. Locals are destroyed in reverse order, so the scopes leave the
    // window before the players they point to, and the players go before the steps and logs they
    // write to.
    HeldSteps steps;
    QStringList audioLog;
    QStringList cloudLog;
    LocalAudioPlayerController local(std::make_shared<HeldSettings>(steps),
                                     std::make_unique<ScriptedAudioFacility>(steps, audioLog), {});
    ActionsYoutube youtube(cloudLog, u"youtube"_s);
    ActionsSpotify spotify(cloudLog, u"spotify"_s);
    const std::unique_ptr<Scope> localScope = std::make_unique<AudioPlayerScope>(window.get(), local);
    const std::unique_ptr<Scope> youtubeScope = std::make_unique<YoutubePlayerScope>(window.get(), youtube);
    const std::unique_ptr<Scope> spotifyScope = std::make_unique<SpotifyPlayerScope>(window.get(), spotify);
    // The local player has to hold a real song, or there would be nothing for the switch to stop.
    runTask(local.play(u"/music/take.wav"_s, u"song-1"_s, u"Take"_s));
    ASSERT_EQ(local.songId(), u"song-1"_s);
    if (how == LocalStop::hangs) steps.hold(u"stop"_s);
    if (how == LocalStop::fails) steps.failWith(u"stop"_s, u"device lost"_s);

    givenHub();
    // "a" is active and therefore listed first, so the last band is "b".
    hub->switchTo(hub->state().bands.back());
    // Also reached when the local stop hangs, which shows that the hub does not wait for the
    // players before it closes.
    pumpUntil([this] { return !hubShown(); });
    pumpUntil([&cloudLog] { return cloudLog.size() == 2; });
    // The two cloud players stop independently and in no fixed order, so the log is sorted before
    // it is compared.
    cloudLog.sort();
    EXPECT_EQ(cloudLog, (QStringList{u"spotify: stop"_s, u"youtube: stop"_s}));
    EXPECT_TRUE(audioLog.contains(u"stop"_s)) << audioLog.join(u" | "_s).toStdString();
    // The call log runs on through all three rounds; only its last entry belongs to this one.
    EXPECT_EQ(bandCalls->calls.filter(u"switchTo"_s).last(), u"bands: switchTo (b)"_s);
    // The held stop is let go while the player still exists, and the wait below sees it through.
    // After a failed stop nothing is said about the song.
    if (how == LocalStop::hangs) steps.letGo(u"stop"_s);
    if (how != LocalStop::fails) {
      pumpUntil([&local] { return !local.songId(); });
      EXPECT_EQ(local.songId(), std::nullopt);
    }
  }
}

// The leave check has to be asked before anything happens: a refusal keeps the hub on top and the
// manager never hears of a switch.
TEST_F(BandScreenTest, ARefusedLeaveKeepsTheHubOpen) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenBand(u"b"_s, u"Bravo"_s);
  givenActiveBand(u"a"_s);
  givenHub();
  // Kept in a variable because the same check is handed to unbind at the end; left bound, it would
  // go on refusing.
  LeaveCheck refuse = makeLeaveCheck([](QWidget*) -> QCoro::Task<bool> { co_return false; });
  app->services().leaveChecks->bind(refuse);
  hub->switchTo(hub->state().bands.back());
  drainEvents();
  EXPECT_TRUE(hubShown());
  EXPECT_TRUE(bandCalls->calls.filter(u"switchTo"_s).isEmpty());
  app->services().leaveChecks->unbind(refuse);
}

// The guest has a name in band "a" and an address as the name in band "b". The first is stored
// under "local" instead of the guest's uid, and selecting "b" must not overwrite it.
TEST_F(BandScreenTest, AGuestsOwnNameIsStoredUnderLocalAndAnAddressNever) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenMembership(u"a"_s, u"guest-1"_s, u"Sam"_s, MembershipRole::Contributor);
  givenBand(u"b"_s, u"Bravo"_s);
  givenMembership(u"b"_s, u"guest-1"_s, u"sam@example.com"_s, MembershipRole::Leader);
  givenActiveBand(u"a"_s);
  auth->user = signedIn(u"guest-1"_s, true);
  givenHub();
  pumpUntil([this] { return storedSetting(u"ownName.local"_s).has_value(); });
  EXPECT_EQ(storedSetting(u"ownName.local"_s), u"Sam"_s);
  hub->listPane()->moveHighlight(1);
  // Nothing is supposed to happen, so there is no state to wait for. Two rounds of events give a
  // wrong write the time to show up.
  drainEvents();
  drainEvents();
  EXPECT_EQ(storedSetting(u"ownName.local"_s), u"Sam"_s);
  EXPECT_FALSE(storedSetting(u"ownName.guest-1"_s).has_value());
}

TEST_F(BandScreenTest, TheHubStartsTheCloudBootstrapOnce) {
  givenHub();
  // Waits for the first call, then asks for exactly one, so a bootstrap that never started and a
  // doubled one both fail.
  pumpUntil([this] { return bandCalls->calls.contains(u"bands: bootstrapFromCloud"_s); });
  EXPECT_EQ(bandCalls->calls.count(u"bands: bootstrapFromCloud"_s), 1);
}

TEST(BandHubPlural, AddsAnSUnlessTheCountIsOne) {
  EXPECT_EQ(bandHubPlural(1, u"week"_s), u"1 week"_s);
  EXPECT_EQ(bandHubPlural(0, u"week"_s), u"0 weeks"_s);
  EXPECT_EQ(bandHubPlural(3, u"day"_s), u"3 days"_s);
}

}  // namespace

// The hub is built as the program opens it, before the navigator takes it:
// what it colours while it is built has the light theme's colours.
TEST_F(BandScreenTest, OpenedUnderALightThemeItsLinesHaveThatThemesColours) {
  // The theme is changed before the hub exists. Set afterwards, the colours could come from a
  // later theme change, and the test would not show what the hub picks up while it is built.
  auto* scope = scopeOf<ThemeScope>(navigator);
  ASSERT_NE(scope, nullptr);
  scope->setTheme(buildAppTheme(AppThemeChoice::acoustic));
  givenBand(u"b1"_s, u"Northside Quartet"_s);
  givenActiveBand(u"b1"_s);
  // The factory stores the hub in the fixture's pointer and returns it in one go. The push runs
  // detached, so the pointer may still be null right after this call, and the wait below checks it
  // first.
  runDetached(navigator, u"Band hub"_s, pushLibraryScreen(navigator->currentRoute(), [this]() -> QWidget* {
                return hub = new BandScreen(hubInputs(), {}, &timers);
              }));
  pumpUntil([this] { return hub && hub->state().bandsArrived; });
  drainEvents();
  const QColor outline = scope->theme().scheme.outlineVariant;
  // Both dividers are looked at, the one of the strip and the one between the panes, as each gets
  // its colour on its own widget's palette.
  for (const QString& name : {u"band-hub-strip-divider"_s, u"band-hub-divider"_s}) {
    auto* line = hub->findChild<QWidget*>(name);
    ASSERT_NE(line, nullptr) << name.toStdString();
    EXPECT_EQ(line->palette().color(QPalette::Window), outline) << name.toStdString();
  }
  snapshot(u"light_theme"_s);
}
