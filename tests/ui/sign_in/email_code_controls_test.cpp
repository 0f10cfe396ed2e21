// The e-mail code card (digits only, automatic submission once per distinct
// code, the host's submit, busy, errors and focus) and the e-mail dialog
// (trimmed address, validation, a send that cannot be interrupted, its two
// kinds of failure).

#include "ui/email_code_controls.h"
#include "auth/auth_service.h"
#include "core/errors.h"
#include "support/run_task.h"
#include "ui/dialog_route.h"
#include "ui/dialog_test_support.h"
#include "ui/qv_dialog.h"
#include "ui/widgets/error_details_expander.h"

#include <qcoro/qcorofuture.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

// A new QImage has undefined pixels; the page colour of the widget's theme stands in for the page
// behind it.
QImage shotOf(QWidget* w) {
  QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(themeForPainting(w).pageBackground);
  w->render(&image);
  return image;
}

// Puts cards on the page and records each submitted code in `submitted`. The length of that list
// tells whether a key, a paste or the host's submit reached the callback, and how often.
class CodeCard : public DialogWindow {
 protected:
  // The cards go before the controller they are attached to.
  void TearDown() override { window.reset(); }
  // Each call makes one more card on the same controller and leaves the earlier ones in place.
  EmailCodeCard* card(EmailCodeCardInputs inputs = {.email = u"ann@example.com"_s}) {
    auto* made = new EmailCodeCard(
        &controller, std::move(inputs), [this](const QString& code) { submitted << code; }, home);
    made->setGeometry(20, 60, 380, 220);
    // A child added to a window already on screen stays hidden until it is shown; draining the
    // events then lets the card take the focus.
    made->show();
    drainEvents();
    return made;
  }
  void type(EmailCodeCard* c, const QString& text) { QTest::keyClicks(c->codeField(), text); }

  EmailCodeCardController controller;
  QStringList submitted;
};

// The card remembers the code it last submitted by itself. 123456 goes out at the sixth digit,
// Backspace and 6 give the same code and send nothing, and Backspace and 7 give 123457, which is
// new and goes out.
TEST_F(CodeCard, TheSixthDigitSubmitsTheSameCodeAgainDoesNotAndADifferentOneDoes) {
  EmailCodeCard* c = card();
  ASSERT_TRUE(c->codeField()->hasFocus()) << "the field takes the focus when the card shows";
  type(c, u"12345"_s);
  EXPECT_TRUE(submitted.isEmpty());
  type(c, u"6"_s);
  EXPECT_EQ(submitted, (QStringList{u"123456"_s}));
  QTest::keyClick(c->codeField(), Qt::Key_Backspace);
  type(c, u"6"_s);
  EXPECT_EQ(submitted, (QStringList{u"123456"_s})) << "retyping the same code does not resubmit it";
  QTest::keyClick(c->codeField(), Qt::Key_Backspace);
  type(c, u"7"_s);
  EXPECT_EQ(submitted, (QStringList{u"123456"_s, u"123457"_s}));
  // An explicit submit sends the same code again.
  press(c->codeField(), kEnter);
  EXPECT_EQ(submitted.size(), 3);
  EXPECT_TRUE(c->codeField()->hasFocus()) << "Enter keeps the focus in the field";
}

