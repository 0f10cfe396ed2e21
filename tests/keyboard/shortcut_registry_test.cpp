// The universal rows, the binding maps built from rows, and registration.
#include "keyboard/shortcut_registry.h"
#include "keyboard/key_texts.h"
#include "keyboard/keyboard_test_support.h"

#include <gtest/gtest.h>
#include <QObject>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

constexpr Intent ScreenConfirmIntent{"ScreenConfirmIntent"};
constexpr Intent OtherIntent{"OtherIntent"};

class Registry : public ::testing::Test {
 protected:
  // The label is derived from the activator, so a row on Qt::Key_B is labelled "B", which the
  // ownership case uses to tell whose row is left.
  static ShortcutEntry rowOn(KeyActivator activator, std::optional<Intent> intent) {
    ShortcutEntry e;
    e.activators = {activator};
    e.keysLabel = comboId(activator);
    e.intent = intent;
    return e;
  }

  // The owners serve only as identities: registerScreen() is given one, and unregisterScreen() has
  // to be given the same one to take effect.
  QObject ownerA;
  QObject ownerB;
};

// The length is passed along, so the conversion does not depend on a terminating null in the name.
QString nameOf(Intent i) { return QString::fromLatin1(i.name.data(), static_cast<qsizetype>(i.name.size())); }

// Gives one string per binding in map order, such as "ctrl+Enter -> ConfirmIntent", so a single
// list comparison checks the combos, their intents and their order together.
QStringList describe(const ShortcutMap& map) {
  QStringList out;
  for (const auto& b : map.bindings()) out << comboId(b.activator) + u" -> "_s + nameOf(b.intent);
  return out;
}

}  // namespace

TEST(UniversalRows, AreTheSixteenRowsInOrder) {
  struct Row {
    QString description;
    QString keys;
    std::optional<Intent> intent;
    std::optional<QString> section;
  };
  const QString playback = u"Playback"_s;
  // An empty third field marks a row that is only shown in the help and raises no intent; an empty
  // fourth one means the row names no help section.
  const Row expected[] = {
      {u"Move selection in lists; scroll charts"_s, u"Arrows, Home / End, PgUp / PgDn"_s, {}, {}},
      {u"Default action of the focused element"_s, u"Enter"_s, {}, {}},
      {u"OK / save and close"_s, u"Ctrl+Enter"_s, ConfirmIntent, {}},
      {u"Cancel / go back"_s, u"Esc"_s, CancelIntent, {}},
      {u"Undo the last delete, while its toast is showing"_s, u"Ctrl+Z"_s, UndoDeleteIntent, {}},
      {u"Focus search"_s, u"Ctrl+F or /"_s, FocusSearchIntent, {}},
      {u"Switch between Songs and Setlists"_s, u"Ctrl+Tab"_s, {}, {}},
      {u"Open the menu"_s, u"F2 or `"_s, ShowMenuIntent, {}},
      {u"Keyboard help for the current screen"_s, u"F1"_s, ShowShortcutHelpIntent, {}},
      {u"Play/pause the loaded track, from any screen"_s, u"Ctrl+Space"_s, {}, playback},
      {u"Stop the loaded track and close the player"_s, u"Ctrl+Shift+Space"_s, {}, playback},
      {u"Seek the reference track back / forward 5s"_s, u"Ctrl+Left / Ctrl+Right"_s, {}, playback},
      {u"Restart the reference track from the beginning"_s, u"Ctrl+Shift+Left"_s, {}, playback},
      {u"Cycle the docked video size (small/medium/large), while a YouTube video is docked"_s, u"V"_s, {}, playback},
      {u"Show/hide the docked video, while a YouTube video is docked"_s, u"Shift+V"_s, {}, playback},
      {u"Watch the docked video on YouTube itself (full player), pausing the dock"_s, u"W"_s, {}, playback},
  };
  const auto rows = AppShortcutRegistry::universal();
  // Stops the case on a different count, since the loop below indexes expected by the position in
  // rows.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    // Counts from one, so a failure names the row by its place in the table.
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(rows[i].description, expected[i].description);
    EXPECT_EQ(rows[i].keysLabel, expected[i].keys);
    EXPECT_EQ(rows[i].intent, expected[i].intent);
    EXPECT_EQ(rows[i].helpSection, expected[i].section);
    EXPECT_FALSE(rows[i].hidden);
    EXPECT_FALSE(rows[i].gesture);
    EXPECT_FALSE(rows[i].enabledWhen);
    // A row has activators exactly when it has an intent. A row such as Ctrl+Tab carries its keys
    // as label text only.
    EXPECT_EQ(rows[i].intent.has_value(), !rows[i].activators.empty());
    for (const auto& a : rows[i].activators) EXPECT_TRUE(a.includeRepeats);
    // Index 5 is "Focus search", the one row that excludes screens.
    EXPECT_EQ(rows[i].excludedScreens.isEmpty(), i != 5);
  }
  // The exclusion does not take the binding out of a screen's map: the Edit Song case further down
  // still finds every universal binding after the first unchanged, Ctrl+F among them.
  EXPECT_EQ(rows[5].excludedScreens, (QStringList{u"Edit Song"_s, u"Chart View"_s}));
}

