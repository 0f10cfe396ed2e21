/*
 * Checks the menu entries a library screen offers: the art size row with its stepper, and the two
 * selection commands. Both are built once from closures, and the tests then change the captured
 * width, item count or selection and ask the same objects again. This shows that labels and
 * enabled states are worked out at the time of asking.
 */
#include "screens/browser/library_menu_items.h"

#include "fakes/in_memory_preferences_store.h"
#include "keyboard/list_multi_selection.h"
#include "settings/shared_preferences.h"
#include "ui/library/library_art_size.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(LibraryMenuItems, TheArtSizeRowStepsAndStopsAtItsEnds) {
  // A fresh store comes before the controller, so no size saved by another test can shift the
  // starting label.
  setSharedPreferencesStore(std::make_shared<test::InMemoryPreferencesStore>());
  LibraryArtSizeController controller(processPreferences());
  qreal width = 1000;
  const GlobalMenuItem row = libraryArtSizeMenuItem(
      &controller, [&] { return width; }, MenuSection::view);
  EXPECT_EQ(row.label, u"Art size"_qs);
  EXPECT_EQ(row.key, u"library-art-size-menu-row"_qs);
  EXPECT_TRUE(row.activators.empty());
  ASSERT_TRUE(row.stepper);
  const MenuStepperConfig& stepper = *row.stepper;
  EXPECT_EQ(stepper.valueLabel(), u"7"_qs);
  EXPECT_EQ(stepper.valueSamples.size(), 10);
  EXPECT_EQ(stepper.decrementTooltip, u"Smaller art"_qs);
  EXPECT_EQ(stepper.incrementTooltip, u"Bigger art"_qs);
  EXPECT_EQ(stepper.decrementKeysLabel, u"-"_qs);
  EXPECT_EQ(stepper.incrementKeysLabel, u"+"_qs);
  // One press goes from 7 to 9 and passes over 8.
  stepper.onIncrement();
  EXPECT_EQ(stepper.valueLabel(), u"9"_qs);
  // 300 px gives as many columns as 260 px at 1,000: nothing changes.
  stepper.onIncrement();
  EXPECT_EQ(stepper.valueLabel(), u"9"_qs);
  // The row reads the width through its closure, so the press that did nothing at 1000 now reaches
  // the last step, 10.
  width = 4000;
  stepper.onIncrement();
  EXPECT_EQ(stepper.valueLabel(), u"10"_qs);
  EXPECT_FALSE(stepper.canIncrement());
  EXPECT_TRUE(stepper.canDecrement());
  LibraryArtSizeController compact(processPreferences(), 0, true);
  const GlobalMenuItem bottom = libraryArtSizeMenuItem(
      &compact, [&] { return width; }, std::nullopt);
  EXPECT_EQ(bottom.stepper->valueLabel(), u"Compact"_qs);
  EXPECT_FALSE(bottom.stepper->canDecrement());
}

TEST(LibraryMenuItems, SelectionCommandsFollowTheListAndTheSelection) {
  ListMultiSelection selection;
  int items = 0;
  int selectedAll = 0;
  const std::vector<Command> commands =
      multiSelectionCommands([&] { return items; }, [&] { ++selectedAll; }, MenuSection::annotate, &selection);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].id, u"selection.selectAll"_qs);
  EXPECT_EQ(commands[0].label, u"Select all"_qs);
  EXPECT_EQ(commands[0].keysLabel, u"Ctrl+A"_qs);
  EXPECT_EQ(commands[1].id, u"selection.clear"_qs);
  EXPECT_EQ(commands[1].label, u"Clear selection"_qs);
  EXPECT_EQ(commands[1].keysLabel, u"Esc"_qs);
  // The key labels are display text; the commands themselves carry no activators.
  for (const Command& command : commands) {
    EXPECT_TRUE(command.showInMenu);
    EXPECT_TRUE(command.activators.empty());
  }
  EXPECT_FALSE(commands[0].isEnabled());
  // The commands are not rebuilt here, so the change from disabled to enabled comes from calling
  // the count closure again.
  items = 3;
  EXPECT_TRUE(commands[0].isEnabled());
  commands[0].maybeInvoke(nullptr);
  EXPECT_EQ(selectedAll, 1);
  EXPECT_FALSE(commands[1].isEnabled());
  selection.toggle(ListItemId(u"a"_qs));
  EXPECT_TRUE(commands[1].isEnabled());
  commands[1].maybeInvoke(nullptr);
  EXPECT_TRUE(selection.isEmpty());
}

}  // namespace
}  // namespace qv
