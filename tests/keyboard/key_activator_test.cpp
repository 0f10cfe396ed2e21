// Activators and combo identities: the base every key binding stands on.
#include "keyboard/key_activator.h"
#include "keyboard/keyboard_test_support.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Matches against an event that is never delivered to a widget. The temporary event lives until
// the whole expression is done, so the reference passed on stays valid.
bool accepts(const KeyActivator& a, const Key& k, QEvent::Type type = QEvent::KeyPress) {
  return a.accepts(*keyEvent(k, type));
}

}  // namespace

// The first activator does not name includeRepeats and still takes a repeat, so repeats are
// accepted by default. The second differs only in that flag and takes the first key-down but not
// the repeats that follow while the key is held.
TEST(KeyActivator, MatchesKeyDownOnlyAndRepeatsOnlyWhenAsked) {
  const KeyActivator repeating{.key = Qt::Key_Z, .ctrl = true};
  const KeyActivator single{.key = Qt::Key_Z, .ctrl = true, .includeRepeats = false};
  const Key down{Qt::Key_Z, Qt::ControlModifier};
  const Key repeat{Qt::Key_Z, Qt::ControlModifier, {}, true};

  EXPECT_TRUE(accepts(repeating, down));
  EXPECT_TRUE(accepts(repeating, repeat));
  EXPECT_FALSE(accepts(repeating, down, QEvent::KeyRelease));
  EXPECT_TRUE(accepts(single, down));
  EXPECT_FALSE(accepts(single, repeat));
}

// An extra Shift, Alt or Meta breaks the match just as a missing Ctrl does, so Ctrl+Z cannot also
// fire for Ctrl+Shift+Z. The keypad and group-switch flags tell where a key sits or which layout
// is active, not what the user holds, and so do not count.
TEST(KeyActivator, ModifiersMustBeExactButKeypadAndGroupSwitchAreIgnored) {
  const KeyActivator ctrlZ{.key = Qt::Key_Z, .ctrl = true};
  EXPECT_FALSE(accepts(ctrlZ, {Qt::Key_Z}));
  EXPECT_FALSE(accepts(ctrlZ, {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}));
  EXPECT_FALSE(accepts(ctrlZ, {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier}));
  EXPECT_FALSE(accepts(ctrlZ, {Qt::Key_Z, Qt::ControlModifier | Qt::MetaModifier}));
  EXPECT_TRUE(accepts(ctrlZ, {Qt::Key_Z, Qt::ControlModifier | Qt::KeypadModifier}));
  EXPECT_TRUE(accepts(ctrlZ, {Qt::Key_Z, Qt::ControlModifier | Qt::GroupSwitchModifier}));
}

// Qt reports the main key as Key_Return and the one on the number pad as Key_Enter, so a binding
// meant for both needs two activators. The numpad one matches without asking for the keypad flag.
TEST(KeyActivator, EnterAndNumpadEnterAreTwoKeys) {
  const KeyActivator enter{.key = Qt::Key_Return};
  const KeyActivator numpadEnter{.key = Qt::Key_Enter};
  EXPECT_TRUE(accepts(enter, {Qt::Key_Return}));
  EXPECT_FALSE(accepts(enter, {Qt::Key_Enter, Qt::KeypadModifier}));
  EXPECT_TRUE(accepts(numpadEnter, {Qt::Key_Enter, Qt::KeypadModifier}));
  EXPECT_FALSE(accepts(numpadEnter, {Qt::Key_Return}));
}

// Qt names the key by the symbol it yields, so Shift and slash come in as Key_Question with Shift
// still set. The slash activator has to accept that code, but only when it asks for Shift and the
// event carries it; either one alone is not enough.
TEST(KeyActivator, ShiftSlashArrivesAsQuestionMark) {
  const KeyActivator shiftSlash{.key = Qt::Key_Slash, .shift = true};
  EXPECT_TRUE(accepts(shiftSlash, {Qt::Key_Question, Qt::ShiftModifier, u"?"_s}));
  EXPECT_FALSE(accepts(shiftSlash, {Qt::Key_Question, Qt::NoModifier, u"?"_s}));
  EXPECT_FALSE(accepts(KeyActivator{.key = Qt::Key_Slash}, {Qt::Key_Question, Qt::ShiftModifier, u"?"_s}));
}

TEST(KeyActivator, BackquoteAndLettersUseTheirKeyCodes) {
  EXPECT_TRUE(accepts(KeyActivator{.key = Qt::Key_QuoteLeft}, {Qt::Key_QuoteLeft, Qt::NoModifier, u"`"_s}));
  // Qt reports letters by their upper-case code whatever the case typed.
  EXPECT_TRUE(accepts(KeyActivator{.key = Qt::Key_Y}, {Qt::Key_Y, Qt::NoModifier, u"y"_s}));
}

// The modifiers come out as ctrl, shift, alt, meta, whatever the key. Key_Return is spelt "Enter"
// and Key_Enter "Numpad Enter", so the two keep separate identities.
TEST(ComboId, SpellsModifiersInOrderThenOurKeyLabel) {
  struct Case {
    KeyActivator activator;
    QString id;
  };
  const Case cases[] = {
      {{.key = Qt::Key_Z, .ctrl = true}, u"ctrl+Z"_s},
      {{.key = Qt::Key_F, .ctrl = true, .shift = true}, u"ctrl+shift+F"_s},
      {{.key = Qt::Key_F1}, u"F1"_s},
      {{.key = Qt::Key_Slash}, u"/"_s},
      {{.key = Qt::Key_Return, .ctrl = true}, u"ctrl+Enter"_s},
      {{.key = Qt::Key_Enter}, u"Numpad Enter"_s},
      {{.key = Qt::Key_QuoteLeft}, u"`"_s},
      {{.key = Qt::Key_Escape}, u"Esc"_s},
      {{.key = Qt::Key_X, .ctrl = true, .shift = true, .alt = true, .meta = true}, u"ctrl+shift+alt+meta+X"_s},
      // The repeat flag takes no part.
      {{.key = Qt::Key_Z, .ctrl = true, .includeRepeats = false}, u"ctrl+Z"_s},
  };
  // Because repeats are left out of the id, two activators that differ only in that flag share one
  // id and cannot be told apart by it.
  for (const auto& c : cases) EXPECT_EQ(comboId(c.activator), c.id);
}
