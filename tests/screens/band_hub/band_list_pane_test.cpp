// The hub's list pane: the status lines and glyphs, pinning and the
// footer by height, taps, and the rows while an action runs.

#include "band_hub_fixture.h"
#include "ui/foundation/navigator.h"

#include "keyboard/shortcut_tooltip_spec.h"
#include "repositories/settings_repository.h"
#include "screens/band_hub/band_detail_pane.h"
#include "screens/band_hub/band_list_pane.h"
#include "screens/band_hub/clamped_label.h"
#include "support/run_task.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/section_label.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QStyleHints>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <map>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The id is the name in lower case, so "Rust" becomes "rust"; fields not set here keep their
// defaults.
Band bandOf(const QString& name, const QString& code) {
  Band band;
  band.id = name.toLower();
  band.name = name;
  band.bandCode = code;
  return band;
}

TEST(BandRowStatus, TheFirstRuleOfTheStatusLineAndOfTheGlyphApplies) {
  const Band cloud = bandOf(u"Rust"_s, u"C0DE42"_s);
  const Band local = bandOf(u"Rust"_s, u"LOCAL1"_s);
  struct Case {
    const char* name;
    Band band;
    BandRowFacts facts;
    QString line;
    BandRowGlyphKind glyph;
    QString tooltip;
  };
  const QString erased = u"Rust was deleted by its manager. Its songs have been removed from this device."_s;
  // Two cases set two facts at once to fix the order of the rules: erased wins over a failed sync,
  // and lost access wins over sync being off. A failed sync does not hide the role but is added to
  // it, as in "Member · Sync error". A local band reads "On this device only" even when a role is
  // given.
  const std::vector<Case> cases = {
      {"erased with a failed sync",
       cloud,
       {.erased = true, .syncFailed = true},
       u"Deleted by manager"_s,
       BandRowGlyphKind::deleteForever,
       erased},
      {"deleted by Kim",
       cloud,
       {.deletedByManager = true, .managerName = u"Kim"_s},
       u"Deleted by manager"_s,
       BandRowGlyphKind::deleteOutlined,
       u"Kim deleted this band. Your copy stays on this device."_s},
      {"deleted, no manager name",
       cloud,
       {.deletedByManager = true},
       u"Deleted by manager"_s,
       BandRowGlyphKind::deleteOutlined,
       u"The manager deleted this band. Your copy stays on this device."_s},
      {"access lost",
       cloud,
       {.accessLost = true, .unsynced = true},
       u"Access didn't carry over"_s,
       BandRowGlyphKind::personOff,
       u"Your access to Rust didn't carry over. Enter the band code to rejoin."_s},
      {"sync off",
       cloud,
       {.unsynced = true},
       u"No longer synced - kept on this device"_s,
       BandRowGlyphKind::cloudOffOutlined,
       u"No longer synced - kept on this device"_s},
      {"member with a failed sync",
       cloud,
       {.syncFailed = true, .roleLabel = u"Member"_s},
       u"Member · Sync error"_s,
       BandRowGlyphKind::cloudOff,
       u"Sync error"_s},
      {"manager", cloud, {.roleLabel = u"Manager"_s}, u"Manager"_s, BandRowGlyphKind::none, {}},
      {"local", local, {.roleLabel = u"Manager"_s}, u"On this device only"_s, BandRowGlyphKind::none, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bandRowStatusLine(c.band, c.facts), c.line) << c.name;
    const BandRowGlyph glyph = bandRowGlyph(c.band, c.facts);
    EXPECT_EQ(glyph.kind, c.glyph) << c.name;
    EXPECT_EQ(glyph.tooltip, c.tooltip) << c.name;
  }
  EXPECT_TRUE(bandRowGlyph(cloud, {.syncFailed = true}).error);
}

class BandListPaneTest : public BandHubTest {
 protected:
  // Upper-cased, as section labels draw their text; top to bottom.
  QStringList sectionLabels() const {
    // Hidden labels are left out. findChildren does not go by screen position, so the rest are
    // sorted by their height in the pane, mapped to it because labels may have different parents.
    QList<SectionLabel*> shown;
    for (auto* label : hub->listPane()->findChildren<SectionLabel*>())
      if (label->isVisible()) shown << label;
    QWidget* pane = hub->listPane();
    std::sort(shown.begin(), shown.end(),
              [pane](QWidget* a, QWidget* b) { return a->mapTo(pane, QPoint()).y() < b->mapTo(pane, QPoint()).y(); });
    QStringList texts;
    for (auto* label : shown) texts << label->text();
    return texts;
  }
  // Several widgets can share an object name, so the first visible one is taken; null means that
  // none is on show.
  QWidget* visibleChild(const QString& name) const {
    for (auto* widget : hub->listPane()->findChildren<QWidget*>(name))
      if (widget->isVisible()) return widget;
    return nullptr;
  }
  void tapRow(int index) {
    // The index counts in the hub's band list, not down the screen, where a pinned current band
    // may stand apart from the others.
    QWidget* row = visibleChild(u"band-row-"_s + hub->state().bands[index].id);
    // A failed ASSERT leaves this helper alone; the calling test goes on to its own checks.
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    drainEvents();
  }
};