TEST(UniversalRows, HelpIsRaisedByF1QuestionMarkAndCtrlSlash) {
  const auto map = AppShortcutRegistry::universalShortcutMap();
  // The question mark arrives as Key_Question with Shift and the text "?", while the map lists
  // that binding as shift+/. The lookup has to bring the two together.
  for (const Key& k :
       {Key{Qt::Key_F1}, Key{Qt::Key_Question, Qt::ShiftModifier, u"?"_s}, Key{Qt::Key_Slash, Qt::ControlModifier}}) {
    EXPECT_EQ(map.intentFor(*keyEvent(k)), ShowShortcutHelpIntent) << k.key;
  }
}

TEST(UniversalShortcutMap, HoldsExactlyTheTenBindingsInOrder) {
  // Ten bindings come from the six rows with an intent: one each for confirm, cancel and undo, two
  // each for search and menu, three for help. Rows without an intent add none.
  EXPECT_EQ(describe(AppShortcutRegistry::universalShortcutMap()),
            (QStringList{u"ctrl+Enter -> ConfirmIntent"_s, u"Esc -> CancelIntent"_s, u"ctrl+Z -> UndoDeleteIntent"_s,
                         u"ctrl+F -> FocusSearchIntent"_s, u"/ -> FocusSearchIntent"_s, u"F2 -> ShowMenuIntent"_s,
                         u"` -> ShowMenuIntent"_s, u"F1 -> ShowShortcutHelpIntent"_s,
                         u"shift+/ -> ShowShortcutHelpIntent"_s, u"ctrl+/ -> ShowShortcutHelpIntent"_s}));
}

TEST_F(Registry, ScreenRowTakesOverTheUniversalComboInPlace) {
  // The combo is the universal Ctrl+Enter, but with includeRepeats off, so the case also shows
  // that this flag does not make it a separate key in the map.
  AppShortcutRegistry::registerScreen(
      u"Edit Song"_s, {rowOn({.key = Qt::Key_Return, .ctrl = true, .includeRepeats = false}, ScreenConfirmIntent)},
      &ownerA);
  const auto map = AppShortcutRegistry::shortcutMapFor(u"Edit Song"_s);
  const auto universal = AppShortcutRegistry::universalShortcutMap();
  // Replacing in place keeps the size at ten; an appended row would make it eleven and leave the
  // old intent at index 0.
  ASSERT_EQ(map.bindings().size(), universal.bindings().size());
  EXPECT_EQ(map.bindings()[0].intent, ScreenConfirmIntent);
  // The first, repeating activator stays the key, so a repeat raises it too.
  EXPECT_TRUE(map.bindings()[0].activator.includeRepeats);
  EXPECT_EQ(map.intentFor(*keyEvent({Qt::Key_Return, Qt::ControlModifier, {}, true})), ScreenConfirmIntent);
  for (size_t i = 1; i < map.bindings().size(); ++i) EXPECT_EQ(map.bindings()[i], universal.bindings()[i]);
}

