// How dialogs answer Esc, the Enter keys and Y in each confirm mode.
#include "ui/keyboard/keyboard_dialog_bindings.h"
#include "fakes/fake_timers.h"
#include "keyboard/keyboard_test_support.h"
#include "keyboard/shortcut_registry.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Raised only when a key of outerTable got past the dialog bindings to the layer around them.
constexpr Intent OuterIntent{"OuterIntent"};

// window > outer layer > dialog bindings > content (focused).
class Dialog : public ::testing::Test {
 protected:
  // Overwrites onCancel and onConfirm with recorders, so a test sets only the mode, the delay and,
  // if it likes, the timers. When no content is given, a plain focusable widget stands in that
  // uses none of the keys itself, so each press bubbles on to the bindings. The focus is set here
  // because outcomeOf sends its keys to the window's focus widget.
  KeyboardDialogBindings* build(KeyboardDialogOptions options, ShortcutMap outerMap, QWidget* content = nullptr) {
    options.onCancel = [this] { outcomes << u"cancel"_s; };
    options.onConfirm = [this] { outcomes << u"confirm"_s; };
    if (!options.timers) options.timers = &timers;
    auto* outer = new ShortcutLayer;
    outer->setBindings(std::move(outerMap));
    // ConfirmIntent is recorded too, so a confirm that resolves outside the dialog shows up in
    // raised.
    outerActions.attach(outer, {OuterIntent, ConfirmIntent});
    if (!content) {
      content = new QWidget;
      content->setFocusPolicy(Qt::StrongFocus);
    }
    auto* bindings = new KeyboardDialogBindings(std::move(options), content);
    outer->setChild(bindings);
    (new QVBoxLayout(&window))->addWidget(outer);
    window.show();
    content->setFocus();
    return bindings;
  }

  // Binds every key of the table to OuterIntent, so unbound keys show.
  static ShortcutMap outerTable() {
    ShortcutMap map;
    // The Ctrl flag comes from the key's own modifiers, so Enter and Ctrl+Enter become separate
    // rows.
    for (const Key& k : {kEsc, kEnter, kNumpadEnter, kCtrlEnter, kCtrlNumpadEnter, kY}) {
      map.bind({.key = k.key, .ctrl = k.modifiers.testFlag(Qt::ControlModifier)}, OuterIntent);
    }
    return map;
  }

  // Names who answered one key: "cancel" or "confirm" for the dialog, "-" for the outer layer, an
  // empty string for nobody. Two answers to one key would be joined, as in "cancel,-", and so fail
  // a comparison with a single one.
  QString outcomeOf(const Key& key) {
    outcomes.clear();
    outerActions.raised.clear();
    press(window.focusWidget(), key);
    if (!outerActions.raised.isEmpty()) outcomes << u"-"_s;
    return outcomes.join(u',');
  }

  QWidget window;
  FakeTimers timers;
  IntentRecorder outerActions;
  QStringList outcomes;
};

}  // namespace

// Runs each mode over the same six keys, first as fresh presses and then as auto-repeats, and
// expects the same answers both times. A "-" in the expected list means the mode leaves that key
// unbound: with plainEnterConfirms off, Enter goes to the outer layer while Ctrl+Enter confirms.
TEST_F(Dialog, ModesBindTheirKeys) {
  struct Mode {
    const char* name;
    KeyboardDialogOptions options;
    QStringList expected;  // Esc, Enter, numpad Enter, Ctrl+Enter, Ctrl+numpad Enter, Y
  };
  const Mode modes[] = {
      {"consentY with enterCancels",
       {.consentY = true, .enterCancels = true},
       {u"cancel"_s, u"cancel"_s, u"cancel"_s, u"cancel"_s, u"cancel"_s, u"confirm"_s}},
      {"consentY", {.consentY = true}, {u"cancel"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"confirm"_s}},
      {"enter", {}, {u"cancel"_s, u"confirm"_s, u"confirm"_s, u"confirm"_s, u"confirm"_s, u"-"_s}},
      {"ctrlEnter", {.plainEnterConfirms = false}, {u"cancel"_s, u"-"_s, u"-"_s, u"confirm"_s, u"confirm"_s, u"-"_s}},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.name);
    // A widget holds one layout, and build() adds a new one, so the old one has to go first. On
    // the first pass it is null and the delete does nothing.
    delete window.layout();
    // Deleting a layout leaves its widgets alive. Only direct children are listed, since each
    // takes its own children with it and a deeper list would hold pointers already deleted.
    qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    build(mode.options, outerTable());
    for (bool repeat : {false, true}) {
      QStringList got;
      for (Key k : {kEsc, kEnter, kNumpadEnter, kCtrlEnter, kCtrlNumpadEnter, kY}) {
        k.repeat = repeat;
        got << outcomeOf(k);
      }
      EXPECT_EQ(got, mode.expected) << "repeat " << repeat;
    }
  }
}