// The rows take their colours from the theme the hub is shown under, in
// either theme, not from the fallback one.
TEST_F(BandListPaneTest, RowNamesTakeTheColourOfTheShownTheme) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenActiveBand(u"a"_s);
  for (const bool dark : {false, true}) {
    for (AppThemeChoice choice : kAppThemeChoices) {
      AppTheme theme = buildAppTheme(choice);
      // Goes on to the first theme of the wanted brightness; the break below ends the search, so
      // one light and one dark theme are tried.
      if (theme.isDark() != dark) continue;
      // Read before the theme is moved away on the next line.
      const QColor onSurface = theme.scheme.onSurface;
      // The theme is set before the new hub is built, so its rows are made under that theme from
      // the start.
      window->findChild<ThemeScope*>()->setTheme(std::move(theme));
      givenHub();
      auto* title = hub->listPane()->findChild<QLabel*>(u"band-row-title"_s);
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(title->palette().color(QPalette::WindowText), onSurface) << (dark ? "dark" : "light");
      snapshot(dark ? u"list_dark"_s : u"list_light"_s);
      break;
    }
  }
}

TEST_F(BandListPaneTest, ASingleBandHasNoOtherBandsLabel) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenActiveBand(u"a"_s);
  givenHub();
  // With a single band that is also the current one, no other rows are left to stand under a
  // second label.
  EXPECT_EQ(sectionLabels(), (QStringList{u"CURRENT BAND"_s}));
  EXPECT_NE(visibleChild(u"band-row-current"_s), nullptr);
}

TEST_F(BandListPaneTest, TwoPaneWithThePinnedCurrentBand) {
  givenBand(u"a"_s, u"Alpha"_s, u"C0DE42"_s, 3);
  givenBand(u"b"_s, u"Bravo"_s, u"LOCAL1"_s, 2);
  givenBand(u"c"_s, u"Charlie"_s, u"C0DE42"_s, 1);
  // Marked before the hub opens, so the sync error is already in the image of the two panes.
  runTask(syncFailed->markFailed(u"c"_s));
  givenActiveBand(u"b"_s);
  resizeTo(900, 600);
  givenHub();
  EXPECT_TRUE(hub->listPane()->plan().pinned);
  EXPECT_EQ(sectionLabels(), (QStringList{u"CURRENT BAND"_s, u"OTHER BANDS"_s}));
  EXPECT_NE(visibleChild(u"band-list-footer"_s), nullptr);
  snapshot(u"two_pane_pinned"_s);
}

