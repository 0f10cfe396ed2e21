// The confirmations: what each step shows, which keys and clicks answer it,
// and what a gone caller or a failing callback leaves.
#include "menu/keyboard_dialogs.h"

#include "core/errors.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "menu_test_support.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/bullet_list.h"
#include "ui/theme/theme_scope.h"

#include <QLabel>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

const QString kMessage = u"This song has unsaved changes that will be lost."_s;
const QStringList kBullets = {u"Removes every band, chart and setlist stored on this device."_s,
                              u"Skips Trash - nothing can be restored afterwards."_s,
                              u"Your account deletion is unaffected either way."_s};

QStringList labelTexts(QWidget* root) {
  QStringList out;
  for (auto* label : root->findChildren<QLabel*>()) {
    if (label->isVisible() && !label->text().isEmpty()) out << label->text();
  }
  return out;
}

class Confirmations : public MenuWindow {
 protected:
  Answer<bool> discard(KeyboardConfirmOptions options = {}) {
    if (!options.content && !options.message) options.message = kMessage;
    return Answer<bool>(showKeyboardConfirmDialog(home, u"Discard"_s, u"Discard changes?"_s, std::move(options)));
  }
  Answer<bool> erase(QWidget* context, DestructiveConfirmOptions options = {}) {
    std::vector<QWidget*> bullets;
    for (const QString& text : kBullets) bullets.push_back(plainLabel(text));
    const QString finalLabel = options.firstConfirmLabel ? u"Delete account"_s : u"Erase"_s;
    return Answer<bool>(
        showDestructiveConfirmDialog(context, bullets, finalLabel, u"Erase local data"_s, std::move(options)));
  }
};

}  // namespace

TEST_F(Confirmations, OneStep_ShowsTitleMessageAndTwoButtonsWithTheFocusInside) {
  shortcutHintsOff().setValue(false);
  auto answer = discard();
  QvDialog* dialog = shownDialog();
  snapshot(u"confirm_discard"_s);
  EXPECT_EQ(dialog->accessibleName(), u"Discard changes?"_s);
  EXPECT_EQ(labelTexts(dialog->surface()), (QStringList{u"Discard changes?"_s, kMessage}));
  EXPECT_EQ(texts(buttons(dialog)), (QStringList{u"Cancel"_s, u"Discard"_s})) << "no key hint in the label";
  EXPECT_EQ(dialog->spec().width, QvDialogWidth::intrinsic);
  EXPECT_LT(dialog->surface()->width(), 420) << "as wide as the message asks, not a form";
  EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
  EXPECT_EQ(shortcutTooltipOf(button(dialog, u"Discard"_s)), (ShortcutTooltipSpec{u"Discard"_s, u"Enter"_s, true}));
  EXPECT_EQ(shortcutTooltipOf(button(dialog, u"Cancel"_s)), (ShortcutTooltipSpec{u"Cancel"_s, u"Esc"_s, true}));
  EXPECT_FALSE(button(dialog, u"Discard"_s)->property("destructive").toBool());
  key(kEsc);
  EXPECT_FALSE(answer.value());
}

