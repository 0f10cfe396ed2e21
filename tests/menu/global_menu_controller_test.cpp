// The global menu's controller: one binding at a time, the closed/open
// machine with exactly one change signal per transition, and the pinned
// controls' revision, raised at most once per frame.
#include "menu/global_menu_controller.h"

#include "fakes/fake_timers.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QSignalSpy>
#include <memory>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class GlobalMenu : public ::testing::Test {
 protected:
  // The controller is one process-wide instance, so each test hands it the fixture's fake timers.
  // Work put off to the end of a frame then runs only when a test advances them.
  GlobalMenu() { menu.useTimers(timers); }

  // Binds `owner` with one row "Edit song", optionally pinned controls.
  void givenBound(QObject* owner, std::function<bool()> canOpen = {}, std::optional<QString> keys = std::nullopt,
                  bool pinned = false) {
    PinnedControlsBuilder pins;
    if (pinned) pins = [](QWidget*) -> QWidget* { return new QLabel(u"pager"_s); };
    // The three std::function and optional arguments are moved into the binding. An empty canOpen
    // does not hold the menu back, as givenOpen() shows by passing {} and then finding the menu
    // open.
    menu.bind(
        owner, u"Chart View"_s,
        [] {
          GlobalMenuItem item;
          item.label = u"Edit song"_s;
          return std::vector<GlobalMenuItem>{item};
        },
        std::move(canOpen), std::move(keys), std::move(pins));
  }
  void givenOpen(QObject* owner, bool pinned = false) {
    givenBound(owner, {}, std::nullopt, pinned);
    menu.open();
    ASSERT_TRUE(menu.isOpen());
  }
  // The end of the current frame.
  void endFrame() { timers.advance(std::chrono::milliseconds(0)); }

  GlobalMenuController& menu = GlobalMenuController::instance();
  FakeTimers timers;
  // Members are destroyed in reverse order, so both screens go before the timers. A bound screen
  // takes its binding with it when it is destroyed, so no test has to unbind by hand.
  QObject screenA;
  QObject screenB;
};

}  // namespace

TEST_F(GlobalMenu, Open_WithoutBindingOrRefused_StaysClosedSilently) {
  QSignalSpy changed(&menu, &GlobalMenuController::changed);
  // Nothing is bound yet, so open() and toggle() must both do nothing. The second half repeats
  // them with a binding whose canOpen answers false.
  menu.open();
  menu.toggle();
  EXPECT_FALSE(menu.isOpen());
  givenBound(&screenA, [] { return false; });
  menu.open();
  menu.toggle();
  EXPECT_EQ(menu.state(), GlobalMenuController::State::closed);
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(GlobalMenu, EachTransitionSignalsOnceAndRepeatsSignalNothing) {
  QSignalSpy changed(&menu, &GlobalMenuController::changed);
  givenBound(&screenA, [] { return true; });
  EXPECT_EQ(changed.count(), 0) << "binding is silent";
  const struct {
    const char* step;
    std::function<void()> run;
    bool open;
    // The running total of change signals since the spy was made, not the number for this step.
    // That is why "open while open" still expects 1 and the last toggle expects 4.
    int notified;
  } steps[] = {
      {"close while closed", [this] { menu.close(); }, false, 0},
      {"open", [this] { menu.open(); }, true, 1},
      {"open while open", [this] { menu.open(); }, true, 1},
      {"close", [this] { menu.close(); }, false, 2},
      {"toggle from closed", [this] { menu.toggle(); }, true, 3},
      {"toggle from open", [this] { menu.toggle(); }, false, 4},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.run();
    EXPECT_EQ(menu.isOpen(), s.open);
    EXPECT_EQ(changed.count(), s.notified);
  }
  EXPECT_EQ(menu.owner(), &screenA) << "the binding survives closing";
}

TEST_F(GlobalMenu, Bind_WhileOpen_AnotherOwnerClosesTheMenuAndTheSameKeepsIt) {
  givenOpen(&screenA);
  QSignalSpy changed(&menu, &GlobalMenuController::changed);
  // The same owner binding again replaces the keys label in place, without closing the menu or
  // signalling a change.
  givenBound(&screenA, {}, u"F2"_s);
  EXPECT_TRUE(menu.isOpen());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(menu.menuKeysLabel(), u"F2"_s);

  givenBound(&screenB);
  EXPECT_FALSE(menu.isOpen());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(menu.owner(), &screenB);
  EXPECT_EQ(menu.title(), u"Chart View"_s);
  EXPECT_EQ(menu.menuKeysLabel(), u"F2 or `"_s) << "no keys label given: the default";
}

TEST_F(GlobalMenu, Unbind_ByAStrangerChangesNothingAndByTheOwnerClosesAndRestores) {
  givenBound(&screenA, {}, u"F2"_s);
  menu.open();
  QSignalSpy changed(&menu, &GlobalMenuController::changed);
  // Only the bound owner may unbind. A late unbind from a screen that has already been replaced
  // must not take away the new screen's menu.
  menu.unbind(&screenB);
  EXPECT_TRUE(menu.isOpen());
  EXPECT_EQ(menu.owner(), &screenA);
  EXPECT_EQ(menu.menuKeysLabel(), u"F2"_s);
  EXPECT_EQ(changed.count(), 0);

  menu.unbind(&screenA);
  EXPECT_FALSE(menu.isOpen());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(menu.owner(), nullptr);
  EXPECT_EQ(menu.title(), std::nullopt);
  EXPECT_EQ(menu.menuKeysLabel(), defaultMenuKeysLabel());
  EXPECT_TRUE(menu.buildItems().empty());
  menu.open();
  EXPECT_FALSE(menu.isOpen()) << "nothing bound any more";

  // Here the rows builder is empty, so the binding can only be told by its owner. unbind(nullptr)
  // must not match it, and its real owner must still be able to remove it.
  menu.bind(&screenB, std::nullopt, {}, {});
  menu.unbind(nullptr);
  EXPECT_EQ(menu.owner(), &screenB);
  menu.unbind(&screenB);
  EXPECT_EQ(menu.owner(), nullptr) << "a binding without rows is the owner's too";
}

TEST_F(GlobalMenu, AnOwnerDestroyedWhileBoundTakesItsBindingWithIt) {
  auto owner = std::make_unique<QObject>();
  givenOpen(owner.get(), true);
  QSignalSpy changed(&menu, &GlobalMenuController::changed);
  // Destroying the owner has to act like an unbind: the menu closes with one signal, and the row
  // and pinned builders are dropped, so neither can run for an object that is gone.
  owner.reset();
  EXPECT_FALSE(menu.isOpen());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(menu.buildItems().empty());
  EXPECT_FALSE(menu.hasPinnedControls());
}

TEST_F(GlobalMenu, BuildItemsAsksTheBuilderAtEachCallAndIsEmptyUnbound) {
  EXPECT_TRUE(menu.buildItems().empty());
  EXPECT_EQ(menu.buildPinnedControls(nullptr), nullptr);
  givenBound(&screenA, {}, std::nullopt, true);
  const auto items = menu.buildItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].label, u"Edit song"_s);
  // The fixture's builder ignores the parent it is given and returns a label without one, so the
  // caller owns the widget. The unique_ptr deletes it.
  std::unique_ptr<QWidget> pins(menu.buildPinnedControls(nullptr));
  ASSERT_NE(pins, nullptr);
}