TEST_F(BandListPaneTest, InTwoPanesOneTapPicksAndTwoTapsWithin300MsSwitch) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenBand(u"b"_s, u"Bravo"_s);
  givenActiveBand(u"a"_s);
  givenHub();
  tapRow(1);
  // A first tap in two panes just moves the selection; the hub stays open.
  EXPECT_EQ(hub->state().selectedBandId, u"b"_s);
  // The second tap comes 301 ms after the first, one too many, so it counts as a new first tap and
  // the hub stays on top.
  clock.advanceMs(301);
  tapRow(1);
  EXPECT_EQ(navigator->currentRoute(), hub.data());
  // Exactly 300 ms still counts. The third tap pairs with the second, since the late tap started
  // the count anew.
  clock.advanceMs(300);
  tapRow(1);
  // Switching bands closes the hub, which leaves the one route below it.
  pumpUntil([this] { return navigator->depth() == 1; });
  EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(BandListPaneTest, InTheNarrowLayoutATapSwitchesAtOnce) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenBand(u"b"_s, u"Bravo"_s);
  givenActiveBand(u"a"_s);
  resizeTo(600);
  givenHub();
  // One tap is enough here, with no wait for a second, because there is no panel beside the list
  // to show a picked band.
  tapRow(1);
  pumpUntil([this] { return navigator->depth() == 1; });
  EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(BandListPaneTest, InTheNarrowLayoutALongPressOrASecondaryClickOpensTheDetails) {
  // The platform's own press-and-hold time, run off on the fake timers, so the test does not
  // really wait.
  const std::chrono::milliseconds hold(QGuiApplication::styleHints()->mousePressAndHoldInterval());
  enum class Gesture { longPress, shortPress, dragAway, secondaryClick };
  struct Case {
    const char* name;
    int width;
    Gesture gesture;
    bool opensDetails;
    // The gesture ended as a tap, which in the narrow layout switches.
    bool switches;
  };
  // Just the narrow layout has details to open: there a long press or a secondary click shows
  // them, while an early release counts as a tap and switches. The same long press and secondary
  // click at width 900 leave the narrow details closed.
  const std::vector<Case> cases = {
      {"narrow long press", 600, Gesture::longPress, true, false},
      {"narrow press released early", 600, Gesture::shortPress, false, true},
      {"narrow press dragged away", 600, Gesture::dragAway, false, false},
      {"narrow secondary click", 600, Gesture::secondaryClick, true, false},
      {"two-pane long press", 900, Gesture::longPress, false, false},
      {"two-pane secondary click", 900, Gesture::secondaryClick, false, false},
  };
  givenBand(u"a"_s, u"Alpha"_s);
  givenBand(u"b"_s, u"Bravo"_s);
  givenActiveBand(u"a"_s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The width is set before the hub is built, so each case starts in its own layout with a new
    // hub.
    resizeTo(c.width);
    givenHub();
    // Held weakly because the gesture can have the row rebuilt or destroyed; the long press checks
    // it again before sending the release.
    QPointer<QWidget> row = visibleChild(u"band-row-b"_s);
    ASSERT_NE(row, nullptr);
    const QPoint centre(row->width() / 2, row->height() / 2);
    switch (c.gesture) {
      case Gesture::longPress:
        QTest::mousePress(row, Qt::LeftButton, {}, centre);
        timers.advance(hold);
        // The release that ends the hold is no tap.
        if (row) QTest::mouseRelease(row, Qt::LeftButton, {}, centre);
        break;
      case Gesture::shortPress:
        QTest::mousePress(row, Qt::LeftButton, {}, centre);
        // Released at half the hold time, so it is a tap. Running the timers for a full hold
        // afterwards shows that no hold is left waiting to open the details.
        timers.advance(hold / 2);
        QTest::mouseRelease(row, Qt::LeftButton, {}, centre);
        timers.advance(hold);
        break;
      case Gesture::dragAway:
        QTest::mousePress(row, Qt::LeftButton, {}, centre);
        // Moves 40 pixels past the right edge of the row. That ends the hold, and the release out
        // there is no tap, so neither the details nor a switch may follow.
        QTest::mouseMove(row, QPoint(row->width() + 40, centre.y()));
        timers.advance(hold);
        QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(row->width() + 40, centre.y()));
        break;
      case Gesture::secondaryClick: {
        // Qt tells a widget of a secondary click through a context menu event, so that event is
        // sent directly instead of a mouse press.
        QContextMenuEvent click(QContextMenuEvent::Mouse, centre, row->mapToGlobal(centre));
        QApplication::sendEvent(row, &click);
        break;
      }
    }
    drainEvents();
    // A switch has already closed the hub, so this case skips the checks on the open hub and the
    // removal of its route.
    if (c.switches) {
      pumpUntil([this] { return navigator->depth() == 1; });
      EXPECT_EQ(navigator->depth(), 1);
      continue;
    }
    EXPECT_EQ(navigator->currentRoute(), hub.data());
    EXPECT_EQ(hub->state().narrowDetailOpen, c.opensDetails);
    if (c.opensDetails) {
      EXPECT_EQ(hub->selectedBand()->id, u"b"_s);
    }
    // The detail page keeps the hub from a plain pop.
    navigator->removeRoute(hub);
    drainEvents();
  }
}

