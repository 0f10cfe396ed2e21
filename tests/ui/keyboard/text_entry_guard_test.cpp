// Typing in a guarded field never fires focus search, help or the menu.
#include "ui/keyboard/text_entry_guard.h"
#include "keyboard/keyboard_test_support.h"
#include "keyboard/shortcut_registry.h"
#include "ui/keyboard/shortcut_layer.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The text matters as much as the key code, since a line edit inserts the text of the event.
const Key kSlash{Qt::Key_Slash, Qt::NoModifier, u"/"_s};
const Key kQuestion{Qt::Key_Question, Qt::ShiftModifier, u"?"_s};
const Key kBackquote{Qt::Key_QuoteLeft, Qt::NoModifier, u"`"_s};

class Guard : public ::testing::Test {
 protected:
  // Puts the guard between the field and a layer with the universal rows. The three recorded
  // intents are those the guarded keys would otherwise raise, so an empty list means the guard
  // held.
  QLineEdit* build(bool allowBackquote, bool readOnly = false) {
    auto* field = new QLineEdit;
    field->setReadOnly(readOnly);
    auto* layer = new ShortcutLayer;
    layer->setBindings(AppShortcutRegistry::universalShortcutMap());
    layer->setChild(new TextEntryShortcutGuard(field, allowBackquote));
    actions.attach(layer, {FocusSearchIntent, ShowShortcutHelpIntent, ShowMenuIntent});
    (new QVBoxLayout(&window))->addWidget(layer);
    window.show();
    field->setFocus();
    return field;
  }

  QWidget window;
  IntentRecorder actions;
};

}  // namespace

TEST_F(Guard, SlashAndQuestionMarkAreTypedAndRaiseNothing) {
  QLineEdit* field = build(false);
  press(field, kSlash);
  press(field, kQuestion);
  EXPECT_EQ(field->text(), u"/?"_s);
  EXPECT_TRUE(actions.raised.isEmpty());
}

// A read-only field ignores these characters and lets them bubble, so here the guard alone keeps
// them from the layer.
TEST_F(Guard, ReadOnlyFieldStillRaisesNothing) {
  QLineEdit* field = build(false, true);
  press(field, kSlash);
  press(field, kQuestion);
  press(field, kBackquote);
  EXPECT_TRUE(actions.raised.isEmpty());
  // Keys outside the guard still bubble up.
  press(field, {Qt::Key_F1});
  EXPECT_EQ(actions.raised, QStringList{u"ShowShortcutHelpIntent"_s});
}

TEST_F(Guard, BackquoteIsTypedUnlessAllowed) {
  QLineEdit* field = build(false);
  press(field, kBackquote);
  EXPECT_EQ(field->text(), u"`"_s);
  EXPECT_TRUE(actions.raised.isEmpty());
}

// The field could type the character, but must not get it: its text stays empty and the menu
// intent is raised instead. Allowing the backquote frees no other key, so the slash is still typed
// and the count of raised intents stays at one.
TEST_F(Guard, AllowedBackquoteIsTakenBeforeTheFieldAndOpensTheMenu) {
  QLineEdit* field = build(true);
  EXPECT_TRUE(press(field, kBackquote));
  EXPECT_EQ(field->text(), QString());
  EXPECT_EQ(actions.raised, QStringList{u"ShowMenuIntent"_s});
  press(field, kSlash);
  EXPECT_EQ(field->text(), u"/"_s);
  EXPECT_EQ(actions.raised.size(), 1);
}