TEST_F(CodeCard, PastedOrTypedTextKeepsOnlyTheFirstSixDigits) {
  EmailCodeCard* c = card();
  // Eleven characters with the blanks: a plain limit of six characters would keep just three
  // digits, so the text must be filtered before it is cut.
  QGuiApplication::clipboard()->setText(u"1 2 3 4 5 6"_s);
  c->codeField()->paste();
  EXPECT_EQ(c->codeField()->text(), u"123456"_s);
  EXPECT_EQ(submitted, (QStringList{u"123456"_s}));

  c->codeField()->clear();
  // The digits in order are 9 8 7 6 5 4 3 2 1. The code is complete and submitted at the 4; the
  // three after it are dropped and, as the code stays the same, cause no further submission.
  type(c, u"9a8-7 65x4321"_s);
  EXPECT_EQ(c->codeField()->text(), u"987654"_s);
  EXPECT_EQ(submitted, (QStringList{u"123456"_s, u"987654"_s}));

  // The last pair holds Arabic-Indic digits, which Unicode counts as digits but the filter drops:
  // only 0 to 9 pass.
  for (const auto& [in, out] : std::vector<std::pair<QString, QString>>{{u""_s, u""_s},
                                                                        {u"abc"_s, u""_s},
                                                                        {u"12 34"_s, u"1234"_s},
                                                                        {u"1234567890"_s, u"123456"_s},
                                                                        {u"\u0661\u0662"_s, u""_s}}) {
    EXPECT_EQ(filterEmailCode(in), out) << in.toStdString();
  }
}

TEST_F(CodeCard, TheHostsSubmitWithFiveDigitsShowsTheErrorAndCallsNothing) {
  EmailCodeCard* c = card();
  EXPECT_TRUE(controller.hasCard());
  type(c, u"12345"_s);
  // The host's submit goes through the card's own check, so five digits end in a message on the
  // card and never reach the callback.
  controller.submit();
  EXPECT_TRUE(submitted.isEmpty());
  EXPECT_EQ(c->shownError(), u"Enter the 6-digit code."_s);
  type(c, u"6"_s);
  EXPECT_EQ(submitted, (QStringList{u"123456"_s}));
  EXPECT_EQ(c->shownError(), QString()) << "a well-formed code clears the local error";
  // Only automatic submission skips a repeated code; an explicit one sends it again.
  controller.submit();
  EXPECT_EQ(submitted, (QStringList{u"123456"_s, u"123456"_s})) << "the host's submit sends it again";
}

TEST_F(CodeCard, WhileBusyTheFieldIsReadOnlyAndNoPathSubmits) {
  EmailCodeCard* c = card();
  type(c, u"12345"_s);
  c->setInputs({.email = u"ann@example.com"_s, .busy = true});
  EXPECT_TRUE(c->codeField()->isReadOnly());
  type(c, u"6"_s);
  EXPECT_EQ(c->codeField()->text(), u"12345"_s);
  // setText() works on a read-only field too, so this completes the code without typing and shows
  // that busy also stops the automatic path.
  c->codeField()->setText(u"123456"_s);
  EXPECT_TRUE(submitted.isEmpty()) << "no automatic submission";
  controller.submit();
  press(c->codeField(), kEnter);
  press(c->codeField(), kCtrlEnter);
  EXPECT_TRUE(submitted.isEmpty());
  EXPECT_EQ(c->shownError(), QString()) << "nor a complaint";

  // When busy ends the card takes the keyboard back.
  pageField->setFocus();
  // The focus was moved to the page first, so its return can only come from busy turning false.
  c->setInputs({.email = u"ann@example.com"_s, .busy = false});
  pumpUntil([&] { return c->codeField()->hasFocus(); });
  EXPECT_FALSE(c->codeField()->isReadOnly());
}