TEST_F(Confirmations, OneStep_EachWayOfClosingGivesItsAnswer) {
  struct Case {
    const char* name;
    std::function<void(QvDialog*)> close;
    bool expected;
  };
  const Case cases[] = {
      {"Enter", [this](QvDialog*) { key(kEnter); }, true},
      {"numpad Enter", [this](QvDialog*) { key(kNumpadEnter); }, true},
      {"Ctrl+Enter", [this](QvDialog*) { key(kCtrlEnter); }, true},
      {"the confirm button", [](QvDialog* d) { QTest::mouseClick(button(d, u"Discard"_s), Qt::LeftButton); }, true},
      {"Esc", [this](QvDialog*) { key(kEsc); }, false},
      {"Cancel", [](QvDialog* d) { QTest::mouseClick(button(d, u"Cancel"_s), Qt::LeftButton); }, false},
      {"a click outside", [this](QvDialog*) { clickOutside(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = discard();
    c.close(shownDialog());
    EXPECT_EQ(answer.value(), c.expected);
    EXPECT_EQ(navigator->depth(), 1);
  }
}

TEST_F(Confirmations, OneStep_DestructiveContentAndSecondaryAction) {
  auto* content = new QLabel(u"Own content"_s);
  int secondary = 0;
  auto answer =
      discard({.content = content,
               .destructive = true,
               .message = kMessage,
               .secondary = DialogSecondaryAction{.label = u"Keep a copy"_s, .onPressed = [&] { ++secondary; }}});
  QvDialog* dialog = shownDialog();
  snapshot(u"confirm_destructive_secondary"_s);
  EXPECT_TRUE(content->isVisible());
  EXPECT_FALSE(labelTexts(dialog->surface()).contains(kMessage)) << "the content wins over the message";
  EXPECT_EQ(texts(buttons(dialog)), (QStringList{u"Cancel"_s, u"Keep a copy"_s, u"Discard"_s}));
  QPushButton* confirm = button(dialog, u"Discard"_s);
  EXPECT_TRUE(confirm->property("destructive").toBool());
  QTest::mouseClick(button(dialog, u"Keep a copy"_s), Qt::LeftButton);
  EXPECT_EQ(secondary, 1);
  EXPECT_FALSE(answer.finished()) << "the secondary action leaves the dialog open";
  key(kEnter);
  EXPECT_TRUE(answer.value());
}

TEST_F(Confirmations, OneStep_WithoutContentOrMessage_FailsNamingTheMessageAndShowsNothing) {
  Answer<bool> answer(showKeyboardConfirmDialog(home, u"Discard"_s, u"Discard changes?"_s, {}));
  try {
    answer.value();
    FAIL() << "a programming error";
  } catch (const ArgumentError& error) {
    EXPECT_TRUE(error.message().contains(u"message"_s)) << error.message().toStdString();
  }
  EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(Confirmations, OneStep_AThrowingButtonCallbackIsLoggedAndTheDialogStaysOpen) {
  auto answer = discard(
      {.secondary = DialogSecondaryAction{.label = u"Explode"_s, .onPressed = [] { throw StateError(u"boom"_s); }}});
  QvDialog* dialog = shownDialog();
  testing::internal::CaptureStderr();
  QTest::mouseClick(button(dialog, u"Explode"_s), Qt::LeftButton);
  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(log.contains(u"keyboard: button Explode failed: boom"_s)) << log.toStdString();
  EXPECT_EQ(topDialog(), dialog);
  EXPECT_EQ(labelTexts(dialog->surface()), (QStringList{u"Discard changes?"_s, kMessage}));
  key(kEsc);
  EXPECT_FALSE(answer.value());
}

TEST_F(Confirmations, TwoSteps_BulletsThenAreYouSure_OnlyYConfirms) {
  auto answer = erase(home);
  QvDialog* first = shownDialog();
  snapshot(u"erase_step_one"_s);
  EXPECT_EQ(first->accessibleName(), u"Erase local data"_s);
  auto* list = first->findChild<BulletList*>();
  ASSERT_NE(list, nullptr);
  QStringList bulletTexts = labelTexts(list);
  EXPECT_EQ(bulletTexts,
            (QStringList{u"\u2022  "_s, kBullets[0], u"\u2022  "_s, kBullets[1], u"\u2022  "_s, kBullets[2]}));
  EXPECT_EQ(texts(buttons(first)), (QStringList{u"Cancel"_s, u"Erase"_s}));
  EXPECT_TRUE(button(first, u"Erase"_s)->property("destructive").toBool());
  key(kEnter);

  pumpUntil([&] { return topDialog() && topDialog() != first; });
  QvDialog* second = shownDialog();
  snapshot(u"erase_step_two"_s);
  EXPECT_EQ(second->accessibleName(), u"Are you sure?"_s);
  EXPECT_TRUE(labelTexts(second->surface()).contains(u"This cannot be undone."_s));
  QPushButton* confirm = button(second, u"Erase (Y)"_s);
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(confirm->property("destructive").toBool());
  EXPECT_EQ(shortcutTooltipOf(confirm), (ShortcutTooltipSpec{u"Erase"_s, u"Y"_s, true}));
  shortcutHintsOff().setValue(true);
  EXPECT_EQ(confirm->text(), u"Erase"_s);
  snapshot(u"erase_step_two_hints_off"_s);
  key(kEnter);
  key(kCtrlEnter);
  drainEvents();
  EXPECT_FALSE(answer.finished()) << "Enter is not bound in the last step";
  key(kY);
  EXPECT_TRUE(answer.value());
}

TEST_F(Confirmations, TwoSteps_RefusalsAtEitherStepGiveFalse) {
  {
    SCOPED_TRACE("Esc at step two");
    auto answer = erase(home);
    shownDialog();
    key(kEnter);
    pumpUntil([&] { return topDialog() && topDialog()->accessibleName() == u"Are you sure?"_s; });
    shownDialog();
    key(kEsc);
    EXPECT_FALSE(answer.value());
  }
  {
    SCOPED_TRACE("Esc at step one");
    auto answer = erase(home);
    shownDialog();
    key(kEsc);
    EXPECT_FALSE(answer.value());
    drainEvents();
    EXPECT_EQ(navigator->depth(), 1) << "no step two";
  }
  {
    SCOPED_TRACE("a click outside step one");
    auto answer = erase(home);
    shownDialog();
    clickOutside();
    EXPECT_FALSE(answer.value());
    drainEvents();
    EXPECT_EQ(navigator->depth(), 1);
  }
}

TEST_F(Confirmations, TwoSteps_ACallerDestroyedDuringStepOne_FalseAndNoStepTwo) {
  auto* caller = new QWidget(home);
  auto answer = erase(caller);
  shownDialog();
  delete caller;
  key(kEnter);
  EXPECT_FALSE(answer.value());
  drainEvents();
  EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(Confirmations, TwoSteps_AccountDeletion_EnterCancelsTheFinalStepAndABodyReplacesTheWarning) {
  struct Case {
    const char* name;
    Key k;
    bool expected;
  };
  const Case cases[] = {{"Enter", kEnter, false}, {"Ctrl+Enter", kCtrlEnter, false}, {"Y", kY, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = erase(home, {.firstConfirmLabel = u"Continue"_s,
                               .secondConfirmBody = u"Your bands stay with their other members."_s,
                               .enterCancelsFinalStep = true});
    QvDialog* first = shownDialog();
    EXPECT_EQ(texts(buttons(first)), (QStringList{u"Cancel"_s, u"Continue"_s}));
    key(kEnter);
    pumpUntil([&] { return topDialog() && topDialog() != first; });
    QvDialog* second = shownDialog();
    if (c.expected) snapshot(u"account_deletion_step_two"_s);
    const QStringList shown = labelTexts(second->surface());
    EXPECT_TRUE(shown.contains(u"Your bands stay with their other members."_s));
    EXPECT_FALSE(shown.contains(u"This cannot be undone."_s));
    EXPECT_EQ(texts(buttons(second)), (QStringList{u"Cancel"_s, u"Delete account (Y)"_s}));
    key(c.k);
    EXPECT_EQ(answer.value(), c.expected);
  }
}
