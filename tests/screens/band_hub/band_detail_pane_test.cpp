// The band hub's detail pane: the status line's rules and their wiring,
// the counts line, "Switch to this band" and the "Current band" badge,
// and the pane's images in both layouts.

#include "band_detail_fixture.h"

#include "config/env_config.h"
#include "core/build_env.h"
#include "fakes/fake_download_site.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/band_hub/band_detail_glyph.h"
#include "screens/band_hub/band_detail_pane.h"
#include "screens/band_hub/clamped_label.h"
#include "support/run_task.h"
#include "ui/sync_status_row.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"
#include "updates/site_manifest_client.h"
#include "updates/update_check_controller.h"
#include "updates/update_manifest.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Checks the detail pane at two levels. The rule tests hand plain facts to free functions and
// compare the answers; the fixture tests store bands, flags and songs, build the hub with givenHub
// and read the pane it shows. Two of the fixture tests build their widget directly and need no
// hub. Since flags and syncs reach the screen through the event loop or the database, those tests
// drain or pump before they read, except where the state right after a change is the point.
TEST(BandStatusRules, TheFirstRuleThatHoldsDecidesTheLine) {
  using R = BandStatusRule;
  // These facts match no special rule and end at syncRow, so a case made from them needs to change
  // just the facts it is about.
  const BandStatusFacts cloud{.serverBacked = true, .hasSyncStatus = true, .signedIn = true};
  // Works on a copy of cloud, so one case cannot leak its changes into the next.
  auto with = [&](auto change) {
    BandStatusFacts facts = cloud;
    change(facts);
    return facts;
  };
  struct Case {
    const char* name;
    BandStatusFacts facts;
    std::optional<QString> manager;
    R rule;
    QString text;
  };
  // Rows follow the order of precedence, and several also set a fact that ranks lower. The erased
  // row, for example, sets syncOff and deletedByManager too, so swapping two rules in
  // bandStatusRule fails here even if each works alone.
  const std::vector<Case> cases = {
      {"version gate over everything",
       with([](auto& f) { f.belowMinimumVersion = f.erased = true; }),
       {},
       R::versionGated,
       u"This version can no longer sync - update to continue"_s},
      {"the gate spares a local band",
       {.serverBacked = false, .belowMinimumVersion = true},
       {},
       R::deviceLocal,
       u"On this device only"_s},
      {"erased, also unsynced",
       with([](auto& f) { f.erased = f.syncOff = f.deletedByManager = true; }),
       {},
       R::erased,
       u"Night Owls was deleted by its manager. Its songs have been removed from this device."_s},
      {"deleted by a named manager", with([](auto& f) { f.deletedByManager = f.accessLost = true; }), u"Ana"_s,
       R::deletedByManager, u"Ana deleted this band. Your copy stays on this device."_s},
      {"deleted with no leader left",
       with([](auto& f) { f.deletedByManager = true; }),
       {},
       R::deletedByManager,
       u"The manager deleted this band. Your copy stays on this device."_s},
      {"access lost",
       with([](auto& f) { f.accessLost = f.syncOff = true; }),
       {},
       R::accessLost,
       u"Your access to Night Owls didn't carry over. Enter the band code to rejoin."_s},
      {"sync off",
       with([](auto& f) { f.syncOff = true; }),
       {},
       R::syncOff,
       u"No longer synced - kept on this device"_s},
      {"device-local", {.serverBacked = false, .signedIn = true}, {}, R::deviceLocal, u"On this device only"_s},
      {"not current, failed",
       with([](auto& f) { f.hasSyncStatus = false, f.lastSyncFailed = true; }),
       {},
       R::syncError,
       u"Sync error - switch to this band to retry"_s},
      {"not current", with([](auto& f) { f.hasSyncStatus = false; }), {}, R::cloudBand, u"Cloud band"_s},
      {"not current beats signed out",
       with([](auto& f) { f.hasSyncStatus = f.signedIn = false; }),
       {},
       R::cloudBand,
       u"Cloud band"_s},
      {"signed out", with([](auto& f) { f.signedIn = false; }), {}, R::signedOut, u"Not signed in"_s},
      {"otherwise the sync row", cloud, {}, R::syncRow, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const R rule = bandStatusRule(c.facts);
    EXPECT_EQ(rule, c.rule);
    // The manager's name shows up in the deletedByManager text alone; when it is empty, that line
    // starts with "The manager" instead.
    EXPECT_EQ(bandStatusText(rule, u"Night Owls"_s, c.manager), c.text);
  }
  // The fourth argument adds the note on waiting changes to the signed-out line; the table above
  // leaves it out and expects the bare text.
  EXPECT_EQ(bandStatusText(R::signedOut, u"Night Owls"_s, {}, true),
            u"Not signed in · Changes waiting on this device"_s);
}

TEST(BandDetailRules, RenameAndTheLogoLabelFollowTheBand) {
  // local-only wins; then member device, lost access and sync off refuse.
  EXPECT_TRUE(bandDetailCanRename(true, true, true, true, true));
  // Each of the next four calls sets a single refusing argument, which shows that any one of them
  // is enough by itself. The call after them sets none and is allowed.
  EXPECT_FALSE(bandDetailCanRename(false, true, false, false, false));
  EXPECT_FALSE(bandDetailCanRename(false, false, true, false, false));
  EXPECT_FALSE(bandDetailCanRename(false, false, false, true, false));
  EXPECT_FALSE(bandDetailCanRename(false, false, false, false, true));
  EXPECT_TRUE(bandDetailCanRename(false, false, false, false, false));
  Band band;
  EXPECT_EQ(bandLogoChangeLabel(band), u"Set band logo"_s);
  band.logoRev = 3;
  EXPECT_EQ(bandLogoChangeLabel(band), u"Replace band logo"_s);
  // The local revision outranks logoRev: -1 counts as no logo although logoRev is still 3.
  band.localLogoRev = -1;
  EXPECT_EQ(bandLogoChangeLabel(band), u"Set band logo"_s);
  // With logoRev cleared, a local revision of 2 is enough by itself for "Replace".
  band.logoRev.reset();
  band.localLogoRev = 2;
  EXPECT_EQ(bandLogoChangeLabel(band), u"Replace band logo"_s);
}

TEST(ClampedLabels, ALimitCutsTheLastLineWithAnEllipsisAndNoLimitWrapsItAll) {
  const QString text = u"The Extraordinarily Long Named Midnight Rehearsal Orchestra of the Northern Shore"_s;
  TextStyle style;
  style.size = 12;
  ClampedLabel clamped(text, style, 2);
  const QStringList lines = clamped.linesAt(120);
  ASSERT_EQ(lines.size(), 2);
  // The text needs more than two lines at this width, so the second one has to end in U+2026, the
  // ellipsis character.
  EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
  // The second label never had linesAt called, so the height must not depend on an earlier layout
  // call.
  EXPECT_EQ(clamped.heightForWidth(120), ClampedLabel(text, style, 2).heightForWidth(120));
  // A limit of 0 means no limit, not zero lines.
  ClampedLabel free(text, style, 0);
  const QStringList all = free.linesAt(120);
  EXPECT_GT(all.size(), 2);
  // Joining the lines with single spaces gives back the whole text, so wrapping breaks only at
  // spaces and loses no word.
  EXPECT_EQ(all.join(u' '), text);
  EXPECT_GT(free.heightForWidth(120), clamped.heightForWidth(120));
  // A limit is an upper bound: text that fits on one line stays one line, with no ellipsis.
  EXPECT_EQ(ClampedLabel(u"Cloud band"_s, style, 4).linesAt(400), QStringList{u"Cloud band"_s});
}

class BandDetailPaneTest : public BandDetailTest {
 protected:
  // MinVersionGate is one instance for the whole process. Without the reset, a minimum version
  // found by one test would gate the cloud bands of the tests after it.
  void TearDown() override {
    BandDetailTest::TearDown();
    MinVersionGate::resetForTesting();
  }
  // Two cloud bands; b1 ("Night Owls") is current.
  void givenTwoCloudBands(int width = 900) {
    givenBand(u"b1"_s, u"Night Owls"_s, u"K7MPQ4"_s);
    givenBand(u"b2"_s, u"Silver Keys"_s, u"QW3RTY"_s);
    givenActiveBand(u"b1"_s);
    // The width picks the layout: the tests use 900 for two panes and 500 for the narrow one.
    resizeTo(width, 640);
  }
  // Finds the row by id, so a test need not know the order of the hub's list. An unknown id taps
  // nothing and leaves the pane as it was, which is why callers check the band or its text
  // afterwards.
  void showBand(const QString& id) {
    for (int i = 0; i < hub->state().bands.size(); ++i)
      if (hub->state().bands[i].id == id) hub->onRowTap(i);
    drainEvents();
  }
  // Uses pane() unchecked, so a pane must be showing when this is called.
  QWidget* section() { return pane()->findChild<QWidget*>(u"band-detail-section"_s); }
};

TEST_F(BandDetailPaneTest, AnErasedBandInTheUnsyncedSetShowsTheErasedNoticeAndNoSection) {
  givenTwoCloudBands();
  erased->flag(u"b1"_s);
  // Both flags are set on purpose: erased ranks above sync off, so the erased notice has to win.
  unsynced->flag(u"b1"_s);
  givenHub();
  EXPECT_EQ(statusText(), u"Night Owls was deleted by its manager. Its songs have been removed from this device."_s);
  EXPECT_EQ(pane()->section(), BandDetailSection::none);
  ASSERT_NE(section(), nullptr);
  // The section's box is still there for a band without a section; it just has no children.
  EXPECT_TRUE(section()->children().isEmpty());
  snapshot(u"detail_erased_two_pane"_s);
  resizeTo(500, 640);
  // In the narrow layout the detail has to be opened before its image is taken.
  hub->openNarrowDetail();
  snapshot(u"detail_erased_narrow"_s);
}

TEST_F(BandDetailPaneTest, ABandDeletedByItsManagerWithNoLeaderLeftNamesTheManagerGenerically) {
  givenTwoCloudBands();
  // The only stored membership is a plain member's, so there is no leader whose name could go into
  // the line.
  givenMembership(u"b1"_s, u"u1"_s, u"Me"_s, MembershipRole::Member);
  deleted->flag(u"b1"_s);
  givenHub();
  EXPECT_EQ(statusText(), u"The manager deleted this band. Your copy stays on this device."_s);
  EXPECT_EQ(pane()->section(), BandDetailSection::none);
}

TEST_F(BandDetailPaneTest, ACloudBandThatIsNotCurrentOffersTheSwitchAndTellsAFailedSyncInTheErrorColour) {
  givenTwoCloudBands();
  givenHub();
  showBand(u"b2"_s);
  ASSERT_EQ(pane()->band().id, u"b2"_s);
  EXPECT_EQ(statusText(), u"Cloud band"_s);
  EXPECT_EQ(pane()->findChild<QWidget*>(u"band-detail-current"_s), nullptr);
  QWidget* button = pane()->switchButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(shortcutTooltipOf(button),
            (ShortcutTooltipSpec{.message = u"Switch to this band"_s, .shortcut = u"Enter"_s}));
  snapshot(u"detail_cloud_not_current_two_pane"_s);

  // The mark is written by a task, which runs to its end here; the drain then lets the pane take
  // up the change.
  runTask(syncFailed->markFailed(u"b2"_s));
  drainEvents();
  EXPECT_EQ(statusText(), u"Sync error - switch to this band to retry"_s);
  EXPECT_TRUE(pane()->statusLine()->showsErrorColour());
  auto* text = pane()->findChild<ClampedLabel*>(u"band-status-text"_s);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->color(), themeForPainting(hub).scheme.error);
  auto* glyph = pane()->findChild<DetailGlyphView*>(u"band-status-glyph"_s);
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->glyph(), DetailGlyph::cloudOffFilled);
  // Text and glyph are coloured separately, so both are held against the scheme's error colour.
  EXPECT_EQ(glyph->color(), themeForPainting(hub).scheme.error);
  snapshot(u"detail_cloud_sync_error_two_pane"_s);

  resizeTo(500, 640);
  hub->openNarrowDetail();
  snapshot(u"detail_cloud_not_current_narrow"_s);
  hub->closeNarrowDetail();
  resizeTo(900, 640);
  // The trip through the narrow layout must leave b2 selected, or the click below would not be
  // about that band.
  ASSERT_EQ(pane()->band().id, u"b2"_s);
  ASSERT_NE(pane()->switchButton(), nullptr);
  QTest::mouseClick(static_cast<QPushButton*>(pane()->switchButton()), Qt::LeftButton);
  // The click only starts the switch, so the test waits for the call to be recorded.
  pumpUntil([this] { return bandCalls->calls.contains(u"bands: switchTo (b2)"_s); });
  EXPECT_TRUE(bandCalls->calls.contains(u"bands: switchTo (b2)"_s));
}

