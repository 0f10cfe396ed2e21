// Keys bound to CallbackIntent: the binding map carries the callback with
// the intent, the registry hands a row's callback to its binding, and the
// layer's CallbackIntentAction takes the key even when the callback then
// does nothing.
#include "keyboard/action.h"
#include "keyboard/keyboard_test_support.h"
#include "keyboard/shortcut_map.h"
#include "keyboard/shortcut_registry.h"
#include "ui/keyboard/shortcut_layer.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

const KeyActivator kF5{.key = Qt::Key_F5};
constexpr Intent OuterIntent{"OuterIntent"};

// Runs the callback that `map` binds to `key`; false when none is bound.
bool runBoundCallback(const ShortcutMap& map, const Key& key) {
  const ShortcutMap::Binding* bound = map.bindingFor(*keyEvent(key));
  if (!bound || !bound->callback) return false;
  bound->callback();
  return true;
}

}  // namespace

TEST(CallbackBindings, BindingAComboAgainReplacesIntentAndCallbackTogether) {
  QStringList ran;
  ShortcutMap map;
  map.bind(kF5, CallbackIntent, [&ran] { ran << u"first"_s; });
  map.bind(kF5, CallbackIntent, [&ran] { ran << u"second"_s; });
  ASSERT_EQ(map.bindings().size(), 1u);
  EXPECT_TRUE(runBoundCallback(map, {Qt::Key_F5}));
  EXPECT_EQ(ran, QStringList{u"second"_s});

  map.bind(kF5, ConfirmIntent);
  EXPECT_EQ(map.intentFor(*keyEvent({Qt::Key_F5})), ConfirmIntent);
  EXPECT_FALSE(runBoundCallback(map, {Qt::Key_F5})) << "a plain intent drops the old callback";
}

TEST(CallbackBindings, MapsCompareOnlyWhetherACallbackIsThere) {
  ShortcutMap a;
  ShortcutMap b;
  ShortcutMap bare;
  a.bind(kF5, CallbackIntent, [] {});
  b.bind(kF5, CallbackIntent, [] {});
  bare.bind(kF5, CallbackIntent);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == bare);
}

TEST(CallbackBindings, TheRegistryBindsEachActivatorOfARowWithItsCallback) {
  QObject owner;
  int runs = 0;
  ShortcutEntry row;
  row.activators = {kF5, {.key = Qt::Key_P, .ctrl = true}};
  row.keysLabel = u"F5"_s;
  row.description = u"Play"_s;
  row.intent = CallbackIntent;
  row.callback = [&runs] { ++runs; };
  AppShortcutRegistry::registerScreen(u"Setlist Detail"_s, {row}, &owner);
  const ShortcutMap map = AppShortcutRegistry::shortcutMapFor(u"Setlist Detail"_s);
  EXPECT_TRUE(runBoundCallback(map, {Qt::Key_F5}));
  EXPECT_TRUE(runBoundCallback(map, {Qt::Key_P, Qt::ControlModifier}));
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(runBoundCallback(AppShortcutRegistry::universalShortcutMap(), {Qt::Key_F5}));
}

// window > outer layer (F5 and F6 raise OuterIntent, recorded) > screen
// layer (F5 and F6 on CallbackIntent, with CallbackIntentAction) > field.
class CallbackLayer : public ::testing::Test {
 protected:
  CallbackLayer() {
    new QVBoxLayout(&window);
    window.layout()->addWidget(outer);
    ShortcutMap outerMap;
    outerMap.bind(kF5, OuterIntent);
    outerMap.bind({.key = Qt::Key_F6}, OuterIntent);
    outer->setBindings(outerMap);
    outer->setChild(screen);
    screen->setChild(field);
    outerActions.attach(outer, {OuterIntent});
    ActionScope::on(screen).setAction(CallbackIntent, std::make_shared<CallbackIntentAction>());
    window.show();
    field->setFocus();
  }

  QWidget window;
  ShortcutLayer* outer = new ShortcutLayer;
  ShortcutLayer* screen = new ShortcutLayer;
  QLineEdit* field = new QLineEdit;
  IntentRecorder outerActions;
};

TEST_F(CallbackLayer, ACallbackThatDoesNothingStillTakesTheKey) {
  bool enabled = false;
  int runs = 0;
  ShortcutMap map;
  // What a disabled command's binding runs: a callback that checks first.
  map.bind(kF5, CallbackIntent, [&] {
    if (enabled) ++runs;
  });
  map.bind({.key = Qt::Key_F6}, CallbackIntent);
  screen->setBindings(map);

  EXPECT_TRUE(press(field, {Qt::Key_F5}));
  EXPECT_TRUE(press(field, {Qt::Key_F6})) << "a callback binding without a callback is taken too";
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(outerActions.raised.isEmpty()) << "nothing passes on to the layer above";

  enabled = true;
  EXPECT_TRUE(press(field, {Qt::Key_F5}));
  EXPECT_EQ(runs, 1);
}
