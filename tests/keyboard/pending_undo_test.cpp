// Undo of the last delete, raised by Ctrl+Z through the layers.
#include "keyboard/pending_undo.h"
#include "keyboard/keyboard_test_support.h"
#include "keyboard/shortcut_registry.h"
#include "ui/keyboard/shortcut_layer.h"

#include <gtest/gtest.h>
#include <QVBoxLayout>
#include <stdexcept>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Bound to the same Ctrl+Z as the undo but one layer further out, so a recorded OuterIntent shows
// that the app layer let the key through.
constexpr Intent OuterIntent{"OuterIntent"};
const Key kCtrlZ{Qt::Key_Z, Qt::ControlModifier};

class FakeMessageHost final : public MessageHost {
 public:
  void hideCurrentBar() override { ++hidden; }
  int hidden = 0;
};

// window > outer layer (Ctrl+Z recorded) > app layer (UndoDeleteAction) > focus.
class Undo : public ::testing::Test {
 protected:
  Undo() {
    auto* outer = new ShortcutLayer;
    ShortcutMap outerMap;
    outerMap.bind({.key = Qt::Key_Z, .ctrl = true}, OuterIntent);
    outer->setBindings(outerMap);
    outerActions.attach(outer, {OuterIntent});
    auto* app = new ShortcutLayer;
    app->setBindings(AppShortcutRegistry::universalShortcutMap());
    ActionScope::on(app).setAction(UndoDeleteIntent, std::make_shared<UndoDeleteAction>());
    outer->setChild(app);
    app->setChild(focus);
    focus->setFocusPolicy(Qt::StrongFocus);
    (new QVBoxLayout(&window))->addWidget(outer);
    window.show();
    focus->setFocus();
  }

  // Holds the counter by reference, while the armed callback sits in a PendingUndo instance that
  // outlives the case. Each case therefore fires or disarms what it armed before its local counter
  // goes away.
  std::function<void()> counting(int& runs) {
    return [&runs] { ++runs; };
  }

  QWidget window;
  QWidget* focus = new QWidget;
  IntentRecorder outerActions;
  FakeMessageHost host;
  PendingUndo& undo = PendingUndo::instance();
};

}  // namespace

TEST_F(Undo, CtrlZAfterTheToastClosedPassesOn) {
  int runs = 0;
  undo.disarm(undo.arm(counting(runs), &host));
  press(focus, kCtrlZ);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(outerActions.raised, QStringList{u"OuterIntent"_s});
}

TEST_F(Undo, ASecondDeleteReplacesTheFirstAndTheFirstToastCannotDisarmIt) {
  int first = 0, second = 0;
  const auto firstToken = undo.arm(counting(first), &host);
  undo.arm(counting(second), &host);
  // The second arm() has made firstToken stale; a disarm with it must leave the second arming
  // alone.
  undo.disarm(firstToken);
  press(focus, kCtrlZ);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(Undo, CtrlZWhileTheToastShowsRunsOnceAndHidesIt) {
  int runs = 0;
  undo.arm(counting(runs), &host);
  press(focus, kCtrlZ);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(host.hidden, 1);
  EXPECT_TRUE(outerActions.raised.isEmpty());
  // Nothing is armed any more, so this press passes on to the outer layer and runs stays 1.
  press(focus, kCtrlZ);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(outerActions.raised, QStringList{u"OuterIntent"_s});
}

TEST_F(Undo, TheToastsUndoThenCtrlZRunsOnce) {
  int runs = 0;
  undo.arm(counting(runs), &host);
  undo.fire();
  press(focus, kCtrlZ);
  EXPECT_EQ(runs, 1);
}

TEST_F(Undo, AnUndoThatArmsAgainKeepsTheNewArming) {
  int second = 0;
  // The outer callback arms a new undo while fire() is still running it. Clearing the arming after
  // the callback instead of before would wipe the new one, and the second fire() would leave
  // second at 0.
  undo.arm([&] { undo.arm(counting(second), &host); }, &host);
  undo.fire();
  EXPECT_TRUE(undo.isArmed());
  undo.fire();
  EXPECT_EQ(second, 1);
}

TEST_F(Undo, AThrowingUndoRunsOnceAndStillHidesTheBar) {
  int runs = 0;
  undo.arm(
      [&] {
        ++runs;
        throw std::runtime_error("restore failed");
      },
      &host);
  ::testing::internal::CaptureStderr();
  // The key counts as handled although the callback throws; the exception ends in the log, with
  // the intent's name and the message.
  EXPECT_TRUE(press(focus, kCtrlZ));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("UndoDeleteIntent"), std::string::npos) << log;
  EXPECT_NE(log.find("restore failed"), std::string::npos) << log;
  EXPECT_EQ(host.hidden, 1);
  EXPECT_FALSE(undo.isArmed());
  press(focus, kCtrlZ);
  EXPECT_EQ(runs, 1);
}

TEST_F(Undo, AHostGoneMeanwhileIsNotAsked) {
  int runs = 0;
  {
    FakeMessageHost shortLived;
    // The arming outlives its host: fire() must still run the undo, but must not call
    // hideCurrentBar() on the destroyed object.
    undo.arm(counting(runs), &shortLived);
  }
  undo.fire();
  EXPECT_EQ(runs, 1);
}