TEST_F(Registry, LaterScreenRowWinsAndRowsWithoutIntentNeverBind) {
  const KeyActivator k{.key = Qt::Key_K, .ctrl = true};
  // Two rows share Ctrl+K and collapse into one binding, and the J row has an activator but no
  // intent. The map therefore grows from ten to eleven, not to thirteen.
  AppShortcutRegistry::registerScreen(
      u"Songs"_s, {rowOn(k, OtherIntent), rowOn(k, ScreenConfirmIntent), rowOn({.key = Qt::Key_J}, std::nullopt)},
      &ownerA);
  const auto map = AppShortcutRegistry::shortcutMapFor(u"Songs"_s);
  EXPECT_EQ(map.bindings().size(), AppShortcutRegistry::universalShortcutMap().bindings().size() + 1);
  EXPECT_EQ(map.intentFor(*keyEvent({Qt::Key_K, Qt::ControlModifier})), ScreenConfirmIntent);
  EXPECT_EQ(map.intentFor(*keyEvent({Qt::Key_J})), std::nullopt);
}

TEST_F(Registry, OnlyTheOwnerUnregisters) {
  const auto chart = u"Chart View"_s;
  AppShortcutRegistry::registerScreen(chart, {rowOn({.key = Qt::Key_A}, OtherIntent)}, &ownerA);
  AppShortcutRegistry::registerScreen(chart, {rowOn({.key = Qt::Key_B}, OtherIntent)}, &ownerB);
  // ownerA leaves only after ownerB has registered for the same screen, as when a new view appears
  // before the old one is gone. Its late call must not remove ownerB's row.
  AppShortcutRegistry::unregisterScreen(chart, &ownerA);
  ASSERT_EQ(AppShortcutRegistry::forScreen(chart).size(), 1u);
  EXPECT_EQ(AppShortcutRegistry::forScreen(chart)[0].keysLabel, u"B"_s);
  AppShortcutRegistry::unregisterScreen(chart, &ownerB);
  EXPECT_TRUE(AppShortcutRegistry::forScreen(chart).empty());
}

TEST_F(Registry, UnknownScreenHasNoRowsAndTheUniversalMap) {
  EXPECT_TRUE(AppShortcutRegistry::forScreen(u"Nowhere"_s).empty());
  EXPECT_EQ(AppShortcutRegistry::shortcutMapFor(u"Nowhere"_s), AppShortcutRegistry::universalShortcutMap());
}

TEST(MultiSelectRows, AreFourHelpRowsCarryingThePredicate) {
  bool enabled = false;
  // The predicate reads enabled by reference at each call, so the rows can be built once and still
  // follow later changes.
  const auto rows = multiSelectShortcutEntries([&] { return enabled; });
  const std::pair<QString, QString> expected[] = {
      {u"Shift+Arrows, Shift+Home / End"_s, u"Select a range (like File Explorer)"_s},
      {u"Ctrl+A"_s, u"Select all (every row the filter shows)"_s},
      {u"Ctrl+Click"_s, u"Toggle row"_s},
      {u"Shift+Click"_s, u"Select range from the highlight"_s},
  };
  ASSERT_EQ(rows.size(), 4u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].keysLabel, expected[i].first);
    EXPECT_EQ(rows[i].description, expected[i].second);
    EXPECT_EQ(rows[i].helpSection, u"Select"_s);
    // Neither an activator nor an intent: these rows describe keys and clicks for the help and add
    // nothing to a binding map.
    EXPECT_TRUE(rows[i].activators.empty());
    EXPECT_FALSE(rows[i].intent);
    ASSERT_TRUE(rows[i].enabledWhen);
    EXPECT_FALSE(rows[i].enabledWhen());
  }
  // Flipped after the rows were built: a row that had stored the predicate's first result would
  // still say false.
  enabled = true;
  EXPECT_TRUE(rows[3].enabledWhen());
}