TEST_F(BandDetailPaneTest, TheCurrentCloudBandShowsItsBadgeAndTheSyncRowWithRetryOnlyWhenItCanReSync) {
  // Signed out, the line would stop at the signedOut rule and there would be no sync row to look
  // at.
  signIns->send(account(u"u1"_s));
  givenTwoCloudBands();
  givenHub();
  EXPECT_EQ(pane()->switchButton(), nullptr);
  auto* badge = pane()->findChild<QLabel*>(u"band-detail-current"_s);
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->text(), u"Current band"_s);
  EXPECT_EQ(pane()->statusLine()->rule(), BandStatusRule::syncRow);
  syncStatus->reportError(u"boom"_s, this);
  drainEvents();
  auto* row = pane()->findChild<SyncStatusRow*>();
  ASSERT_NE(row, nullptr);
  // An error alone does not offer a retry: no sync handler is installed yet, so there is nothing a
  // retry could run.
  EXPECT_FALSE(row->look().retry);
  givenSyncHandler();
  // The row is looked up again, so the check holds whether the pane kept its row or built another.
  row = pane()->findChild<SyncStatusRow*>();
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->look().retry);
  snapshot(u"detail_cloud_current_two_pane"_s);
  resizeTo(500, 640);
  hub->openNarrowDetail();
  snapshot(u"detail_cloud_current_narrow"_s);
}