TEST_F(CodeCard, ANewHostErrorSelectsTheCodeAndTakesTheFocusWithItsDetails) {
  EmailCodeCard* c = card();
  type(c, u"123456"_s);
  pageField->setFocus();
  c->setInputs({.email = u"ann@example.com"_s,
                .error = u"That code didn't work. Try again."_s,
                .errorDetails = u"[INVALID_CODE] code mismatch"_s});
  // The focus may arrive through the event loop, so it is waited for rather than expected at once.
  pumpUntil([&] { return c->codeField()->hasFocus(); });
  EXPECT_EQ(c->codeField()->selectedText(), u"123456"_s);
  EXPECT_EQ(c->shownError(), u"That code didn't work. Try again."_s);
  ASSERT_NE(c->detailsExpander(), nullptr);
  c->detailsExpander()->toggleButton()->click();
  drainEvents();
  writeTestImage(shotOf(c), u"sign_in", u"code_card_error_details");
  // With the whole code selected, one digit replaces all six. The field then holds a single digit,
  // which the host's submit at the end of the test relies on.
  type(c, u"9"_s);
  EXPECT_EQ(c->codeField()->text(), u"9"_s) << "the next digit replaces the code";

  // The same error again is no new error: the focus stays where it went.
  pageField->setFocus();
  // Hands the card its own inputs back: the error text is unchanged, so the card must not take the
  // focus a second time.
  c->setInputs(c->inputs());
  drainEvents();
  EXPECT_TRUE(pageField->hasFocus());

  // A local error hides the host's details.
  controller.submit();
  // The field holds just "9", so the card refuses by itself. The details belong to the host's
  // error and must not stand beside this one.
  EXPECT_EQ(c->shownError(), u"Enter the 6-digit code."_s);
  EXPECT_EQ(c->detailsExpander(), nullptr);
}

TEST_F(CodeCard, AnAddressAndAnErrorWithMarkupShowAsPlainText) {
  EmailCodeCard* c = card({.email = u"<b>ann</b>@example.com"_s, .error = u"<img src=\"x\">wrong"_s});
  auto* explanation = c->findChild<QLabel*>(u"email-code-explanation"_s);
  ASSERT_NE(explanation, nullptr);
  // QLabel's default format detects markup and would render the tags; plain text shows them as
  // they were given.
  EXPECT_EQ(explanation->textFormat(), Qt::PlainText);
  EXPECT_TRUE(explanation->text().startsWith(u"We emailed a code to <b>ann</b>@example.com. Enter it within 10 "_s));
  auto* error = c->findChild<QLabel*>(u"field-error"_s);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->textFormat(), Qt::PlainText);
  EXPECT_EQ(error->text(), u"<img src=\"x\">wrong"_s);
}

TEST_F(CodeCard, AReplacedCardCannotDetachItsSuccessor) {
  // The second card takes over the controller while the first still exists. A card going away may
  // clear the link only if it is still the one attached, or the host's submit would reach nothing.
  EmailCodeCard* first = card();
  EmailCodeCard* second = card();
  delete first;
  EXPECT_TRUE(controller.hasCard());
  type(second, u"12345"_s);
  controller.submit();
  EXPECT_EQ(second->shownError(), u"Enter the 6-digit code."_s);

  EmailCodeCardController other;
  // Moving a card must clear the old controller and fill the new one.
  second->setController(&other);
  EXPECT_FALSE(controller.hasCard());
  EXPECT_TRUE(other.hasCard());
  // The card is deleted while `other`, a local, still exists, which keeps the order that cards go
  // before their controller.
  delete second;
  EXPECT_FALSE(other.hasCard());
  // With no card attached this must simply return; there is no result to check.
  other.submit();
}

TEST_F(CodeCard, CtrlEnterInsideTheCardSubmitsItBeforeTheDialogSeesIt) {
  int confirmed = 0;
  EmailCodeCard* c = nullptr;
  // The task is kept but not awaited, because the test works on the dialog while it is open.
  auto shown = showDialogRoute<bool>(home, [&](DialogCloser<bool>) -> QWidget* {
    c = new EmailCodeCard(&controller, {.email = u"ann@example.com"_s},
                          [this](const QString& code) { submitted << code; });
    QvDialogSpec spec;
    spec.title = u"Code"_s;
    spec.content = c;
    spec.confirmLabel = u"Submit"_s;
    spec.onConfirm = [&] { ++confirmed; };
    spec.onCancel = [] {};
    // Gives the dialog the same shortcut as the card, so the two compete for the key.
    spec.confirmKey = DialogConfirmKey::ctrlEnter;
    return new QvDialog(std::move(spec));
  });
  pumpUntil([&] { return c && c->codeField()->hasFocus(); });
  type(c, u"12345"_s);
  // Five digits make the card answer with a visible error. That error shows the card handled the
  // key, and `confirmed` staying 0 shows the dialog did not get it as well.
  press(c->codeField(), kCtrlEnter);
  EXPECT_EQ(c->shownError(), u"Enter the 6-digit code."_s);
  EXPECT_EQ(confirmed, 0);
}

