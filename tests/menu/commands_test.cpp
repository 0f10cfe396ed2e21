// Commands: one description feeding a screen's shortcut rows and its menu
// rows, run only while enabled, and looked up by id.
#include "menu/commands.h"

#include "core/errors.h"
#include "keyboard/action.h"
#include "keyboard/keyboard_test_support.h"
#include "ui/keyboard/shortcut_layer.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Stands for whatever an outer layer binds to the same key, so a key that slips past the inner
// layer becomes visible.
constexpr Intent OuterIntent{"OuterIntent"};

// A command that records each run with the context it was given.
struct Recorded {
  QStringList runs;
  std::vector<QWidget*> contexts;

  Command command(const QString& id, const QString& label = u"Print..."_s) {
    Command c;
    c.id = id;
    c.label = label;
    // The action captures this object, so a Recorded must outlive each command and each row built
    // from it.
    c.action = [this, id](QWidget* context) {
      runs << id;
      contexts.push_back(context);
    };
    c.activators = {{.key = Qt::Key_F5}};
    c.keysLabel = u"F5"_s;
    c.showInMenu = true;
    return c;
  }
};

}  // namespace

TEST(Commands, TheEntryAndTheItemCarryWhatTheCommandSays) {
  Recorded rec;
  QWidget context;
  // The first case leaves both optional texts unset and expects the label in both places. The
  // second sets them apart, so a mix-up of the help text and the menu label would show.
  const struct {
    const char* name;
    std::optional<QString> helpText;
    std::optional<QString> menuLabel;
    QString description;
    QString itemLabel;
  } cases[] = {
      {"no help text: the label", std::nullopt, std::nullopt, u"Print..."_s, u"Print..."_s},
      {"help text and menu label", u"Print the chart"_s, u"Print"_s, u"Print the chart"_s, u"Print"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Command command = rec.command(u"chart.print"_s);
    command.helpText = c.helpText;
    command.menuLabel = c.menuLabel;
    command.helpSection = u"Song"_s;
    command.icon = ViewIcon::keyboard;
    command.valueText = u"2"_s;
    command.section = MenuSection::share;
    ChoiceListConfig choices;
    choices.options = {ChoiceListOption{u"One"_s, {}, std::nullopt}};
    // Index 0 picks the only option, which is why the item's value label is expected to read One.
    choices.selectedIndex = [] { return 0; };
    command.choices = choices;

    const ShortcutEntry entry = command.toShortcutEntry(&context);
    EXPECT_EQ(entry.description, c.description);
    EXPECT_EQ(entry.activators, command.activators);
    EXPECT_EQ(entry.keysLabel, u"F5"_s);
    EXPECT_EQ(entry.helpSection, u"Song"_s);
    // The entry carries the general callback intent, and the command itself is reached through the
    // entry's callback.
    EXPECT_EQ(entry.intent, CallbackIntent);
    EXPECT_FALSE(entry.gesture);
    EXPECT_FALSE(entry.hidden);
    EXPECT_TRUE(entry.excludedScreens.isEmpty());

    const GlobalMenuItem item = command.toGlobalMenuItem(&context);
    EXPECT_EQ(item.label, c.itemLabel);
    EXPECT_EQ(item.icon, ViewIcon::keyboard);
    EXPECT_EQ(item.activators, command.activators);
    EXPECT_EQ(item.keysLabel, u"F5"_s);
    EXPECT_EQ(item.valueText, u"2"_s);
    ASSERT_TRUE(item.choices.has_value());
    EXPECT_EQ(item.choices->valueLabel(), u"One"_s);
    EXPECT_EQ(item.section, MenuSection::share);
    EXPECT_FALSE(item.compact);
    EXPECT_FALSE(item.destructive);
    // These item fields have no source in the command as set up here, so they must stay unset.
    EXPECT_FALSE(item.key || item.shortLabel || item.badgeCount || item.stepper || item.isOn || item.visibleWhen);

    entry.callback();
    item.onSelected();
  }
  // Two cases, each running the command once through the entry and once through the item, make
  // four runs.
  EXPECT_EQ(rec.runs.size(), 4);
  for (QWidget* given : rec.contexts) EXPECT_EQ(given, &context);
}

TEST(Commands, EnabledWhenDecidesTheMenuRowAndTheRunButNeverTheBinding) {
  const struct {
    const char* name;
    std::function<bool()> enabledWhen;
    bool enabled;
  } cases[] = {
      {"no predicate", {}, true},
      {"predicate true", [] { return true; }, true},
      {"predicate false", [] { return false; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded rec;
    Command command = rec.command(u"song.edit"_s);
    command.enabledWhen = c.enabledWhen;
    EXPECT_EQ(command.isEnabled(), c.enabled);
    // A disabled command gives no menu row at all, as opposed to a greyed one.
    EXPECT_EQ(toMenuItems({command}, nullptr).size(), c.enabled ? 1u : 0u);

    const ShortcutEntry entry = command.toShortcutEntry(nullptr);
    EXPECT_EQ(entry.intent, CallbackIntent) << "bound even while disabled";
    // An entry without a predicate counts as enabled, so both forms reduce to one comparison.
    EXPECT_EQ(!entry.enabledWhen || entry.enabledWhen(), c.enabled);
    entry.callback();
    command.maybeInvoke(nullptr);
    // The entry's callback and maybeInvoke each check the predicate for themselves: two runs when
    // enabled, none when disabled.
    EXPECT_EQ(rec.runs.size(), c.enabled ? 2 : 0);
  }
}

TEST(Commands, ACommandDisabledAfterItsRowsWereBuiltDoesNothing) {
  Recorded rec;
  bool enabled = true;
  Command command = rec.command(u"setlist.perform"_s);
  // Captured by reference, so the rows see the later change. This shows that the predicate is read
  // at each run and not frozen when the rows are built.
  command.enabledWhen = [&enabled] { return enabled; };
  const ShortcutEntry entry = command.toShortcutEntry(nullptr);
  const std::vector<GlobalMenuItem> items = toMenuItems({command}, nullptr);
  ASSERT_EQ(items.size(), 1u);
  enabled = false;
  entry.callback();
  items[0].onSelected();
  EXPECT_TRUE(rec.runs.isEmpty());
}

// Nests two layers that both bind F5, with the focus in a field inside the inner one. A disabled
// command must swallow its key, because otherwise the same press would trigger an unrelated outer
// action.
TEST(Commands, TheKeyOfADisabledCommandIsStillTakenByItsLayer) {
  Recorded rec;
  bool enabled = false;
  Command command = rec.command(u"setlist.perform"_s);
  command.enabledWhen = [&enabled] { return enabled; };

  QWidget window;
  new QVBoxLayout(&window);
  auto* outer = new ShortcutLayer;
  auto* screen = new ShortcutLayer;
  auto* field = new QLineEdit;
  window.layout()->addWidget(outer);
  outer->setChild(screen);
  screen->setChild(field);
  ShortcutMap outerMap;
  outerMap.bind({.key = Qt::Key_F5}, OuterIntent);
  outer->setBindings(outerMap);
  IntentRecorder outerActions;
  outerActions.attach(outer, {OuterIntent});
  // Without an action for the callback intent on this scope, the binding would have nothing to
  // carry out the entry's callback.
  ActionScope::on(screen).setAction(CallbackIntent, std::make_shared<CallbackIntentAction>());
  const ShortcutEntry entry = command.toShortcutEntry(screen);
  ShortcutMap screenMap;
  // The callback travels with the binding as the argument of the intent, so one shared action can
  // serve any number of commands.
  for (const KeyActivator& a : entry.activators) screenMap.bind(a, *entry.intent, entry.callback);
  screen->setBindings(screenMap);
  window.show();
  field->setFocus();

  // The press is reported as handled although the command did not run, and the outer recorder
  // stays empty.
  EXPECT_TRUE(press(field, {Qt::Key_F5}));
  EXPECT_TRUE(rec.runs.isEmpty());
  EXPECT_TRUE(outerActions.raised.isEmpty());
  // The bindings are not rebuilt. The same entry now runs, which shows that the earlier silence
  // came from the predicate and not from a broken setup.
  enabled = true;
  EXPECT_TRUE(press(field, {Qt::Key_F5}));
  EXPECT_EQ(rec.runs, QStringList{u"setlist.perform"_s});
  EXPECT_EQ(rec.contexts.back(), screen);
}

TEST(Commands, RowsBuiltForAContextThatIsGoneRunWithoutIt) {
  Recorded rec;
  auto context = std::make_unique<QWidget>();
  const Command command = rec.command(u"chart.print"_s);
  const ShortcutEntry entry = command.toShortcutEntry(context.get());
  const GlobalMenuItem item = command.toGlobalMenuItem(context.get());
  // Both rows were built while the widget lived. They must notice its destruction and pass null,
  // since a plain stored pointer would dangle.
  context.reset();
  entry.callback();
  item.onSelected();
  // Two nulls mean that both actions still ran, so an action has to be ready for a null context.
  EXPECT_EQ(rec.contexts, (std::vector<QWidget*>{nullptr, nullptr}));
}

TEST(Commands, ToMenuItemsKeepsTheListOrderAndLeavesOutKeyOnlyCommands) {
  Recorded rec;
  Command keyOnly = rec.command(u"song.contextMenu"_s, u"Context menu"_s);
  // The key-only command stands between two visible ones, so the expected labels check the filter
  // and the order together.
  keyOnly.showInMenu = false;
  const std::vector<Command> commands = {rec.command(u"song.new"_s, u"New song"_s), keyOnly,
                                         rec.command(u"song.import"_s, u"Import..."_s),
                                         rec.command(u"app.settings"_s, u"Settings"_s)};
  QStringList labels;
  for (const GlobalMenuItem& item : toMenuItems(commands, nullptr)) labels << item.label;
  EXPECT_EQ(labels, (QStringList{u"New song"_s, u"Import..."_s, u"Settings"_s}));
  EXPECT_TRUE(toMenuItems({keyOnly}, nullptr).empty());
  EXPECT_TRUE(toMenuItems({}, nullptr).empty());
}

TEST(ShortcutEntryLookupTest, GivesTheLaterOfTwoEqualIdsWithItsContext) {
  Recorded rec;
  QWidget context;
  const ShortcutEntryLookup lookup(
      {rec.command(u"song.new"_s, u"First"_s), rec.command(u"song.import"_s), rec.command(u"song.new"_s, u"Second"_s)},
      &context);
  const ShortcutEntry entry = lookup(u"song.new"_s);
  EXPECT_EQ(entry.description, u"Second"_s);
  entry.callback();
  EXPECT_EQ(rec.contexts, std::vector<QWidget*>{&context});
}

TEST(ShortcutEntryLookupTest, AnUnknownIdIsAStateErrorNamingIt) {
  Recorded rec;
  const ShortcutEntryLookup lookup({rec.command(u"song.new"_s)}, nullptr);
  try {
    lookup(u"song.nope"_s);
    // Reached only if the lookup returned normally. Without it the test would pass when nothing is
    // thrown.
    ADD_FAILURE() << "an unknown id gave an entry";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), u"missing command: song.nope"_s);
  }
}

// Neither the entry nor the item catches what the action throws. Swallowing it there would hide
// the failure from the caller that is meant to log it.
TEST(Commands, AFailingActionReachesWhoeverRanIt) {
  Command command;
  command.id = u"chart.print"_s;
  command.label = u"Print..."_s;
  command.action = [](QWidget*) { throw StateError(u"printer gone"_s); };
  const GlobalMenuItem item = command.toGlobalMenuItem(nullptr);
  EXPECT_THROW(item.onSelected(), StateError) << "the menu's own catch logs it";
  EXPECT_THROW(command.toShortcutEntry(nullptr).callback(), StateError) << "the layer's catch logs it";
}
