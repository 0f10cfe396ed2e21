// Layers: keys reach the focus widget first, bubble up through the layers,
// and resolve to the nearest enabled action from the focus widget up.
#include "ui/keyboard/shortcut_layer.h"
#include "keyboard/action.h"
#include "keyboard/keyboard_test_support.h"
#include "keyboard/shortcut_registry.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QVBoxLayout>
#include <stdexcept>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Both intents hang on Ctrl+K, one in each layer, so the one that is raised tells which layer
// answered.
constexpr Intent ScreenIntent{"ScreenIntent"};
constexpr Intent AppIntent{"AppIntent"};

// window > app layer (universal rows + Ctrl+K) > screen layer (Ctrl+K) >
// content > field, with actions recorded at each level.
class Layers : public ::testing::Test {
 protected:
  // Leaves ScreenIntent without an action on purpose: tests add one when they need it.
  // CancelIntent has an action on both content and app, which lets a test tell the nearest one
  // from one further up.
  Layers() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(app);
    ShortcutMap appMap = AppShortcutRegistry::universalShortcutMap();
    appMap.bind({.key = Qt::Key_K, .ctrl = true}, AppIntent);
    app->setBindings(appMap);
    app->setChild(screen);
    ShortcutMap screenMap;
    screenMap.bind({.key = Qt::Key_K, .ctrl = true}, ScreenIntent);
    screen->setBindings(screenMap);
    screen->setChild(content);
    new QVBoxLayout(content);
    content->layout()->addWidget(field);

    appActions.attach(app, {CancelIntent, FocusSearchIntent, AppIntent});
    contentActions.attach(content, {CancelIntent});
    window.show();
    field->setFocus();
  }

  // Declared first, so it is destroyed last. The layout makes app its child, so app is deleted
  // with it.
  QWidget window;
  ShortcutLayer* app = new ShortcutLayer;
  ShortcutLayer* screen = new ShortcutLayer;
  QWidget* content = new QWidget;
  QLineEdit* field = new QLineEdit;
  IntentRecorder appActions;
  IntentRecorder contentActions;
};

}  // namespace

// The app layer does bind the slash, but the line edit accepts it as text, so the event never
// bubbles that far.
TEST_F(Layers, TheFocusWidgetSeesTheKeyFirst) {
  EXPECT_TRUE(press(field, {Qt::Key_Slash, Qt::NoModifier, u"/"_s}));
  EXPECT_EQ(field->text(), u"/"_s);
  EXPECT_TRUE(appActions.raised.isEmpty());
}

// The row for Escape sits in the app layer, since the screen layer binds only Ctrl+K. The action
// is still looked up from the focus widget upwards, so the one on content wins over the one on the
// layer that matched the key.
TEST_F(Layers, IgnoredKeysBubbleToTheNearestAction) {
  EXPECT_TRUE(press(field, {Qt::Key_Escape}));
  EXPECT_EQ(contentActions.raised, QStringList{u"CancelIntent"_s});
  EXPECT_TRUE(appActions.raised.isEmpty());
}

// A read-only line edit ignores typed characters, so the same slash that was typed above now
// bubbles up.
TEST_F(Layers, KeysAFieldDoesNotTakeReachTheAppLayer) {
  field->setReadOnly(true);
  EXPECT_TRUE(press(field, {Qt::Key_Slash, Qt::NoModifier, u"/"_s}));
  EXPECT_EQ(appActions.raised, QStringList{u"FocusSearchIntent"_s});
}

TEST_F(Layers, DisabledActionsArePassedOver) {
  // The second callback answers whether the action is enabled. With false the lookup goes on past
  // content and ends at the app's recorder.
  ActionScope::on(content).setAction(CancelIntent, std::make_shared<CallbackAction>([] {}, [] { return false; }));
  EXPECT_TRUE(press(field, {Qt::Key_Escape}));
  EXPECT_EQ(appActions.raised, QStringList{u"CancelIntent"_s});
}

// Walks Ctrl+K through three states of ScreenIntent: no action, a disabled one, an enabled one. In
// the first two the screen's row matches but can do nothing, so the key must go on to the app's
// row for the same keys. In the last the screen takes it and the app must hear nothing.
TEST_F(Layers, WithoutAnEnabledActionTheKeyGoesToTheNextLayer) {
  EXPECT_TRUE(press(field, {Qt::Key_K, Qt::ControlModifier}));
  EXPECT_EQ(appActions.raised, QStringList{u"AppIntent"_s});

  appActions.raised.clear();
  ActionScope::on(screen).setAction(ScreenIntent, std::make_shared<CallbackAction>([] {}, [] { return false; }));
  EXPECT_TRUE(press(field, {Qt::Key_K, Qt::ControlModifier}));
  EXPECT_EQ(appActions.raised, QStringList{u"AppIntent"_s});

  appActions.raised.clear();
  IntentRecorder screenActions;
  // Puts a recording action where the disabled one was on the same widget.
  screenActions.attach(screen, {ScreenIntent});
  EXPECT_TRUE(press(field, {Qt::Key_K, Qt::ControlModifier}));
  EXPECT_EQ(screenActions.raised, QStringList{u"ScreenIntent"_s});
  EXPECT_TRUE(appActions.raised.isEmpty());
}

