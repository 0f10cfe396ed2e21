// The three standard openers of the settings dialog: what each describes,
// and that each opens the dialog and runs its callback once it has closed.
#include "menu/settings_commands.h"

#include "menu_test_support.h"
#include "ui/settings_dialog/settings_dialog.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Fixture for tests that open the settings dialog through the real window; openDialog() gives each
// test the dialog once it is on screen.
class SettingsCommands : public MenuWindow {
 protected:
  SettingsDialog* openDialog() {
    // The dialog does not have to be there as soon as the opener returns, so this pumps events for
    // up to five seconds. topDialog() is null while nothing is open, hence the test before
    // findChild.
    pumpUntil([this] { return topDialog() && topDialog()->findChild<SettingsDialog*>(); }, std::chrono::seconds(5));
    drainEvents();
    return topDialog()->findChild<SettingsDialog*>();
  }
};

TEST_F(SettingsCommands, TheCommandIsAppSettingsOnF9InTheAppSectionAndOpensAppearance) {
  const Command command = standardSettingsCommand(home, nullptr);
  EXPECT_EQ(command.id, u"app.settings"_s);
  EXPECT_EQ(command.label, u"Settings"_s);
  EXPECT_EQ(command.icon, ViewIcon::settingsOutlined);
  // An ASSERT, because the next line indexes element 0.
  ASSERT_EQ(command.activators.size(), 1u);
  EXPECT_EQ(command.activators[0], (KeyActivator{.key = Qt::Key_F9}));
  EXPECT_EQ(command.keysLabel, u"F9"_s);
  EXPECT_TRUE(command.showInMenu);
  EXPECT_EQ(command.menuLabel, u"Settings"_s);
  EXPECT_EQ(command.section, MenuSection::app);
  // Runs the action directly, so the F9 binding is checked above as data and not by a key press.
  command.action(home);
  SettingsDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->shownTab(), 0);
  key(kEsc);
  pumpUntil([this] { return topDialog() == nullptr; });
}

TEST_F(SettingsCommands, TheEntryAndTheMenuItemRunTheirCallbackOnlyAfterTheClose) {
  int closedEntry = 0;
  int closedItem = 0;
  const ShortcutEntry entry = standardSettingsShortcutEntry(home, nullptr, [&closedEntry] { ++closedEntry; });
  EXPECT_EQ(entry.keysLabel, u"F9"_s);
  EXPECT_EQ(entry.description, u"Settings"_s);
  EXPECT_EQ(entry.helpSection, u"Song"_s);
  EXPECT_EQ(entry.intent, CallbackIntent);
  EXPECT_FALSE(entry.gesture);
  EXPECT_FALSE(entry.hidden);
  ASSERT_EQ(entry.activators.size(), 1u);
  EXPECT_EQ(entry.activators[0], (KeyActivator{.key = Qt::Key_F9}));

  const GlobalMenuItem item = standardSettingsMenuItem(home, nullptr, [&closedItem] { ++closedItem; });
  EXPECT_EQ(item.label, u"Settings"_s);
  EXPECT_EQ(item.icon, ViewIcon::settingsOutlined);
  EXPECT_EQ(item.keysLabel, u"F9"_s);
  EXPECT_EQ(item.section, MenuSection::app);
  EXPECT_FALSE(item.compact);
  EXPECT_FALSE(item.destructive);

  // Both pairs must have one type for the braced list to be deduced, so the entry's and the item's
  // callbacks share a type. The pointers let each turn watch its own counter.
  for (const auto& [run, count] : {std::pair{entry.callback, &closedEntry}, std::pair{item.onSelected, &closedItem}}) {
    run();
    ASSERT_NE(openDialog(), nullptr);
    // Still zero while the dialog is up: the callback belongs to the close, not to the opening.
    EXPECT_EQ(*count, 0);
    key(kEsc);
    pumpUntil([count] { return *count == 1; });
  }
}

}  // namespace