TEST_F(BandDetailPaneTest, SignedOutTheCurrentCloudBandTellsOfUnsentChangesUntilTheyAreSent) {
  givenTwoCloudBands();
  givenSong(u"b1"_s, u"Blue Moon"_s);
  givenHub();
  // The line can read plain "Not signed in" until the pending songs have been looked up, so the
  // test waits for the text to change before comparing it.
  pumpUntil([this] { return statusText() != u"Not signed in"_s; });
  EXPECT_EQ(statusText(), u"Not signed in · Changes waiting on this device"_s);
  givenSongsSent(u"b1"_s);
  // The hub is left alone here: clearing pending_sync in the database has to be enough to take the
  // note away.
  pumpUntil([this] { return statusText() == u"Not signed in"_s; });
  EXPECT_EQ(statusText(), u"Not signed in"_s);
}

TEST_F(BandDetailPaneTest, AVersionBelowTheMinimumStopsTheCloudBandsLineAndUpdateOpensTheDownloadPage) {
  givenTwoCloudBands();
  // The LOCAL1 code makes this a device-local band; it serves at the end to show that the gate
  // spares such bands.
  givenBand(u"b3"_s, u"Garage Demos"_s, u"LOCAL1"_s);
  givenHub();
  FakeDownloadSite site;
  site.publish(u"9.1.0"_s, uR"("minimumVersion":"9.0.0")"_s);
  // The running version is given as 1.0.0 and the site asks for at least 9.0.0, so the check puts
  // the gate below its minimum. The hub already exists, so the line has to follow the gate without
  // a rebuild by the test.
  runTask(MinVersionGate::instance().checkOnce(u"1.0.0"_s, clientOf(site)));
  ASSERT_TRUE(MinVersionGate::instance().belowMinimum());
  EXPECT_EQ(statusText(), u"This version can no longer sync - update to continue"_s);
  auto* update = pane()->findChild<QPushButton*>(u"band-status-update"_s);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(shortcutTooltipOf(update)->message, u"Get the latest version"_s);
  snapshot(u"detail_version_gated_two_pane"_s);
  QTest::mouseClick(update, Qt::LeftButton);
  // Opening the page may take a few turns of the loop; the count of one after it shows that a
  // single click opens a single page.
  pumpUntil([this] { return !launcher.opened.isEmpty(); });
  ASSERT_EQ(launcher.opened.size(), 1);
  EXPECT_EQ(launcher.opened.front().toString(), downloadPageUrlFor(EnvConfig::addressesOf(buildEnv())));
  EXPECT_TRUE(launcher.opened.front().toString().endsWith(u"/download/"_s));
  resizeTo(500, 640);
  hub->openNarrowDetail();
  snapshot(u"detail_version_gated_narrow"_s);
  hub->closeNarrowDetail();
  resizeTo(900, 640);
  showBand(u"b3"_s);
  EXPECT_EQ(statusText(), u"On this device only"_s);
}

