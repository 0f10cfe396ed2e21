// The hints switch, its scope and the builders that follow it.
#include "keyboard/keyboard_hints.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QWidget>

using namespace qv;

namespace {

class Hints : public ::testing::Test {
 protected:
};

}  // namespace

TEST_F(Hints, SwitchStartsOffAndNotifiesOnlyOnChange) {
  EXPECT_FALSE(shortcutHintsOff().value());
  EXPECT_TRUE(showKeyboardHints());
  // The spy is attached while the value is false, so setting false again must stay silent, and of
  // two settings to true only the first may signal.
  QSignalSpy spy(&shortcutHintsOff(), &ShortcutHintsSwitch::changed);
  shortcutHintsOff().setValue(false);
  EXPECT_EQ(spy.count(), 0);
  shortcutHintsOff().setValue(true);
  shortcutHintsOff().setValue(true);
  ASSERT_EQ(spy.count(), 1);
  // The signal carries the new value.
  EXPECT_EQ(spy.at(0).at(0).toBool(), true);
  EXPECT_FALSE(showKeyboardHints());
}

// A builder runs once when it is created, with the current value, and then once per change. Since
// second sits inside first, the equal counts also show that rebuilding the outer one does not
// build the inner one again.
TEST_F(Hints, EachChangeRebuildsEveryBuilderOnce) {
  QWidget root;
  new KeyboardHintsScope(&root);
  auto* first = new QWidget(&root);
  auto* second = new QWidget(first);
  std::vector<bool> firstBuilds, secondBuilds;
  new KeyboardHintsBuilder(first, [&](bool off) { firstBuilds.push_back(off); });
  new KeyboardHintsBuilder(second, [&](bool off) { secondBuilds.push_back(off); });
  EXPECT_EQ(firstBuilds, std::vector<bool>{false});

  shortcutHintsOff().setValue(true);
  shortcutHintsOff().setValue(false);
  EXPECT_EQ(firstBuilds, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(secondBuilds, (std::vector<bool>{false, true, false}));

  delete second;  // a gone view is not built again
  shortcutHintsOff().setValue(true);
  // The three builds from before the deletion stay as they are, while first goes on to its fourth.
  EXPECT_EQ(secondBuilds.size(), 3u);
  EXPECT_EQ(firstBuilds.size(), 4u);
}

TEST_F(Hints, ScopePublishesTheProcessSwitchAndLookupWithoutScopeAnswersIt) {
  QWidget root;
  auto* scope = new KeyboardHintsScope(&root);
  // Declared after root, so it is destroyed first and leaves its parent before root deletes its
  // children.
  QWidget inside(&root);
  QWidget outside;
  // The addresses are compared, because the scope must hand out the process-wide switch itself and
  // not a copy with the same value.
  EXPECT_EQ(&scope->notifier(), &shortcutHintsOff());
  EXPECT_EQ(&KeyboardHintsScope::of(&inside), &shortcutHintsOff());
  EXPECT_EQ(&KeyboardHintsScope::of(&outside), &shortcutHintsOff());
}