// A send the test answers: it records the address and waits for release.
struct SendScript {
  QStringList sent;
  // Null for a send that answers at once; otherwise the send waits until this promise is finished.
  std::shared_ptr<QPromise<void>> gate;
  // Called once the gate is open; it throws whatever the send is meant to fail with.
  std::function<void()> failure;
};

// The parameters are taken by value, so they stay alive in the coroutine's frame while it waits at
// the gate.
QCoro::Task<> scriptedSend(std::shared_ptr<SendScript> script, QString address) {
  // Recorded before the wait, so a test can count sends that are still held.
  script->sent << address;
  if (script->gate) {
    QFuture<void> released = script->gate->future();
    co_await released;
  }
  if (script->failure) script->failure();
}

// open() leaves the dialog's task in `result`. A test that closes the dialog runs the task to its
// end to get the address, or nothing after a cancel.
class EmailDialog : public DialogWindow {
 protected:
  void open() {
    script = std::make_shared<SendScript>();
    // The callback gets its own share of the script, so a send under way does not depend on the
    // fixture's member.
    std::shared_ptr<SendScript> s = script;
    result.emplace(showEmailCodeDialog(home, [s](QString address) { return scriptedSend(s, std::move(address)); }));
    drainEvents();
    // The casts are unchecked: the dialog's route must be on top by now, which draining the events
    // sees to.
    dialog = static_cast<QvDialog*>(static_cast<DialogRoute*>(navigator->currentRoute())->dialog());
    field = dialog->findChild<QLineEdit*>(u"email-address-field"_s);
  }
  // Must come before the submit, since scriptedSend() looks for the gate once, when it starts.
  void hold() {
    script->gate = std::make_shared<QPromise<void>>();
    script->gate->start();
  }
  void releaseSend() { script->gate->finish(); }
  // A label that is hidden counts as no error, even if it still has its old text.
  QString error() const {
    auto* line = dialog->findChild<QLabel*>(u"field-error"_s);
    return line && line->isVisibleTo(dialog) ? line->text() : QString();
  }
  // The page is the first route and the dialog the second.
  bool isOpen() const { return navigator->depth() == 2; }

  std::shared_ptr<SendScript> script;
  std::optional<QCoro::Task<std::optional<QString>>> result;
  // Turns null when the dialog is deleted, whereas `field` is a plain pointer and must not be used
  // after the dialog has closed.
  QPointer<QvDialog> dialog;
  QLineEdit* field = nullptr;
};

TEST_F(EmailDialog, AnAddressIsSentAndReturnedTrimmed) {
  open();
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->hasFocus());
  QTest::keyClicks(field, u" a@b.c "_s);
  press(field, kEnter);
  const std::optional<QString> address = runTask(std::move(*result));
  EXPECT_EQ(script->sent, (QStringList{u"a@b.c"_s}));
  EXPECT_EQ(address, u"a@b.c"_s);
}

