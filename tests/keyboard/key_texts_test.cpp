// The key helpers every screen uses to spell and recognise keys.
#include "keyboard/key_texts.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/keyboard_state.h"
#include "keyboard/keyboard_test_support.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

// The combo helpers put their modifier in front of whatever they are given, so "Shift+Left" keeps
// its own modifier behind Ctrl. In primaryActivator the second argument asks for Shift.
TEST(KeyTexts, CombosAndActivators) {
  EXPECT_EQ(primaryCombo(u"Shift+Left"_s), u"Ctrl+Shift+Left"_s);
  EXPECT_EQ(altCombo(u"X"_s), u"Alt+X"_s);
  EXPECT_EQ(primaryActivator(Qt::Key_Z, true),
            (KeyActivator{.key = Qt::Key_Z, .ctrl = true, .shift = true, .includeRepeats = true}));
  EXPECT_EQ(deleteItemActivators(), (std::vector<KeyActivator>{{.key = Qt::Key_Delete, .includeRepeats = false}}));
}

// Repeats are refused as well as releases, so holding Delete down counts as one request. Backspace
// does not count as Delete.
TEST(KeyTexts, DeleteItemKeyIsAKeyDownOfDeleteOnly) {
  EXPECT_TRUE(isDeleteItemKey(*keyEvent({Qt::Key_Delete})));
  EXPECT_FALSE(isDeleteItemKey(*keyEvent({Qt::Key_Delete, Qt::NoModifier, {}, true})));
  EXPECT_FALSE(isDeleteItemKey(*keyEvent({Qt::Key_Delete}, QEvent::KeyRelease)));
  EXPECT_FALSE(isDeleteItemKey(*keyEvent({Qt::Key_Backspace})));
}

TEST(KeyTexts, WithKeyHintFollowsTheSwitch) {
  EXPECT_EQ(withKeyHint(u"Undo"_s, u"Ctrl+Z"_s), u"Undo (Ctrl+Z)"_s);
  // Without a key text the label comes back bare, with no empty brackets.
  EXPECT_EQ(withKeyHint(u"Undo"_s, QString()), u"Undo"_s);
  // The switch is shared by the whole process, so withKeyHint changes its answer without being
  // passed anything new.
  shortcutHintsOff().setValue(true);
  EXPECT_EQ(withKeyHint(u"Undo"_s, u"Ctrl+Z"_s), u"Undo"_s);
}

// The held modifiers are read anew at each call, so changing the fake takes effect at once. Ctrl
// counts even when Shift is held with it, unlike the exact match of an activator.
TEST(KeyboardStateSeam, PrimaryModifierComesFromTheInstalledState) {
  FakeKeyboardState state;
  ScopedKeyboardState scoped(state);
  EXPECT_FALSE(isPrimaryModifierPressed());
  state.held = Qt::ControlModifier | Qt::ShiftModifier;
  EXPECT_TRUE(isPrimaryModifierPressed());
  state.held = Qt::ShiftModifier;
  EXPECT_FALSE(isPrimaryModifierPressed());
}

TEST(KeyboardStateSeam, NumLockIsOffWhereThePlatformGivesNoX11Modifiers) {
  // Mod2 set, but the offscreen platform is not xcb.
  QKeyEvent event(QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier, 0, 0, 0x10, u"7"_s);
  EXPECT_FALSE(SystemKeyboardState().isNumLockOn(event));
}