TEST_F(BandDetailPaneTest, ALocalBandShowsItsSyncAndInviteCardAndItsCounts) {
  givenBand(u"l1"_s, u"My Band"_s, u"LOCAL1"_s);
  givenActiveBand(u"l1"_s);
  givenSong(u"l1"_s, u"Blue Moon"_s);
  givenSetlist(u"l1"_s, u"Friday"_s);
  resizeTo(900, 640);
  givenHub();
  // Counts come from the database after the pane is built, so they are awaited before the text is
  // read.
  pumpUntil([this] { return pane()->countsLine()->counts().has_value(); });
  EXPECT_EQ(pane()->countsLine()->text(), u"1 song · 1 setlist"_s);
  EXPECT_EQ(statusText(), u"On this device only"_s);
  EXPECT_EQ(pane()->section(), BandDetailSection::syncAndInvite);
  // Another band's change keeps the pane; a pane built again for this band
  // keeps its counts on screen instead of a blank.
  BandDetailPane* before = pane();
  // From here the hub is searched directly, because pane() would drain the queue first and the
  // test wants the state right after each flag.
  unsynced->flag(u"elsewhere"_s);
  EXPECT_EQ(hub->findChild<BandDetailPane*>(), before);
  // Setting and clearing the flag leaves the band as it was but makes the hub build its pane anew.
  unsynced->flag(u"l1"_s);
  unsynced->unflag(u"l1"_s);
  BandDetailPane* after = hub->findChild<BandDetailPane*>();
  ASSERT_NE(after, before);
  // Nothing is pumped before this read, so the new pane must start with the known counts instead
  // of waiting for its own query.
  EXPECT_EQ(after->countsLine()->text(), u"1 song · 1 setlist"_s);
  snapshot(u"detail_local_two_pane"_s);
  resizeTo(500, 640);
  hub->openNarrowDetail();
  EXPECT_EQ(pane()->countsLine()->text(), u"1 song · 1 setlist"_s);
  snapshot(u"detail_local_narrow"_s);
}

