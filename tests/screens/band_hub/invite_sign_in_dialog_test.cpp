// The invite sign-in dialog as the hub's prompt opens it: the fields it
// asks for, the provider choice, the e-mail and code steps, Back, the wide
// layout and the code that leaves a guest.

#include "hub_sign_in_fixture.h"

#include "core/background_task.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "screens/band_hub/invite_sign_in_dialog.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/provider_sign_in_button.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace hub = qv::detail;

namespace {

using hub::InviteSignInDialog;
using hub::InviteSignInResult;
using hub::InviteSignInStep;

// The prompt runs as a detached task while the test plays the user: it finds the dialog under
// `window`, acts on it, and then pumps events until the task has recorded its outcome.
class InviteSignInDialogTest : public HubSignInTest {
 protected:
  // `finished` is kept apart from `result` because an empty result is a real outcome. Backing out
  // ends the prompt with no value, and `result` alone would look the same while the dialog is
  // still open.
  struct Prompt {
    bool finished = false;
    std::optional<InviteSignInResult> result;
  };
  // The coroutine takes both arguments by value, so its frame owns the task and a share of the
  // record. A reference could dangle, since the frame outlives the call that started it.
  static QCoro::Task<> awaitPrompt(QCoro::Task<std::optional<InviteSignInResult>> task, std::shared_ptr<Prompt> out) {
    out->result = co_await std::move(task);
    out->finished = true;
  }
  std::shared_ptr<Prompt> prompt(const QString& bandName) {
    Band band;
    band.id = u"b1"_s;
    band.name = bandName;
    auto out = std::make_shared<Prompt>();
    runDetached(u"test prompt"_s, awaitPrompt(hub->promptInviteSignIn(hub, band), out));
    // Either condition ends the wait. A prompt that needs no answer finishes without a dialog, and
    // waiting for the dialog alone would then never succeed. Tests that expect a dialog must still
    // check `dialog()` for null.
    pumpUntil([&] { return out->finished || window->findChild<InviteSignInDialog*>(); });
    settle();
    return out;
  }
  InviteSignInDialog* dialog() const { return window->findChild<InviteSignInDialog*>(); }
  // Names are stored per user under "ownName." plus the uid. The tests use the uid "local" for
  // somebody without an account, so `storeOwnName("local", "Sam")` spares a signed-out user the
  // name field.
  void storeOwnName(const QString& uid, const QString& name) { givenSetting(u"ownName."_s + uid, name); }
  // Back until the dialog closes.
  void dismiss(InviteSignInDialog* d, const std::shared_ptr<Prompt>& out) {
    // Closing may delete the dialog in the middle of the loop. The QPointer then turns null and
    // stops it, where a raw pointer would be called once more. The number of passes depends on the
    // step: from the e-mail step that a tile opened, the first Back only returns to the form.
    QPointer<InviteSignInDialog> shown(d);
    while (shown && !out->finished) {
      shown->back();
      settle();
    }
    pumpUntil([&] { return out->finished; });
    settle();
  }
  // Typing adds to what the field already holds, so a test that wants to replace the text clears
  // the field first.
  void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
    settle();
  }
};

TEST_F(InviteSignInDialogTest, NoFieldsAndSignedOutShowsOnlyTheTilesWithGoogleFocused) {
  storeOwnName(u"local"_s, u"Sam"_s);
  givenSignInHub();
  auto out = prompt(u"Rockers"_s);
  InviteSignInDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(hub->state().inviteSignInOpen);
  EXPECT_EQ(d->bandNameField(), nullptr);
  EXPECT_EQ(d->displayNameField(), nullptr);
  ASSERT_NE(d->tiles(), nullptr);
  // With no field to fill in, the focus starts on the first thing the user can act on. When fields
  // are asked for, it starts in the band name instead.
  EXPECT_EQ(QApplication::focusWidget(), d->tiles()->googleTile());
  EXPECT_EQ(d->spec().title, u"Sync & invite Rockers"_s);
  d->tiles()->googleTile()->click();
  pumpUntil([&] { return out->finished; });
  ASSERT_TRUE(out->result.has_value());
  // The name was never typed in this dialog: "Sam" comes from the stored setting and "Rockers"
  // from the band itself.
  EXPECT_EQ(*out->result, (InviteSignInResult{u"Rockers"_s, hub::SignInProvider::google, u"Sam"_s}));
  EXPECT_FALSE(hub->state().inviteSignInOpen);
  // The dialog only chose; the hub has not signed in yet.
  EXPECT_TRUE(signIns->calls.isEmpty());
}