TEST_F(BandListPaneTest, AnErasedBandWithAFailedSyncReadsDeletedByManager) {
  givenBand(u"a"_s, u"Alpha"_s);
  // Both marks are set on the same band to show through the real row that the deletion goes before
  // the failed sync, in the text and in the glyph.
  runTask(erased->markErased(u"a"_s));
  runTask(syncFailed->markFailed(u"a"_s));
  givenHub();
  auto* status = hub->listPane()->findChild<QLabel*>(u"band-row-status"_s);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), u"Deleted by manager"_s);
  QWidget* glyph = visibleChild(u"band-row-glyph"_s);
  ASSERT_NE(glyph, nullptr);
  // The glyph carries its kind as an integer property, so it can be checked without comparing
  // pixels.
  EXPECT_EQ(glyph->property("glyphKind").toInt(), static_cast<int>(BandRowGlyphKind::deleteForever));
  EXPECT_EQ(shortcutTooltipOf(glyph)->message,
            u"Alpha was deleted by its manager. Its songs have been removed from this device."_s);

  // The other glyphs beside it, for the image.
  givenBand(u"b"_s, u"Bravo"_s);
  givenBand(u"c"_s, u"Charlie"_s);
  givenBand(u"d"_s, u"Delta"_s);
  runTask(syncFailed->markFailed(u"b"_s));
  unsynced->flag(u"c"_s);
  runTask(deleted->markDeleted(u"d"_s));
  // The three bands were written while the hub was open, so they come through its band watch; with
  // Alpha that makes four.
  pumpUntil([this] { return hub->state().bands.size() == 4; });
  drainEvents();
  QStringList kinds;
  for (const QString& id : {u"b"_s, u"c"_s, u"d"_s}) {
    QWidget* row = visibleChild(u"band-row-"_s + id);
    ASSERT_NE(row, nullptr) << id.toStdString();
    // Looked up inside each row, because the glyphs of all rows share one object name.
    QWidget* rowGlyph = row->findChild<QWidget*>(u"band-row-glyph"_s);
    ASSERT_NE(rowGlyph, nullptr) << id.toStdString();
    kinds << QString::number(rowGlyph->property("glyphKind").toInt());
  }
  EXPECT_EQ(kinds, (QStringList{QString::number(static_cast<int>(BandRowGlyphKind::cloudOff)),
                                QString::number(static_cast<int>(BandRowGlyphKind::cloudOffOutlined)),
                                QString::number(static_cast<int>(BandRowGlyphKind::deleteOutlined))}));
  snapshot(u"row_glyphs"_s);
}

TEST_F(BandListPaneTest, ANarrowPaneTooLowDropsTheFooterFirstThenThePinning) {
  givenBand(u"a"_s, u"Alpha"_s, u"LOCAL1"_s, 2);
  givenBand(u"b"_s, u"Bravo"_s, u"C0DE42"_s, 1);
  givenActiveBand(u"a"_s);
  resizeTo(600, 700);
  givenHub();
  BandListPane* pane = hub->listPane();
  const BandListPanePlan tall = pane->plan();
  // The local current band brings the invite row, whose height is part of what the pane needs.
  ASSERT_TRUE(tall.syncInviteRow);
  EXPECT_TRUE(tall.footer);
  EXPECT_TRUE(tall.pinned);
  EXPECT_NE(visibleChild(u"band-action-invite"_s), nullptr);
  const QFontMetricsF small(themeForPainting(pane).text.bodySmall.font(pane->font()));
  // The height the footer takes: two lines of the small text and 15 pixels around them. With a
  // line height of 16 that is 47.
  const qreal footer = 2 * small.height() + 15;
  // One pixel less than everything needs costs the footer but not the pinning. With a need of 500
  // this asks for the plan at 499.
  const BandListPanePlan lower = pane->planFor(tall.need - 1);
  EXPECT_FALSE(lower.footer);
  EXPECT_TRUE(lower.pinned);
  // Without the footer the need falls by the footer's height, and one pixel below that the pinning
  // goes too. With a need of 500 and a footer of 47 this is 452.
  const BandListPanePlan lowest = pane->planFor(tall.need - footer - 1);
  EXPECT_FALSE(lowest.footer);
  EXPECT_FALSE(lowest.pinned);
  // With the same numbers the window becomes 493 high. The pane lies inside the window and so
  // cannot have the 500 it needs for the footer.
  resizeTo(600, static_cast<int>(tall.need - footer + 40));
  pumpUntil([&] { return !hub->listPane()->plan().footer; });
  EXPECT_EQ(visibleChild(u"band-list-footer"_s), nullptr);
  snapshot(u"narrow_low_without_footer"_s);
}

