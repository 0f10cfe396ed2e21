// The stage view's keys, taps and page turns.

#include "keyboard/shortcut_registry.h"
#include "menu/shortcuts_help.h"
#include "screens/stage/setlist_sidebar.h"
#include "screens/stage/stage_fixture.h"
#include "ui/chart/chord_pro_view.h"

#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

namespace qv::test {
namespace {

using Action = qv::detail::StageKeyAction;

// Asks the key rules directly, without a window or a stage, so each case depends only on the key,
// the modifiers, the event type and the context given here.
Action decide(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, qv::detail::StageKeyContext context = {},
              QEvent::Type type = QEvent::KeyPress) {
  const QKeyEvent event(type, k, modifiers);
  return qv::detail::decideStageKey(event, context);
}

TEST(StageKeyRules, KeysThatDoNothingOrPassOn) {
  qv::detail::StageKeyContext fits;
  fits.chartFits = true;
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    qv::detail::StageKeyContext context;
    Action action;
  };
  // The same key appears with different modifiers or contexts to pin down what decides the
  // outcome. S toggles the sidebar only with a play context and without Ctrl; A starts autoscroll
  // unless the chart fits; End scrolls once the chart is laid out, but is passed on with Ctrl. The
  // result "nothing" is distinct from "passOn", which leaves the key to others.
  const Case cases[] = {
      {Qt::Key_S, Qt::ControlModifier, {.hasPlayContext = true}, Action::nothing},
      {Qt::Key_S, Qt::NoModifier, {}, Action::nothing},
      {Qt::Key_S, Qt::NoModifier, {.hasPlayContext = true}, Action::toggleSidebar},
      {Qt::Key_Plus, Qt::ControlModifier, {}, Action::nothing},
      {Qt::Key_Equal, Qt::NoModifier, {}, Action::enlarge},
      {Qt::Key_Minus, Qt::ControlModifier, {}, Action::nothing},
      {Qt::Key_Minus, Qt::KeypadModifier, {}, Action::shrink},
      {Qt::Key_0, Qt::NoModifier, {}, Action::resetSize},
      {Qt::Key_0, Qt::ControlModifier, {}, Action::resetSize},
      {Qt::Key_A, Qt::NoModifier, fits, Action::nothing},
      {Qt::Key_Comma, Qt::NoModifier, fits, Action::nothing},
      {Qt::Key_Period, Qt::NoModifier, fits, Action::nothing},
      {Qt::Key_A, Qt::NoModifier, {}, Action::toggleAutoscroll},
      {Qt::Key_BracketLeft, Qt::NoModifier, {}, Action::slower},
      {Qt::Key_BracketRight, Qt::NoModifier, {}, Action::faster},
      {Qt::Key_F, Qt::ControlModifier, {}, Action::passOn},
      {Qt::Key_F, Qt::ShiftModifier, {}, Action::switchBeatFlash},
      {Qt::Key_F, Qt::NoModifier, {}, Action::toggleFlash},
      {Qt::Key_P, Qt::ShiftModifier, {}, Action::nothing},
      {Qt::Key_Space, Qt::NoModifier, {}, Action::nothing},
      {Qt::Key_Return, Qt::NoModifier, {}, Action::passOn},
      {Qt::Key_Enter, Qt::KeypadModifier, {.sidebarShown = true}, Action::nothing},
      {Qt::Key_Return, Qt::NoModifier, {.sidebarShown = true, .sidebarCursor = 2}, Action::jumpToHighlight},
      {Qt::Key_Home, Qt::NoModifier, {}, Action::passOn},
      {Qt::Key_End, Qt::ControlModifier, {.chartLaidOut = true}, Action::passOn},
      {Qt::Key_End, Qt::NoModifier, {.chartLaidOut = true}, Action::scrollKey},
      {Qt::Key_Right, Qt::AltModifier, {}, Action::nextSong},
      {Qt::Key_Right, Qt::ShiftModifier, {}, Action::turnForward},
      {Qt::Key_Down, Qt::ControlModifier, {}, Action::highlightNext},
      {Qt::Key_F5, Qt::NoModifier, {}, Action::leave},
      {Qt::Key_Q, Qt::NoModifier, {}, Action::passOn},
  };
  for (const Case& c : cases) {
    // The message names the key without its modifiers, so for a key listed several times compare
    // the actions as well.
    EXPECT_EQ(decide(c.key, c.modifiers, c.context), c.action) << QKeySequence(c.key).toString().toStdString();
  }
  // A release is passed on even for keys that act on their press, so one stroke can't act twice.
  for (Qt::Key k : {Qt::Key_Space, Qt::Key_PageDown, Qt::Key_Escape, Qt::Key_M}) {
    EXPECT_EQ(decide(k, Qt::NoModifier, {}, QEvent::KeyRelease), Action::passOn);
  }
}

TEST(StageKeyRules, TheHelpRowsFollowTheChartKind) {
  // The argument says whether the chart is a PDF. Both kinds are compared at the same indexes: row
  // 7 is text size or zoom, row 8 is auto-fit or fit to width.
  const std::vector<ShortcutEntry> text = qv::detail::performanceShortcutEntries(false);
  const std::vector<ShortcutEntry> pdf = qv::detail::performanceShortcutEntries(true);
  ASSERT_EQ(text.size(), 20u);
  EXPECT_EQ(text[0].keysLabel, u"PgDn / Right / Down"_qs);
  EXPECT_EQ(text[2].keysLabel, u"Alt+Left / Alt+Right"_qs);
  EXPECT_TRUE(text[4].gesture);
  EXPECT_EQ(text[7].description, u"Bigger/smaller text"_qs);
  EXPECT_EQ(pdf[7].description, u"Zoom in/out (also pinch)"_qs);
  EXPECT_EQ(text[8].keysLabel, u"0 / Ctrl+0"_qs);
  EXPECT_EQ(text[8].description, u"Auto-fit text"_qs);
  EXPECT_EQ(pdf[8].description, u"Fit to width"_qs);
  EXPECT_EQ(text[19].description, u"Exit Performance Mode"_qs);
  // The rows are for display only: with no activators they can't trigger anything themselves, and
  // the stage's own key rules do the work.
  for (const ShortcutEntry& row : text) EXPECT_TRUE(row.activators.empty());
}

class StageKeys : public StageFixture {
 protected:
  // The 400-line charts overflow an 800 pixel high window by far, which the scrolling tests depend
  // on. A chart that fits would have no scroll range, and A would do nothing.
  QList<Song> longSongs() {
    return {givenSong(u"One"_qs, longChart(400), u"C"_qs), givenSong(u"Two"_qs, longChart(400), u"D"_qs),
            givenSong(u"Three"_qs, longChart(20), u"E"_qs)};
  }
  QScrollBar* bar() const { return area().chordProView()->scrollArea()->verticalScrollBar(); }
  void finishTurn() {
    // A turn is finished after 220 ms, as the two steps of 110 ms in the page-down test show, so
    // 240 ms runs past its end.
    pageTurnTicker().run(std::chrono::milliseconds(240));
    drainEvents();
  }
  // A sideways flick of one finger across the chart at `vx` px/s.
  void flick(qreal vx) {
    QWidget* layer = area().gestureLayer();
    const QPointF start(layer->width() / 2.0, layer->height() / 2.0);
    // Each event gets an explicit timestamp, so the speed of the flick doesn't depend on how fast
    // the test runs. At vx = -400 the finger is 20 px to the left after 50 ms and 40 px after 100
    // ms, and lifts there.
    const auto send = [&](QEvent::Type type, QEventPoint::State pointState, QPointF at, quint64 time) {
      QTouchEvent event(type, touch.get(), Qt::NoModifier, {QEventPoint(0, pointState, at, layer->mapToGlobal(at))});
      event.setTimestamp(time);
      QCoreApplication::sendEvent(layer, &event);
    };
    send(QEvent::TouchBegin, QEventPoint::Pressed, start, 0);
    send(QEvent::TouchUpdate, QEventPoint::Updated, start + QPointF(vx * 0.05, 0), 50);
    send(QEvent::TouchUpdate, QEventPoint::Updated, start + QPointF(vx * 0.1, 0), 100);
    send(QEvent::TouchEnd, QEventPoint::Released, start + QPointF(vx * 0.1, 0), 100);
    drainEvents();
  }