TEST_F(BandDetailPaneTest, TheCountsLineHoldsASpaceUntilBothCountsArriveAndAgainForAnotherBand) {
  givenBand(u"b1"_s, u"Night Owls"_s);
  givenBand(u"b2"_s, u"Silver Keys"_s);
  givenSong(u"b1"_s, u"Blue Moon"_s);
  givenSetlist(u"b1"_s, u"Friday"_s);
  givenSetlist(u"b2"_s, u"Saturday"_s);
  givenSetlist(u"b2"_s, u"Sunday"_s);
  // The line stands alone here, without hub or pane, so nothing else can supply its counts.
  BandCountsLine line(repositories, u"b1"_s);
  EXPECT_EQ(line.text(), u" "_s);
  pumpUntil([&] { return line.counts().has_value(); });
  EXPECT_EQ(line.text(), u"1 song · 1 setlist"_s);
  line.setBand(repositories, u"b2"_s);
  // Read before the loop runs: setBand must drop the counts of b1 at once, or they would stand
  // under the name of b2.
  EXPECT_EQ(line.text(), u" "_s);
  pumpUntil([&] { return line.counts().has_value(); });
  // Zero takes the plural and one the singular, as "0 songs" here and "1 song" above show.
  EXPECT_EQ(line.text(), u"0 songs · 2 setlists"_s);
  // Both bands gain a song, but the line now follows b2 and must go from 0 to 1 there. Counting
  // songs of b1 as well would give 2.
  givenSong(u"b1"_s, u"Old Flame"_s);
  givenSong(u"b2"_s, u"Moon River"_s);
  pumpUntil([&] { return line.text() == u"1 song · 2 setlists"_s; });
  EXPECT_EQ(line.text(), u"1 song · 2 setlists"_s);
}