TEST_F(BandListPaneTest, WhileBusyTheActionRowsAndTheInviteRowAreDisabled) {
  givenBand(u"a"_s, u"Alpha"_s, u"LOCAL1"_s);
  givenActiveBand(u"a"_s);
  int ran = 0;
  resizeTo(600, 700);
  givenHub({.newBand = [&ran] { ++ran; }, .invite = [&ran] { ++ran; }});
  // Shared with the action, so the promise lives as long as the suspended coroutine that awaits
  // it.
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  // The task runs up to the gate at once, so the runner is already busy when the rows are looked
  // at.
  QCoro::Task<bool> running = hub->runner().run(
      [gate]() -> QCoro::Task<> {
        QFuture<void> future = gate->future();
        co_await future;
      },
      u"Invite failed"_s);
  drainEvents();
  for (const QString& name : {u"band-action-new"_s, u"band-action-join"_s, u"band-action-invite"_s}) {
    QWidget* row = visibleChild(name);
    ASSERT_NE(row, nullptr) << name.toStdString();
    EXPECT_FALSE(row->isEnabled()) << name.toStdString();
    // The click goes to the disabled row itself; the count of 0 below shows that no callback ran.
    QTest::mouseClick(row, Qt::LeftButton);
  }
  drainEvents();
  EXPECT_EQ(ran, 0);
  snapshot(u"busy_rows"_s);
  gate->finish();
  // The run is seen through to its end, so no suspended action is left when the hub is torn down.
  EXPECT_TRUE(runTask(std::move(running)));
}

// The tour's start-or-join stop is never live: the rows stand as its
// targets without taking the tour from its own stops.
TEST_F(BandListPaneTest, TheActionRowsAreTheTourStartOrJoinTargets) {
  givenBand(u"a"_s, u"Alpha"_s, u"LOCAL1"_s);
  givenActiveBand(u"a"_s);
  QStringList ran;
  givenHub({.newBand = [&ran] { ran << u"new"_s; }, .joinBand = [&ran] { ran << u"join"_s; }});
  // One tour serves the whole process, so it is reset here and again at the end to keep its state
  // out of other tests.
  FirstRunCoachTour& tour = FirstRunCoachTour::instance();
  tour.resetForTesting();
  tour.useTimers(timers);
  // This pointer leads to the settings but shares ownership of the repositories, so the settings
  // cannot go away while the tour holds them.
  runTask(tour.maybeStart(std::shared_ptr<const SettingsRepository>(repositories, &repositories->settings())));
  drainEvents();
  ASSERT_TRUE(tour.isRunning());

  // Keyed by the name of the row each target wraps, so the loop below goes in alphabetical order,
  // join before new. The expected list further down relies on that order.
  std::map<QString, CoachMarkTarget*> targets;
  for (CoachMarkTarget* target : hub->listPane()->findChildren<CoachMarkTarget*>())
    if (target->isVisible() && target->child()) targets[target->child()->objectName()] = target;
  ASSERT_EQ(targets.size(), 2u);
  for (const auto& [name, target] : targets) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(name == u"band-action-new"_s || name == u"band-action-join"_s);
    EXPECT_EQ(target->stopId(), CoachMarkStopId::bandHubStartJoin);
    // A registered target could become the tour's live stop. These stay out, which is why the live
    // stop is still songTile after both have been used.
    EXPECT_FALSE(target->isRegistered());
    ASSERT_TRUE(target->options().onNext);
    // Going on from the target does what a press on the row itself would do, so each call adds its
    // row's name to `ran`.
    target->options().onNext();
  }
  EXPECT_EQ(ran, (QStringList{u"join"_s, u"new"_s}));
  EXPECT_EQ(tour.liveStopId(), CoachMarkStopId::songTile);

  // The tour ending at these rows leaves the hub.
  const QPointer<BandScreen> shown(hub);
  ASSERT_TRUE(targets[u"band-action-new"_s]->options().onFinish);
  targets[u"band-action-new"_s]->options().onFinish();
  drainEvents();
  EXPECT_NE(navigator->currentRoute(), shown.data());
  tour.resetForTesting();
}

