// The autoscroll pill: its buttons' tooltips and actions, dimmed while the
// chart fits, and floating only while its route is current and the global
// menu is closed.

#include "menu/global_menu_controller.h"
#include "menu/test_root.h"
#include "screens/reading/autoscroll_transport_pill.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QTest>
#include <QVBoxLayout>

namespace qv::test {
namespace {

// Gives the GoogleTest base the body it requires, so that the root can be a plain member. The
// fixture below then has to call its SetUp() and TearDown() itself.
class PillTestRoot final : public MenuTestRoot {
 public:
  void TestBody() override {}
};

// Needs a button that has a tooltip attached, as the result of of() is used without a check. The
// same goes for keyOf().
QString tooltipOf(QAbstractButton* button) { return ShortcutTooltip::of(button)->data().message; }
QString keyOf(QAbstractButton* button) { return ShortcutTooltip::of(button)->data().shortcut; }

class AutoscrollPill : public ::testing::Test {
 protected:
  void SetUp() override { root.SetUp(); }
  void TearDown() override {
    // The menu controller is one instance for the whole process. A test that stops early at an
    // ASSERT can leave the menu open, and it has to be closed while the root still exists.
    if (GlobalMenuController::instance().isOpen()) GlobalMenuController::instance().close();
    root.TearDown();
  }
  // Returns new inputs whose actions add their name to ran, so a test can check which actions ran
  // and in what order.
  AutoscrollPillInputs recording() {
    AutoscrollPillInputs inputs;
    inputs.onToggle = [this] { ran << u"toggle"_qs; };
    inputs.onFaster = [this] { ran << u"faster"_qs; };
    inputs.onSlower = [this] { ran << u"slower"_qs; };
    return inputs;
  }
  PillTestRoot root;
  QStringList ran;
};

TEST_F(AutoscrollPill, ButtonsSayWhatTheyDoAndRunTheirActions) {
  AutoscrollTransportPill pill(recording());
  EXPECT_EQ(pill.size(), QSize(50, 158));
  EXPECT_EQ(tooltipOf(pill.toggleButton()), u"Autoscroll"_qs);
  EXPECT_EQ(keyOf(pill.toggleButton()), u"A"_qs);
  EXPECT_EQ(tooltipOf(pill.slowerButton()), u"Slower"_qs);
  EXPECT_EQ(keyOf(pill.slowerButton()), u"<"_qs);
  EXPECT_EQ(tooltipOf(pill.fasterButton()), u"Faster"_qs);
  EXPECT_EQ(keyOf(pill.fasterButton()), u">"_qs);
  // setInputs() takes a complete set of inputs, so the recording actions are supplied again along
  // with the playing flag.
  AutoscrollPillInputs playing = recording();
  playing.playing = true;
  pill.setInputs(playing);
  EXPECT_EQ(tooltipOf(pill.toggleButton()), u"Pause autoscroll"_qs);
  pill.toggleButton()->click();
  pill.slowerButton()->click();
  pill.fasterButton()->click();
  EXPECT_EQ(ran, (QStringList{u"toggle"_qs, u"slower"_qs, u"faster"_qs}));
  EXPECT_DOUBLE_EQ(pill.paintOpacity(), 1.0);
  writeTestImage(pill.grab().toImage(), u"screens/reading", u"pill_playing");
}

TEST_F(AutoscrollPill, WhileTheWholeSongFitsEveryControlIsOff) {
  AutoscrollPillInputs fits = recording();
  fits.wholeChartFits = true;
  fits.stageStyling = true;
  AutoscrollTransportPill pill(fits);
  // The tooltip explains why the control is off and drops the shortcut, and a click must not reach
  // the action.
  for (QAbstractButton* button : {pill.toggleButton(), pill.slowerButton(), pill.fasterButton()}) {
    EXPECT_EQ(tooltipOf(button), u"Whole song fits on screen"_qs);
    EXPECT_EQ(keyOf(button), QString());
    button->click();
  }
  EXPECT_TRUE(ran.isEmpty());
  EXPECT_DOUBLE_EQ(pill.paintOpacity(), 0.38);
  writeTestImage(pill.grab().toImage(), u"screens/reading", u"pill_dimmed_stage");
}

// Uses a real route and the real menu, since the pill's visibility depends on both. It is shown,
// hidden by the menu, shown again, hidden by a second route, and finally shown once more.
TEST_F(AutoscrollPill, TheFloatingPillHidesUnderTheMenuAndUnderAnotherRoute) {
  auto* page = new QWidget;
  auto* slot = new AutoscrollPillSlot(recording(), page);
  (new QVBoxLayout(page))->addWidget(slot, 0, Qt::AlignRight | Qt::AlignBottom);
  root.navigator->push(page);
  drainEvents();
  ASSERT_NE(slot->pill(), nullptr);
  EXPECT_TRUE(slot->pillShown());
  // The pill is a child of the window, not of its slot, so it does not move with the slot by
  // itself. The next check therefore compares both origins in window coordinates.
  EXPECT_EQ(slot->pill()->parentWidget(), root.window.get());
  EXPECT_EQ(slot->pill()->mapTo(root.window.get(), QPoint()), slot->mapTo(root.window.get(), QPoint()));

  // Binds the menu to the page with an empty item list, which is enough to open it.
  GlobalMenuController::instance().bind(
      page, std::nullopt, [] { return std::vector<GlobalMenuItem>(); }, [] { return true; });
  GlobalMenuController::instance().open();
  drainEvents();
  ASSERT_TRUE(GlobalMenuController::instance().isOpen());
  EXPECT_FALSE(slot->pillShown());
  // Closed before it is unbound, so the menu does not stay open without the page it belongs to.
  GlobalMenuController::instance().close();
  GlobalMenuController::instance().unbind(page);
  drainEvents();
  EXPECT_TRUE(slot->pillShown());

  root.navigator->push(new QWidget);
  drainEvents();
  EXPECT_FALSE(slot->pillShown());
  root.navigator->pop();
  // The pill may need more than one round of events to return after the pop. The check after the
  // wait reports a failure if it never does.
  pumpUntil([&] { return slot->pillShown(); });
  EXPECT_TRUE(slot->pillShown());
}

}  // namespace
}  // namespace qv::test