TEST_F(BandDetailPaneTest, TheSectionBuildersFillTheirPlacesAndCarryTheSectionKey) {
  Band band{.id = u"b1"_s, .name = u"Night Owls"_s, .bandCode = u"K7MPQ4"_s};
  BandDetailPaneInputs inputs;
  inputs.band = band;
  inputs.current = true;
  inputs.pendingContributor = true;
  QStringList built;
  // Each builder notes its name when the pane calls it and returns an empty widget. It holds built
  // by reference, so that list has to outlive the calls, while the name is copied.
  auto builder = [&built](QString name) {
    return [&built, name]() -> QWidget* {
      built << name;
      return new QWidget;
    };
  };
  inputs.inviteSection = builder(u"invite"_s);
  inputs.gatedInviteDoor = builder(u"door"_s);
  inputs.rejoinSection = builder(u"rejoin"_s);
  inputs.contributorPrompt = builder(u"prompt"_s);
  inputs.manageMenu = builder(u"menu"_s);
  struct Case {
    const char* name;
    std::function<void(BandDetailPaneInputs&)> change;
    QStringList built;
  };
  // The lists are compared in order, so they fix when each builder runs as well as whether it
  // does: the menu first, then the prompt, then the section. Sync off and lost access put rejoin
  // in place of the invite and skip the prompt, although pendingContributor is true in each row.
  const std::vector<Case> cases = {
      {"cloud band", [](auto&) {}, {u"menu"_s, u"prompt"_s, u"invite"_s}},
      {"device-local", [](auto& in) { in.band.bandCode = u"LOCAL1"_s; }, {u"menu"_s, u"prompt"_s, u"door"_s}},
      {"sync off", [](auto& in) { in.syncOff = true; }, {u"menu"_s, u"rejoin"_s}},
      {"access lost", [](auto& in) { in.accessLost = true; }, {u"menu"_s, u"rejoin"_s}},
      {"erased", [](auto& in) { in.erased = true; }, {u"menu"_s, u"prompt"_s}},
      {"deleted by its manager", [](auto& in) { in.deletedByManager = true; }, {u"menu"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One list serves all the rows, so names from the row before have to go first.
    built.clear();
    // Each row changes its own copy, so a flag such as syncOff does not carry over to the next.
    BandDetailPaneInputs in = inputs;
    c.change(in);
    BandDetailPane shown(in);
    EXPECT_EQ(built, c.built);
    EXPECT_NE(shown.findChild<QWidget*>(u"band-detail-section"_s), nullptr);
    EXPECT_EQ(shown.objectName(), u"band-detail-scroll"_s);
  }
  // Empty builders leave empty boxes.
  BandDetailPaneInputs bare;
  bare.band = band;
  BandDetailPane shown(bare);
  ASSERT_NE(shown.findChild<QWidget*>(u"band-detail-section"_s), nullptr);
  EXPECT_TRUE(shown.findChild<QWidget*>(u"band-detail-section"_s)->children().isEmpty());
}

}  // namespace