TEST_F(InviteSignInDialogTest, AProviderWithAnEmptyAskedFieldStaysOpenWithTheFieldsMessage) {
  // No own name is stored and the band is called "My Band", which counts as not yet named, so both
  // fields are asked for. The title leaves the band name out for the same reason.
  givenSignInHub();
  auto out = prompt(u"My Band"_s);
  InviteSignInDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->spec().title, u"Sync & invite"_s);
  ASSERT_NE(d->bandNameField(), nullptr);
  ASSERT_NE(d->displayNameField(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), d->bandNameField());
  writeTestImage(window->grab().toImage(), u"band_hub", u"invite_sign_in_form_narrow"_s);

  // Both fields are checked in one go, so both messages appear after a single click, while the
  // focus goes to the first field that needs an answer.
  d->tiles()->googleTile()->click();
  settle();
  EXPECT_FALSE(out->finished);
  EXPECT_EQ(d->bandNameErrorLabel()->text(), u"Enter a band name"_s);
  EXPECT_EQ(d->displayNameErrorLabel()->text(), u"Enter your name"_s);
  EXPECT_EQ(QApplication::focusWidget(), d->bandNameField());

  type(d->bandNameField(), u"The Cats"_s);
  EXPECT_FALSE(d->bandNameErrorLabel()->isVisible());
  // Only the display name is still empty now, so this click moves the focus there and not back to
  // the band name.
  d->tiles()->appleTile()->click();
  settle();
  EXPECT_FALSE(out->finished);
  EXPECT_EQ(QApplication::focusWidget(), d->displayNameField());

  // The spaces around the name are dropped on the way out: "  Kim " is returned as "Kim".
  type(d->displayNameField(), u"  Kim "_s);
  d->tiles()->appleTile()->click();
  pumpUntil([&] { return out->finished; });
  EXPECT_EQ(*out->result, (InviteSignInResult{u"The Cats"_s, hub::SignInProvider::apple, u"Kim"_s}));
}