TEST_F(EmailDialog, AnEmptyOrAtLessAddressIsRefusedAndNothingIsSent) {
  open();
  press(field, kCtrlEnter);
  EXPECT_EQ(error(), u"Enter an email address."_s);
  // Trimmed to "abc", this is no longer empty, so the second rule, the missing @, gives the
  // message.
  QTest::keyClicks(field, u"  abc "_s);
  press(field, kCtrlEnter);
  EXPECT_EQ(error(), u"Enter a valid email address."_s);
  drainEvents();
  EXPECT_TRUE(script->sent.isEmpty());
  EXPECT_TRUE(isOpen());
  // The check is deliberately small: any text with an @ passes, even "@" alone or one with a blank
  // inside. Null means the address is accepted.
  for (const auto& [in, out] :
       std::vector<std::pair<QString, std::optional<QString>>>{{u""_s, u"Enter an email address."_s},
                                                               {u"abc"_s, u"Enter a valid email address."_s},
                                                               {u"@"_s, std::nullopt},
                                                               {u"a b@c"_s, std::nullopt}}) {
    EXPECT_EQ(validateEmailAddress(in), out) << in.toStdString();
  }
  // Cancel closes it with no result.
  press(field, kEsc);
  EXPECT_EQ(runTask(std::move(*result)), std::nullopt);
}

TEST_F(EmailDialog, EscDuringASendDoesNotCloseItAndTheSendEndsIt) {
  open();
  hold();
  QTest::keyClicks(field, u"ann@example.com"_s);
  press(field, kCtrlEnter);
  drainEvents();
  EXPECT_TRUE(field->isReadOnly());
  writeTestImage(grab(), u"sign_in", u"email_dialog_sending");
  press(field, kEsc);
  EXPECT_FALSE(navigator->currentRoute() == nullptr);
  // Esc is one way out and a pop request to the route another; both must be refused while the send
  // is waiting.
  EXPECT_FALSE(static_cast<DialogRoute*>(navigator->currentRoute())->requestPop()) << "no pop either";
  drainEvents();
  EXPECT_TRUE(isOpen());
  press(field, kCtrlEnter);
  EXPECT_EQ(script->sent.size(), 1) << "a second send waits for the first";
  releaseSend();
  // The address returns only after the gate opens, so it is the send ending that closes the
  // dialog, not the Esc before it.
  EXPECT_EQ(runTask(std::move(*result)), u"ann@example.com"_s);
}

TEST_F(EmailDialog, AnAuthExceptionShowsItsMessageAndDetailsAndAnyOtherFailureTheGeneralText) {
  open();
  // The message goes to the error line; the second text appears only under the details.
  script->failure = [] { throw AuthException(u"Too many attempts. Try again later."_s, u"[TOO_MANY] quota"_s); };
  QTest::keyClicks(field, u"ann@example.com"_s);
  press(field, kCtrlEnter);
  drainEvents();
  EXPECT_TRUE(isOpen());
  EXPECT_EQ(error(), u"Too many attempts. Try again later."_s);
  EXPECT_EQ(dialog->findChild<QLabel*>(u"field-error"_s)->textFormat(), Qt::PlainText);
  auto* details = dialog->findChild<ErrorDetailsExpander*>();
  ASSERT_NE(details, nullptr);
  details->toggleButton()->click();
  EXPECT_EQ(details->detailsLabel()->text(), u"[TOO_MANY] quota"_s);
  EXPECT_FALSE(field->isReadOnly()) << "the dialog stays open for another try";
  drainEvents();
  writeTestImage(grab(), u"sign_in", u"email_dialog_error");

  // This text is internal and must not be shown: the dialog puts its general sentence in its
  // place.
  script->failure = [] { throw StateError(u"socket closed"_s); };
  press(field, kCtrlEnter);
  drainEvents();
  EXPECT_EQ(error(), u"Couldn't send the code. Try again."_s);
  // The details of the first failure must go as well, or they would seem to explain the second.
  EXPECT_EQ(dialog->findChild<ErrorDetailsExpander*>(), nullptr) << "no details for it";
  // Two recorded sends show that the first failure ended the busy state and let another try
  // through.
  EXPECT_EQ(script->sent.size(), 2);

  // A click beside the dialog does not close it.
  QTest::mouseClick(navigator->currentRoute(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  drainEvents();
  EXPECT_TRUE(isOpen());
}

}  // namespace
}  // namespace qv::test