  std::unique_ptr<QPointingDevice> touch{QTest::createTouchDevice()};
};

TEST_F(StageKeys, PageDownAnimatesNinetyPercentThenTurnsToTheNextSong) {
  const QList<Song> songs = longSongs();
  openStage({.song = songs[0], .playContext = givenContext(songs, 0)});
  ASSERT_GT(bar()->maximum(), 0);
  // The distance of a turn is a share of the visible height, so it is read from the laid-out stage
  // and not fixed in the test.
  const double viewport = state().scrollPosition().viewportExtent();

  key(Qt::Key_PageDown);
  EXPECT_TRUE(pageTurnTicker().active());
  pageTurnTicker().advance(std::chrono::milliseconds(110));
  // Ease-out: past the linear half-way point at half time.
  EXPECT_GT(bar()->value(), 0.45 * 0.9 * viewport);
  // With a viewport of 600 px the turn ends at 540, so after 110 ms the bar must stand above 243
  // and still below 540.
  EXPECT_LT(bar()->value(), 0.9 * viewport);
  pageTurnTicker().advance(std::chrono::milliseconds(110));
  EXPECT_NEAR(bar()->value(), 0.9 * viewport, 1);
  EXPECT_FALSE(pageTurnTicker().active());

  bar()->setValue(bar()->maximum());
  // At the end of the chart an auto-repeated press must not change the song, or holding the key
  // down would run on through the set. Only the fresh press below moves to the second song, which
  // starts at the top.
  repeatKey(Qt::Key_PageDown);
  EXPECT_EQ(state().song().id, songs[0].id);
  key(Qt::Key_PageDown);
  EXPECT_EQ(state().song().id, songs[1].id);
  EXPECT_EQ(indexChanges, QList<int>{1});
  EXPECT_EQ(bar()->value(), 0);
}

TEST_F(StageKeys, WithoutASetlistPageDownAtTheEndDoesNothing) {
  const QList<Song> songs = longSongs();
  // Without a play context there is no next song, so a press at the end must neither change the
  // song nor start an animation with nowhere to go.
  openStage({.song = songs[0]});
  bar()->setValue(bar()->maximum());
  key(Qt::Key_PageDown);
  EXPECT_EQ(state().song().id, songs[0].id);
  EXPECT_FALSE(pageTurnTicker().active());
}

TEST_F(StageKeys, APageTurnPausesAutoscrollFirst) {
  const QList<Song> songs = longSongs();
  openStage({.song = songs[0]});
  key(Qt::Key_A);
  ASSERT_TRUE(state().autoscroller().playing());
  key(Qt::Key_PageDown);
  // Autoscroll and the page turn would both move the same scroll bar, so the turn has to stop the
  // other before its own ticker runs.
  EXPECT_FALSE(state().autoscroller().playing());
  EXPECT_TRUE(pageTurnTicker().active());
}

TEST_F(StageKeys, TapsTurnAtTheEdgesAndToggleTheStripInTheMiddle) {
  const QList<Song> songs = longSongs();
  openStage({.song = songs[0], .playContext = givenContext(songs, 0)});
  // The arguments are the tap's x position and the width it is measured against. Of 1000, a tap at
  // 900 turns forward and one at 100 turns back.
  state().handleChartTap(900, 1000);
  EXPECT_TRUE(pageTurnTicker().active());
  finishTurn();
  const int turned = bar()->value();
  EXPECT_GT(turned, 0);
  state().handleChartTap(100, 1000);
  // The turn has to run to its end before the bar is compared, since the value changes only as the
  // ticker advances.
  finishTurn();
  EXPECT_LT(bar()->value(), turned);
  state().handleChartTap(500, 1000);
  EXPECT_FALSE(state().chromeVisible());
  // 200 and 800 still count as the middle, so each of these taps toggles the strip and the three
  // together leave it hidden.
  state().handleChartTap(200, 1000);
  EXPECT_TRUE(state().chromeVisible());
  state().handleChartTap(800, 1000);
  EXPECT_FALSE(state().chromeVisible());
}

TEST_F(StageKeys, SwipesMoveOnlyThroughASetlist) {
  const QList<Song> songs = longSongs();
  openStage({.song = songs[0], .playContext = givenContext(songs, 0)});
  flick(-400);
  EXPECT_EQ(state().song().id, songs[1].id);
  EXPECT_EQ(indexChanges, QList<int>{1});
  flick(400);
  EXPECT_EQ(state().song().id, songs[0].id);
  key(Qt::Key_Escape);
  // Leaving is not immediate: the wait ends when the screen is destroyed and the pointer turns
  // null. Only then is the next stage opened.
  pumpUntil([&] { return !stage; });

  openStage({.song = songs[1]});
  flick(-400);
  flick(400);
  EXPECT_EQ(state().song().id, songs[1].id);
  // The list belongs to the fixture and still holds the two moves of the first stage. The second
  // stage has no play context, so its flicks add nothing.
  EXPECT_EQ(indexChanges, (QList<int>{1, 0}));
}

TEST_F(StageKeys, TheSidebarHighlightOpensMovesAndJumps) {
  const QList<Song> songs = longSongs();
  openStage({.song = songs[0], .playContext = givenContext(songs, 0)});
  key(Qt::Key_S);
  EXPECT_FALSE(area().sidebar()->isVisible());
  // The first S hid the sidebar, so this press only brings it back and sets no highlight. Return
  // then has nothing to jump to and the song stays.
  key(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_TRUE(area().sidebar()->isVisible());
  EXPECT_EQ(state().sidebarCursor(), std::nullopt);
  key(Qt::Key_Return);
  EXPECT_EQ(state().song().id, songs[0].id);
  key(Qt::Key_Down, Qt::ControlModifier);
  // With the sidebar in view the highlight starts from the current song, index 0, and lands on 1.
  // Jumping there clears it again.
  EXPECT_EQ(state().sidebarCursor(), 1);
  key(Qt::Key_Return);
  EXPECT_EQ(state().song().id, songs[1].id);
  EXPECT_EQ(state().sidebarCursor(), std::nullopt);
}

TEST_F(StageKeys, BelowSevenHundredTwentyEnterIsPassedOn) {
  const QList<Song> songs = longSongs();
  openStage({.song = songs[0], .playContext = givenContext(songs, 0)}, 700);
  key(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(state().sidebarCursor(), std::nullopt);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // The handler is called directly because its result is what counts: false means the stage did
  // not take the key. At 700 px the sidebar can't be shown, so Ctrl+Down has set no highlight
  // either.
  EXPECT_FALSE(state().handleKey(enter));
}

TEST_F(StageKeys, AltArrowsMoveThroughTheSetAndEscLeaves) {
  const QList<Song> songs = longSongs();
  openStage({.song = songs[0], .playContext = givenContext(songs, 0)});
  key(Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(state().song().id, songs[1].id);
  EXPECT_EQ(indexChanges, QList<int>{1});
  key(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(state().song().id, songs[0].id);
  key(Qt::Key_Escape);
  pumpUntil([&] { return !stage; });
  // Closing the stage must give up the screen-awake lock, so the last recorded call is a release.
  EXPECT_EQ(awake.calls.last(), u"release"_qs);
}

TEST_F(StageKeys, F1ShowsThePerformanceRowsAndRefocusesOnClose) {
  const QList<Song> songs = longSongs();
  openStage({.song = songs[0]});
  // The open stage has put its rows in the registry under this name, and the help view reads them
  // by screen.
  const std::vector<ShortcutEntry> registered = AppShortcutRegistry::forScreen(u"Performance"_qs);
  ASSERT_EQ(registered.size(), 20u);
  EXPECT_EQ(registered[7].description, u"Bigger/smaller text"_qs);
  key(Qt::Key_F1);
  pumpUntil([&] { return root.helpHeader().has_value(); });
  ASSERT_TRUE(root.helpHeader().has_value());
  EXPECT_TRUE(root.helpHeader()->join(u' ').contains(u"Performance"_qs)) << root.helpHeader()->join(u'|').toStdString();
  writeImage(u"stage_f1_help"_qs);
  key(Qt::Key_F1);
  pumpUntil([&] { return !root.helpHeader().has_value(); });
  drainEvents();
  // Focus must come back to the stage itself, or its keys would stop working after the help is
  // closed.
  EXPECT_EQ(root.focus(), stage.data());
}

TEST_F(StageKeys, HelpClosingAfterTheStageIsGoneTouchesNothing) {
  const QList<Song> songs = longSongs();
  openStage({.song = songs[0]});
  key(Qt::Key_F1);
  pumpUntil([&] { return root.helpHeader().has_value(); });
  ASSERT_TRUE(root.helpHeader().has_value());
  // The stage is destroyed while the help is still open. The second F1 then closes the help, and
  // the step that would return focus must notice that its target no longer exists.
  delete stage.data();
  drainEvents();
  key(Qt::Key_F1);
  pumpUntil([&] { return !root.helpHeader().has_value(); });
  drainEvents();
  EXPECT_FALSE(root.helpHeader().has_value());
  EXPECT_FALSE(stage);
}

}  // namespace
}  // namespace qv::test