TEST_F(InviteSignInDialogTest, TheEmailTileGoesToTheEmailStepAndAFailedSendStaysEditable) {
  storeOwnName(u"local"_s, u"Sam"_s);
  givenSignInHub();
  auto out = prompt(u"Rockers"_s);
  InviteSignInDialog* d = dialog();
  d->tiles()->emailTile()->click();
  settle();
  ASSERT_EQ(d->step(), InviteSignInStep::email);
  EXPECT_TRUE(signIns->calls.isEmpty());

  // `failure` is what the fake sign-in service throws, and it stays empty where the dialog's own
  // check already stops the address. `sent` tells the two kinds apart: whether a call reached the
  // service at all.
  struct Case {
    QString typed;
    std::optional<std::exception_ptr> failure;
    QString error;
    bool sent;
  };
  // The message of an AuthException is shown to the user as it is, while the text of a StateError,
  // "boom", gives way to a general sentence. The first two cases stop before any call.
  const std::vector<Case> cases = {
      {QString(), std::nullopt, u"Enter an email address."_s, false},
      {u"abc"_s, std::nullopt, u"Enter a valid email address."_s, false},
      {u"a@b.c"_s, std::make_exception_ptr(AuthException(u"Too many codes."_s, u"RATE"_s)), u"Too many codes."_s, true},
      {u"a@b.c"_s, std::make_exception_ptr(StateError(u"boom"_s)), u"Couldn't send the code. Try again."_s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // The record is emptied for each case, or a call made by an earlier one would satisfy `sent`
    // here.
    signIns->calls.clear();
    d->emailField()->clear();
    type(d->emailField(), c.typed);
    // The failure has to be queued before `sendCode` runs, since that is when the service picks it
    // up.
    if (c.failure) signIns->sendFailures.push_back(*c.failure);
    runTask(d->sendCode());
    settle();
    EXPECT_EQ(d->step(), InviteSignInStep::email);
    EXPECT_EQ(d->emailError(), c.error);
    EXPECT_FALSE(d->emailField()->isReadOnly());
    EXPECT_EQ(!signIns->calls.isEmpty(), c.sent);
  }
  writeTestImage(window->grab().toImage(), u"band_hub", u"invite_sign_in_email_error"_s);
  d->back();
  settle();
  EXPECT_EQ(d->step(), InviteSignInStep::form);
  d->back();
  pumpUntil([&] { return out->finished; });
  EXPECT_FALSE(out->result.has_value());
}

TEST_F(InviteSignInDialogTest, BackFromTheCodeStepKeepsTheAddressAndBackAgainCloses) {
  storeOwnName(u"local"_s, u"Sam"_s);
  givenSignInHub();
  auto out = prompt(u"Rockers"_s);
  InviteSignInDialog* d = dialog();
  d->tiles()->emailTile()->click();
  settle();
  type(d->emailField(), u" me@example.com "_s);
  writeTestImage(window->grab().toImage(), u"band_hub", u"invite_sign_in_email_step"_s);
  // While the code is on its way the address is read-only, Back is off and
  // Send code spins.
  signIns->sendHold = std::make_shared<QPromise<void>>();
  signIns->sendHold->start();
  // The send is held open by the promise, so it must run detached. Waiting for it here would block
  // before the test reaches the line that releases it.
  runDetached(u"test send"_s, d->sendCode());
  settle();
  EXPECT_TRUE(d->emailField()->isReadOnly());
  writeTestImage(window->grab().toImage(), u"band_hub", u"invite_sign_in_email_sending"_s);
  // Finishing the promise lets the held send complete, and only then does the dialog move on to
  // the code step.
  signIns->sendHold->finish();
  signIns->sendHold.reset();
  pumpUntil([&] { return d->step() == InviteSignInStep::code; });
  settle();
  ASSERT_EQ(d->step(), InviteSignInStep::code);
  // The address goes out trimmed, though the field keeps what was typed, spaces included, as the
  // check after Back shows.
  EXPECT_EQ(signIns->calls, QStringList{u"send me@example.com"_s});
  EXPECT_EQ(d->sentTo(), u"me@example.com"_s);
  EXPECT_FALSE(d->resendReady());
  // Resending opens 60 seconds after the send: at 59 it is still closed, and one more second opens
  // it. The fake timers make this exact without any real waiting.
  timers.advance(59s);
  EXPECT_FALSE(d->resendReady());
  timers.advance(1s);
  EXPECT_TRUE(d->resendReady());
  settle();
  writeTestImage(window->grab().toImage(), u"band_hub", u"invite_sign_in_code_step"_s);

  d->back();
  settle();
  ASSERT_EQ(d->step(), InviteSignInStep::email);
  EXPECT_EQ(d->emailField()->text(), u" me@example.com "_s);
  d->back();
  pumpUntil([&] { return out->finished; });
  EXPECT_FALSE(out->result.has_value());
}

TEST_F(InviteSignInDialogTest, ACodeThatLeavesAGuestCountsAsFailed) {
  // The session starts as guest "g1", not signed out. The own name is still found under "local",
  // so the tiles can be used at once.
  signIns->send(guest(u"g1"_s));
  storeOwnName(u"local"_s, u"Sam"_s);
  givenSignInHub();
  auto out = prompt(u"Rockers"_s);
  InviteSignInDialog* d = dialog();
  d->tiles()->emailTile()->click();
  settle();
  type(d->emailField(), u"me@example.com"_s);
  runTask(d->sendCode());
  settle();
  // No button is pressed after the six digits: the last one starts the check by itself.
  QTest::keyClicks(d->codeCard()->codeField(), u"123456"_s);
  settle();
  EXPECT_TRUE(d->verifying());
  EXPECT_EQ(signIns->calls.last(), u"verify 123456 me@example.com link"_s);
  writeTestImage(window->grab().toImage(), u"band_hub", u"invite_sign_in_code_verifying"_s);
  // The code ran but the user is still a guest.
  signIns->succeed(guest(u"g1"_s));
  pumpUntil([&] { return !d->verifying(); });
  settle();
  // Success of the call is not enough. The dialog looks at the user it ends up with, and a guest
  // keeps it open with an error.
  EXPECT_FALSE(out->finished);
  EXPECT_EQ(d->codeError(), u"That code didn't work. Try again."_s);
  // The code stands selected, so a new one replaces it; a real account
  // closes the dialog with no provider to run.
  EXPECT_EQ(QApplication::focusWidget(), d->codeCard()->codeField());
  QTest::keyClicks(d->codeCard()->codeField(), u"654321"_s);
  settle();
  // The service gets "654321" alone. Had the old digits not been selected, the new ones would have
  // met a field that was already full.
  EXPECT_EQ(signIns->calls.last(), u"verify 654321 me@example.com link"_s);
  signIns->succeed(account(u"g1"_s, u"me@example.com"_s));
  pumpUntil([&] { return out->finished; });
  EXPECT_EQ(*out->result, (InviteSignInResult{u"Rockers"_s, std::nullopt, u"Sam"_s}));
}

TEST_F(InviteSignInDialogTest, TheWideLayoutComesOnlyOnAWideWindowAfterAnOverflowAndStays) {
  // Two conditions are needed for the wide layout, and each is tried without the other: here an
  // overflow in a window 700 wide, later a window 900 wide with no overflow.
  givenSignInHub(700);
  auto out = prompt(u"My Band"_s);
  InviteSignInDialog* d = dialog();
  d->onBodyOverflowChanged(true);
  settle();
  EXPECT_FALSE(d->expanded());
  dismiss(d, out);

  resizeTo(900, 640);
  out = prompt(u"My Band"_s);
  // The first dialog is gone after `dismiss`, so the pointer has to be fetched again before use.
  d = dialog();
  d->onBodyOverflowChanged(false);
  EXPECT_FALSE(d->expanded());
  d->onBodyOverflowChanged(true);
  settle();
  ASSERT_TRUE(d->expanded());
  EXPECT_EQ(d->surface()->width(), hub::kInviteSignInWideWidth);
  writeTestImage(window->grab().toImage(), u"band_hub", u"invite_sign_in_form_wide"_s);
  type(d->bandNameField(), u"The Cats"_s);
  type(d->displayNameField(), u"Kim"_s);
  d->tiles()->emailTile()->click();
  settle();
  EXPECT_EQ(d->step(), InviteSignInStep::email);
  EXPECT_TRUE(d->expanded());
  EXPECT_EQ(d->surface()->width(), hub::kInviteSignInWideWidth);
  // The change goes one way. Widening can itself end the overflow, and turning back on that signal
  // would bring the overflow back and make the layout flip to and fro.
  d->onBodyOverflowChanged(false);
  EXPECT_TRUE(d->expanded());
  dismiss(d, out);
}

TEST_F(InviteSignInDialogTest, ASignedInUserWithAConfirmedNameAndANamedBandSeesNoDialog) {
  signIns->send(account(u"u1"_s, u"me@example.com"_s));
  storeOwnName(u"u1"_s, u"Robin"_s);
  givenSignInHub();
  auto out = prompt(u"Rockers"_s);
  // Everything the result needs is known already, so `prompt` returned because the task finished
  // and not because a dialog appeared.
  ASSERT_TRUE(out->finished);
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(*out->result, (InviteSignInResult{u"Rockers"_s, std::nullopt, u"Robin"_s}));
  // The default name still asks, and Continue answers.
  out = prompt(u"My Band"_s);
  InviteSignInDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  // The user has an account, so there is no provider to choose and `tiles()` is null. Only the
  // band name is asked, because "Robin" is stored under this uid.
  EXPECT_EQ(d->tiles(), nullptr);
  EXPECT_EQ(d->displayNameField(), nullptr);
  type(d->bandNameField(), u"The Cats"_s);
  d->continueWithNames();
  pumpUntil([&] { return out->finished; });
  EXPECT_EQ(*out->result, (InviteSignInResult{u"The Cats"_s, std::nullopt, u"Robin"_s}));
}

}  // namespace