TEST_F(BandListPaneTest, ANewBandListBuildsAgainOnlyTheRowsThatLookDifferent) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenBand(u"b"_s, u"Bravo"_s);
  givenBand(u"c"_s, u"Charlie"_s);
  givenActiveBand(u"a"_s);
  givenHub();
  // Weak pointers to the two row widgets: the test is about the identity of the widgets, not about
  // what they show.
  const QPointer<QWidget> bravo(visibleChild(u"band-row-b"_s));
  const QPointer<QWidget> charlie(visibleChild(u"band-row-c"_s));
  ASSERT_TRUE(bravo && charlie);
  std::optional<Band> renamed = runTask(repositories->bands().getById(u"c"_s));
  ASSERT_TRUE(renamed.has_value());
  renamed->name = u"Chaplin"_s;
  runTask(repositories->bands().update(*renamed));
  // Waits for the new name in the state, since the change comes back through the band watch after
  // the update is done.
  pumpUntil([this] { return hub->state().bands.size() == 3 && hub->state().bands.back().name == u"Chaplin"_s; });
  drainEvents();
  // The same widget means that Bravo's row was kept, although the whole band list was sent again.
  EXPECT_EQ(visibleChild(u"band-row-b"_s), bravo.data());
  QWidget* shown = visibleChild(u"band-row-c"_s);
  ASSERT_NE(shown, nullptr);
  // If the old row has been destroyed its pointer reads null, so a new row cannot be mistaken for
  // it even at the same address.
  EXPECT_NE(shown, charlie.data());
  EXPECT_EQ(shown->findChild<QLabel*>(u"band-row-title"_s)->text(), u"Chaplin"_s);
  // A moved highlight builds the rows it leaves and reaches.
  hub->listPane()->moveHighlight(1);
  drainEvents();
  EXPECT_NE(visibleChild(u"band-row-b"_s), bravo.data());
}

TEST_F(BandListPaneTest, ABandListEmissionKeepsTheBodyAndTheDetailPaneUnlessTheShownBandChanged) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenBand(u"b"_s, u"Bravo"_s);
  givenActiveBand(u"a"_s);
  resizeTo(900);
  givenHub();
  const QPointer<QWidget> body(hub->findChild<QWidget*>(u"band-hub-twoPane"_s));
  const QPointer<BandDetailPane> pane(hub->findChild<BandDetailPane*>());
  ASSERT_TRUE(body && pane);
  // Writes the new name through the repository and returns once the hub's state shows it, so the
  // checks after each call see the list that the change brought.
  const auto rename = [this](const QString& id, const QString& name) {
    std::optional<Band> band = runTask(repositories->bands().getById(id));
    ASSERT_TRUE(band.has_value());
    band->name = name;
    runTask(repositories->bands().update(*band));
    pumpUntil([this, name] {
      return std::any_of(hub->state().bands.begin(), hub->state().bands.end(),
                         [&](const Band& shown) { return shown.name == name; });
    });
    drainEvents();
  };
  // Bravo is not the band in the detail pane, so both the body and the pane must remain the same
  // widgets.
  rename(u"b"_s, u"Bravura"_s);
  EXPECT_EQ(hub->findChild<QWidget*>(u"band-hub-twoPane"_s), body.data());
  EXPECT_EQ(hub->findChild<BandDetailPane*>(), pane.data());
  // Alpha is the band on show, so its detail pane is built again with the new name, while the body
  // around it stays.
  rename(u"a"_s, u"Alphorn"_s);
  EXPECT_EQ(hub->findChild<QWidget*>(u"band-hub-twoPane"_s), body.data());
  BandDetailPane* shown = hub->findChild<BandDetailPane*>();
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown, pane.data());
  EXPECT_EQ(shown->band().name, u"Alphorn"_s);
  EXPECT_EQ(shown->findChild<ClampedLabel*>(u"band-detail-name"_s)->text(), u"Alphorn"_s);
}

TEST_F(BandListPaneTest, TheRowHeightIsTheTitleLinesAndTwoSmallLinesAndAtLeastSeventy) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenHub();
  BandListPane* pane = hub->listPane();
  const AppTheme& theme = themeForPainting(pane);
  // The height of one title line, and below it that of one small line at size 11, both measured in
  // the pane's own font setup so that they match what the rows use.
  const qreal t = QFontMetricsF(theme.text.bodyLarge.font(pane->font())).height();
  const qreal m = QFontMetricsF(theme.text.bodyMedium.withSize(11).font(pane->font())).height();
  for (qreal width : {200.0, 320.0, 719.0}) {
    const qreal height = bandHubRowMaxHeightAt(pane, width);
    EXPECT_GE(height, 70) << width;
    // Whether the title gets one line or two depends on the width, so either height is accepted.
    // With a title line of 20 and a small line of 14, one title line gives 20 + 6 + 28 = 54,
    // raised to 70, and two give 40 + 6 + 28 = 74.
    EXPECT_TRUE(qFuzzyCompare(height, std::max<qreal>(70, t + 6 + 2 * m)) ||
                qFuzzyCompare(height, std::max<qreal>(70, 2 * t + 6 + 2 * m)))
        << width;
  }
}

}  // namespace