TEST_F(Layers, UnboundKeysAndKeyUpsPass) {
  EXPECT_FALSE(press(field, {Qt::Key_F9}));
  // Released on a widget that takes no keys itself, only the layers could take it.
  EXPECT_FALSE(release(content, {Qt::Key_Escape}));
  EXPECT_FALSE(release(content, {Qt::Key_Slash, Qt::NoModifier, u"/"_s}));
  EXPECT_TRUE(appActions.raised.isEmpty());
  EXPECT_TRUE(contentActions.raised.isEmpty());
}

// The exception must not leave the event handler. The log has to name both the intent and the
// error text, and the key stops there: the app's own CancelIntent action is not tried as a second
// choice.
TEST_F(Layers, AThrowingActionIsLoggedAndTheKeyCountsAsHandled) {
  ActionScope::on(content).setAction(CancelIntent,
                                     std::make_shared<CallbackAction>([] { throw std::runtime_error("disk full"); }));
  ::testing::internal::CaptureStderr();
  const bool handled = press(field, {Qt::Key_Escape});
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(handled);
  EXPECT_NE(log.find("CancelIntent"), std::string::npos) << log;
  EXPECT_NE(log.find("disk full"), std::string::npos) << log;
  EXPECT_TRUE(appActions.raised.isEmpty());
}

// A row that runs a callback: bound from the registry with its callback, run
// where an enabled action for CallbackIntent is found, inside the catch.
class CallbackRows : public Layers {
 protected:
  // Sends the row through the registry and reads the map back, so the callback takes the path a
  // real screen uses. Registering has to come before shortcutMapFor. F9 is free for this, as no
  // layer of the base fixture binds it.
  void bindScreenRow(std::function<void()> callback) {
    ShortcutEntry row;
    row.activators = {KeyActivator{.key = Qt::Key_F9}};
    row.keysLabel = u"F9"_s;
    row.description = u"Settings"_s;
    row.intent = CallbackIntent;
    row.callback = std::move(callback);
    AppShortcutRegistry::registerScreen(u"Songs"_s, {row}, &owner);
    screen->setBindings(AppShortcutRegistry::shortcutMapFor(u"Songs"_s));
  }
  // The action has no function of its own (nullptr), so anything that runs must be the row's
  // callback. Only its enabled state matters. The flag is captured by value because the lambda
  // outlives this call.
  void enableCallbacksOn(QWidget* host, bool enabled = true) {
    ActionScope::on(host).setAction(CallbackIntent,
                                    std::make_shared<CallbackAction>(nullptr, [enabled] { return enabled; }));
  }

  QObject owner;
  int runs = 0;
};

TEST_F(CallbackRows, TheKeyRunsTheRowsCallbackWhereAnActionIsEnabled) {
  bindScreenRow([this] { ++runs; });
  enableCallbacksOn(app);
  EXPECT_TRUE(press(field, {Qt::Key_F9}));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(appActions.raised.isEmpty()) << "the callback runs in the action's place";
}

// Tries no action, then a disabled one on content, then an enabled one on screen. The last press
// also shows that the lookup passes over the disabled action nearer to the field.
TEST_F(CallbackRows, WithoutAnEnabledActionTheKeyPassesAndNothingRuns) {
  bindScreenRow([this] { ++runs; });
  EXPECT_FALSE(press(field, {Qt::Key_F9}));
  enableCallbacksOn(content, false);
  EXPECT_FALSE(press(field, {Qt::Key_F9}));
  EXPECT_EQ(runs, 0);
  enableCallbacksOn(screen);
  EXPECT_TRUE(press(field, {Qt::Key_F9}));
  EXPECT_EQ(runs, 1);
}

TEST_F(CallbackRows, AThrowingCallbackIsLoggedAndTheKeyCountsAsHandled) {
  bindScreenRow([] { throw std::runtime_error("dialog gone"); });
  enableCallbacksOn(app);
  ::testing::internal::CaptureStderr();
  const bool handled = press(field, {Qt::Key_F9});
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(handled);
  EXPECT_NE(log.find("CallbackIntent"), std::string::npos) << log;
  EXPECT_NE(log.find("dialog gone"), std::string::npos) << log;
}

// The callback replaces the very table that holds it, then writes through a captured reference.
// That works only if the layer keeps the callback alive until it returns, because destroying a
// running function would take its captures away. The second F9 is not handled, as the row is gone.
TEST_F(CallbackRows, ACallbackThatReplacesTheBindingsRunsToItsEnd) {
  bool finished = false;
  bindScreenRow([this, &finished] {
    screen->setBindings(ShortcutMap{});
    finished = true;
  });
  enableCallbacksOn(app);
  EXPECT_TRUE(press(field, {Qt::Key_F9}));
  EXPECT_TRUE(finished);
  EXPECT_FALSE(press(field, {Qt::Key_F9}));
}