TEST_F(GlobalMenu, RefreshPinnedControls_ThreeCallsInOneFrame_RaiseTheRevisionOnceAfterIt) {
  givenOpen(&screenA, true);
  QSignalSpy raised(&menu, &GlobalMenuController::pinnedControlsRevisionChanged);
  // The first call schedules the raise and the later two join it. The revision stays 0 until
  // endFrame() runs the pending timer, then goes to 1 with a single signal.
  for (int i = 0; i < 3; ++i) menu.refreshPinnedControls(&screenA);
  EXPECT_TRUE(menu.pinnedRefreshScheduled());
  EXPECT_EQ(menu.pinnedControlsRevision(), 0) << "not before the frame ends";
  endFrame();
  EXPECT_EQ(menu.pinnedControlsRevision(), 1);
  EXPECT_EQ(raised.count(), 1);
  EXPECT_FALSE(menu.pinnedRefreshScheduled());
  menu.refreshPinnedControls(&screenA);
  endFrame();
  EXPECT_EQ(menu.pinnedControlsRevision(), 2) << "the next frame may raise it again";
}

TEST_F(GlobalMenu, RefreshPinnedControls_WhenItMayNot_RaisesNothing) {
  // Each row breaks one of the conditions for a refresh: the menu is open, the caller is the bound
  // owner, and there is a pinned builder.
  const struct {
    const char* name;
    bool open;
    bool pinned;
    QObject* caller;
  } cases[] = {
      {"closed", false, true, &screenA},
      {"another owner", true, true, &screenB},
      {"no pinned builder", true, false, &screenA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share the one controller, so each starts from a reset. The fake timers are
    // installed again after it, so that endFrame() drives whatever the case might schedule.
    menu.resetForTesting();
    menu.useTimers(timers);
    givenBound(&screenA, {}, std::nullopt, c.pinned);
    if (c.open) menu.open();
    menu.refreshPinnedControls(c.caller);
    EXPECT_FALSE(menu.pinnedRefreshScheduled());
    endFrame();
    EXPECT_EQ(menu.pinnedControlsRevision(), 0);
  }
}

TEST_F(GlobalMenu, BumpPinnedControlsRevision_RaisesAtOnceOnlyWhileOpen) {
  QSignalSpy raised(&menu, &GlobalMenuController::pinnedControlsRevisionChanged);
  givenBound(&screenA);
  // Bumping does not wait for the frame to end as refreshing does: while closed it is dropped, and
  // while open the revision is 1 as soon as the call returns. The signal carries the new revision
  // as its argument.
  menu.bumpPinnedControlsRevision();
  EXPECT_EQ(menu.pinnedControlsRevision(), 0);
  menu.open();
  menu.bumpPinnedControlsRevision();
  EXPECT_EQ(menu.pinnedControlsRevision(), 1);
  ASSERT_EQ(raised.count(), 1);
  EXPECT_EQ(raised.at(0).at(0).toInt(), 1);
}

TEST(MenuStepper, CanStepWithoutPredicatesAndAsksThemWhenGiven) {
  // A missing predicate means the step is allowed. Once given, each predicate decides for its own
  // direction only.
  MenuStepperConfig stepper;
  EXPECT_TRUE(stepper.canDecrement());
  EXPECT_TRUE(stepper.canIncrement());
  stepper.canDecrementWhen = [] { return false; };
  stepper.canIncrementWhen = [] { return true; };
  EXPECT_FALSE(stepper.canDecrement());
  EXPECT_TRUE(stepper.canIncrement());
}