TEST_F(Dialog, ShiftYDoesNotConsent) {
  build({.consentY = true}, ShortcutMap());
  EXPECT_EQ(outcomeOf({Qt::Key_Y, Qt::ShiftModifier, u"Y"_s}), QString());
}

// In the modes table a consentY dialog lets Ctrl+Enter through to OuterIntent. Here the outer
// layer has the universal rows and an action for ConfirmIntent, yet that action must not be raised
// and the dialog must not confirm either.
TEST_F(Dialog, ConsentDialogSwallowsAnOuterConfirm) {
  build({.consentY = true}, AppShortcutRegistry::universalShortcutMap());
  EXPECT_EQ(outcomeOf(kCtrlEnter), QString());
  EXPECT_TRUE(outerActions.raised.isEmpty());
}

// The text field has the focus and sees Enter first, so it inserts a line break and nothing is
// confirmed. Ctrl+Enter then confirms and leaves the text at that one break.
TEST_F(Dialog, CtrlEnterDialogLetsEnterBreakTheLine) {
  auto* text = new QPlainTextEdit;
  build({.plainEnterConfirms = false}, ShortcutMap(), text);
  press(text, kEnter);
  EXPECT_EQ(text->toPlainText(), u"\n"_s);
  EXPECT_TRUE(outcomes.isEmpty());
  press(text, kCtrlEnter);
  EXPECT_EQ(outcomes, QStringList{u"confirm"_s});
  EXPECT_EQ(text->toPlainText(), u"\n"_s);
}

TEST_F(Dialog, YIsIgnoredUntilTheConsentDelayPassed) {
  auto* bindings = build({.consentY = true, .armDelay = 400ms}, ShortcutMap());
  EXPECT_FALSE(bindings->isArmed());
  // 100 ms is short of the 400 ms delay; the later 350 ms bring the total to 450 ms, past it.
  timers.advance(100ms);
  // The early Y counts as handled although it confirms nothing, so it does not travel on to an
  // outer layer.
  EXPECT_TRUE(press(window.focusWidget(), kY));
  EXPECT_TRUE(outcomes.isEmpty());
  timers.advance(350ms);
  EXPECT_TRUE(bindings->isArmed());
  press(window.focusWidget(), kY);
  EXPECT_EQ(outcomes, QStringList{u"confirm"_s});
}

// The arm timer must not outlive the widget it is meant to arm.
TEST_F(Dialog, DestroyingTheBindingsCancelsTheArmTimer) {
  auto* bindings = build({.consentY = true, .armDelay = 400ms}, ShortcutMap());
  EXPECT_EQ(timers.pending(), 1);
  delete bindings;
  EXPECT_EQ(timers.pending(), 0);
}

TEST_F(Dialog, ArmedAtOnceWithoutDelayOrOutsideConsent) {
  // Each case has one half of what arming late needs: consentY without a delay, then a delay
  // without consentY.
  for (const KeyboardDialogOptions& o :
       {KeyboardDialogOptions{.consentY = true}, KeyboardDialogOptions{.armDelay = 400ms}}) {
    KeyboardDialogOptions options = o;
    options.timers = &timers;
    KeyboardDialogBindings bindings(options, new QWidget);
    EXPECT_TRUE(bindings.isArmed());
  }
  EXPECT_EQ(timers.pending(), 0);
}

TEST_F(Dialog, AutofocusTakesTheFocusUnlessTheContentClaimedIt) {
  window.show();
  auto* before = new QLineEdit(&window);
  before->show();
  before->setFocus();
  ASSERT_EQ(window.focusWidget(), before);

  auto* bindings = new KeyboardDialogBindings({.autofocus = true, .timers = &timers}, new QWidget, &window);
  bindings->show();
  EXPECT_EQ(window.focusWidget(), bindings);

  auto* field = new QLineEdit;
  auto* claimed = new KeyboardDialogBindings({.autofocus = true, .timers = &timers}, field, &window);
  // The field asks for the focus while its parent is still hidden, and showing the parent must not
  // take it back. Until then the focus is on the bindings from the step above.
  field->setFocus();
  claimed->show();
  EXPECT_EQ(window.focusWidget(), field);
}

TEST_F(Dialog, WithoutAutofocusTheFocusStaysWhereItWas) {
  window.show();
  auto* before = new QLineEdit(&window);
  before->show();
  before->setFocus();
  auto* bindings = new KeyboardDialogBindings({.timers = &timers}, new QWidget, &window);
  bindings->show();
  EXPECT_EQ(window.focusWidget(), before);
}
