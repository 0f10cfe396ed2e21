// The account strip and its sign-in popover: the forms it shows, the
// backup line, the waiting card with its copy link, the popover's consent
// box, and errors that outlive a sign-out.

#include "hub_sign_in_fixture.h"

#include "core/background_task.h"
#include "screens/band_hub/account_strip.h"
#include "screens/band_hub/sign_in_popover.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/form_controls.h"
#include "ui/foundation/navigator.h"
#include "ui/sign_in_provider_tiles.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace hub = qv::detail;

namespace {

// Looks at the strip in two settings: alone on a page with inputs made by hand, and inside the
// full hub, where the sign-in fake holds each run until the test ends it. Runs begun with start()
// are detached, so a test can inspect the strip halfway, then succeed, fail or cancel the run and
// pump until signInBusy clears. The backup line comes from a plain function of the inputs and a
// given time, which is checked first without widgets and then as the strip shows it. Many steps
// also write an image of the window.
DeviceSnapshotSummary slot(const QString& device, QDateTime at) {
  DeviceSnapshotSummary summary;
  summary.slotId = QString::fromLatin1(kAccountSlotId);
  summary.deviceId = device;
  summary.backedUpAt = std::move(at);
  return summary;
}

class AccountStripTest : public HubSignInTest {
 protected:
  // Returns while the task may still be waiting for the sign-in fake. The test has to bring the
  // run to its end itself, or it would still be pending when the test finishes.
  void start(QCoro::Task<> task) {
    runDetached(u"test run"_s, std::move(task));
    settle();
  }
  // A strip alone on a page `width` wide, for its backup lines.
  hub::AccountStrip* givenStrip(hub::AccountStripInputs inputs, int width) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* strip = new hub::AccountStrip;
    column->addWidget(strip);
    // The stretch takes the spare height, so the strip keeps its own height at the top of the
    // page.
    column->addStretch(1);
    navigator->push(page);
    resizeTo(width, 200);
    strip->setInputs(std::move(inputs));
    settle();
    return strip;
  }
  // Takes the first theme choice whose brightness matches, and changes nothing if there is none.
  void setDarkTheme(bool dark) {
    for (AppThemeChoice choice : kAppThemeChoices) {
      AppTheme theme = buildAppTheme(choice);
      if (theme.isDark() == dark) {
        window->findChild<ThemeScope*>()->setTheme(std::move(theme));
        settle();
        return;
      }
    }
  }
  // Works only while the strip shows its signed-out form, which has the button. The result is null
  // if no popover opened, so callers assert it before use.
  hub::SignInPopoverContent* openPopover() {
    QTest::mouseClick(hub->accountStrip()->signInButton(), Qt::LeftButton);
    settle();
    return window->findChild<hub::SignInPopoverContent*>();
  }
};

TEST_F(AccountStripTest, TheBackupLineFollowsItsInputsInOrder) {
  // A fixed time makes the age exact: a snapshot 300 seconds older reads as "5m ago".
  const QDateTime now(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC);
  CloudBackupStatus here;
  here.thisDeviceId = u"d1"_s;
  here.account = slot(u"d1"_s, now.addSecs(-300));
  // Differs from `here` only in the device that made the snapshot, d2 instead of d1, and that
  // alone changes the line.
  CloudBackupStatus elsewhere = here;
  elsewhere.account = slot(u"d2"_s, now.addSecs(-300));
  CloudBackupStatus none;
  none.thisDeviceId = u"d1"_s;
  // `given` changes inputs that already have a signed-in user and backup available, so each case
  // states only what differs. `button` tells whether the line can be pressed.
  struct Case {
    const char* name;
    std::function<void(hub::AccountStripInputs&)> given;
    QString text;
    bool button;
  };
  // The paused case also sets the failed check, which shows that paused comes first. The loading
  // case sets nothing, so a status not yet loaded reads as checking.
  const std::vector<Case> cases = {
      {"this device", [&](auto& in) { in.backupStatusLoaded = true, in.backupStatus = here; }, u"Backed up 5m ago"_s,
       true},
      {"another device", [&](auto& in) { in.backupStatusLoaded = true, in.backupStatus = elsewhere; },
       u"Backup protects another device"_s, true},
      {"no backup yet", [&](auto& in) { in.backupStatusLoaded = true, in.backupStatus = none; },
       u"Automatic backup on - first backup pending"_s, true},
      {"paused", [](auto& in) { in.backupPaused = true, in.backupCheckFailed = true; }, u"Backup paused"_s, true},
      {"check failed", [](auto& in) { in.backupCheckFailed = true; }, u"Can't check backup right now"_s, true},
      {"loading", [](auto&) {}, u"Checking backup..."_s, true},
      {"a guest", [](auto& in) { in.backupAvailable = false; }, u"Ready to back up your bands"_s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hub::AccountStripInputs in;
    in.user = account(u"u1"_s, u"me@example.com"_s);
    in.backupAvailable = true;
    c.given(in);
    // The time is passed in, so this loop does not depend on the real clock.
    const hub::AccountBackupLine line = hub::accountBackupLine(in, now);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.button, c.button);
  }
  // Each line on a wide strip, and the compact strip without one.
  int i = 0;
  for (const Case& c : cases) {
    hub::AccountStripInputs in;
    in.user = account(u"u1"_s, u"me@example.com"_s);
    in.backupAvailable = true;
    c.given(in);
    hub::AccountStrip* strip = givenStrip(in, 720);
    EXPECT_EQ(strip->backupLineText(), c.text);
    writeTestImage(window->grab().toImage(), u"band_hub", u"account_strip_signed_in_wide_"_s + QString::number(i++));
    // The page is taken off again so that the next case's strip is not stacked on this one.
    navigator->pop();
    settle();
  }
  hub::AccountStripInputs in;
  in.user = account(u"u1"_s, u"me@example.com"_s);
  in.backupAvailable = true;
  // One pixel below the limit: at 479 the strip is compact and drops the backup line, and at 480
  // the line is back.
  hub::AccountStrip* strip = givenStrip(in, 479);
  EXPECT_TRUE(strip->compact());
  EXPECT_TRUE(strip->backupLineText().isEmpty());
  writeTestImage(window->grab().toImage(), u"band_hub", u"account_strip_signed_in_compact"_s);
  resizeTo(480, 200);
  EXPECT_EQ(strip->backupLineText(), u"Checking backup..."_s);
}

TEST_F(AccountStripTest, AGuestSeesThePlainReadyLineAndAPersonInsteadOfAnInitial) {
  // The guest is sent before the hub opens, so the strip starts in its signed-in form.
  signIns->send(guest(u"g1"_s));
  givenSignInHub();
  hub::AccountStrip* strip = hub->accountStrip();
  ASSERT_EQ(strip->form(), hub::AccountStrip::Form::signedIn);
  EXPECT_EQ(hub::accountStripLabel(guest(u"g1"_s)), u"Signed in as a guest"_s);
  auto* label = strip->findChild<QLabel*>(u"account-strip-label"_s);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), u"Signed in as a guest"_s);
  EXPECT_EQ(strip->backupLineText(), u"Ready to back up your bands"_s);
  // For a guest the line is plain text, so there is no button to find.
  EXPECT_EQ(strip->backupButton(), nullptr);
  snapshot(u"account_strip_guest"_s);
}

TEST_F(AccountStripTest, TheSignedOutStripOpensThePopoverWhoseBoxAlwaysStartsUnchecked) {
  setDarkTheme(false);
  givenSignInHub();
  hub::AccountStrip* strip = hub->accountStrip();
  ASSERT_EQ(strip->form(), hub::AccountStrip::Form::signedOut);
  EXPECT_EQ(hub->signInDoorFocus()->objectName(), u"Band Hub sign-in door"_s);
  snapshot(u"account_strip_signed_out"_s);

  // Consent is switched on first, so the unchecked box below proves that opening the popover
  // clears it and not just that it starts out false.
  hub->setMarketingOptIn(true);
  hub::SignInPopoverContent* popover = openPopover();
  ASSERT_NE(popover, nullptr);
  // Both the hub's state and the box must be cleared; if only the box were, a sign-in would carry
  // a consent the user does not see.
  EXPECT_FALSE(hub->state().marketingOptIn);
  EXPECT_FALSE(popover->consent()->checkBox()->isChecked());
  QWidget* surface = popover->parentWidget();
  EXPECT_GE(surface->width(), hub::kSignInPopoverMinWidth);
  EXPECT_LE(surface->width(), hub::kSignInPopoverMaxWidth);
  // It opens 4 below the button.
  QWidget* button = strip->signInButton();
  EXPECT_EQ(surface->mapTo(window.get(), QPoint(0, 0)).y(),
            button->mapTo(window.get(), QPoint(0, button->height())).y() + 4);
  // With the focus on the first tile the popover can be used from the keyboard at once.
  EXPECT_EQ(QApplication::focusWidget(), popover->tiles()->googleTile());
  writeTestImage(window->grab().toImage(), u"band_hub", u"sign_in_popover_light"_s);

  // The tick is made by hand this time and Esc leaves it set in the state, so the second opening
  // has to clear it again.
  popover->consent()->checkBox()->click();
  settle();
  EXPECT_TRUE(hub->state().marketingOptIn);
  key(Qt::Key_Escape);
  settle();
  EXPECT_EQ(window->findChild<hub::SignInPopoverContent*>(), nullptr);

  setDarkTheme(true);
  popover = openPopover();
  ASSERT_NE(popover, nullptr);
  EXPECT_FALSE(popover->consent()->checkBox()->isChecked());
  EXPECT_FALSE(hub->state().marketingOptIn);
  writeTestImage(window->grab().toImage(), u"band_hub", u"sign_in_popover_dark"_s);

  // A tile closes the popover, then signs in.
  key(Qt::Key_G);
  settle();
  EXPECT_EQ(window->findChild<hub::SignInPopoverContent*>(), nullptr);
  EXPECT_EQ(signIns->calls, QStringList{u"google"_s});
  signIns->succeed(account(u"u1"_s));
  // Ends the held run so that nothing is left waiting when the test is over.
  pumpUntil([this] { return !hub->state().signInBusy; });
  setDarkTheme(false);
}

TEST_F(AccountStripTest, CopySignInLinkAndLExistOnlyWhileTheBrowserWaitKnowsTheAddress) {
  givenSignInHub();
  start(hub->signInWithGoogle());
  hub::AccountStrip* strip = hub->accountStrip();
  ASSERT_EQ(strip->form(), hub::AccountStrip::Form::waiting);
  // The browser wait has begun but no address is known yet, so there is nothing to copy.
  EXPECT_EQ(strip->copyLinkButton(), nullptr);
  snapshot(u"account_strip_waiting_no_link"_s);

  const QString address = u"https://accounts.example.test/o/oauth2/auth?client_id=x"_s;
  // The address reaches the strip through the run's cancellation object, which the hub and the
  // sign-in share.
  signIns->cancellation()->setBrowserUrl(address);
  settle();
  ASSERT_NE(strip->copyLinkButton(), nullptr);
  snapshot(u"account_strip_waiting_with_link"_s);
  // An emptied clipboard makes sure that the address found below was put there by the key.
  QApplication::clipboard()->clear();
  // The key is sent to the focused widget, so the card needs the focus first.
  strip->waitingCard()->setFocus();
  key(Qt::Key_L);
  EXPECT_EQ(QApplication::clipboard()->text(), address);
  EXPECT_EQ(MessageBarHost::of(hub)->currentMessage(), QString::fromUtf16(hub::kSignInLinkCopied));

  // From here on the browser's part is over and its address is of no more use: the link button
  // goes, while Cancel stays.
  signIns->cancellation()->enterExchanging();
  settle();
  EXPECT_EQ(strip->copyLinkButton(), nullptr);
  ASSERT_NE(strip->cancelButton(), nullptr);
  // The first copy is still on the clipboard and would hide whether L does nothing now.
  QApplication::clipboard()->clear();
  strip->waitingCard()->setFocus();
  key(Qt::Key_L);
  EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
  EXPECT_EQ(hub::waitingCardText(SignInPhase::exchanging, false), u"Signing you in..."_s);
  // The fake has not been told to succeed or fail, so the cancel is what ends this run.
  strip->cancelButton()->click();
  pumpUntil([this] { return !hub->state().signInBusy; });
}

TEST_F(AccountStripTest, AnErrorOfASignedInRunStaysAfterSignOutUntilTheNextRun) {
  signIns->send(guest(u"g1"_s));
  givenSignInHub();
  // Linking is run as the signed-in guest, so its failure belongs to a run that had a user from
  // the start.
  start(hub->linkGoogle(false));
  signIns->fail(std::make_exception_ptr(AuthException(u"That Google account is already in use."_s, u"IN_USE"_s)));
  pumpUntil([this] { return !hub->state().signInBusy; });
  settle();
  hub::AccountStrip* strip = hub->accountStrip();
  ASSERT_EQ(strip->form(), hub::AccountStrip::Form::signedIn);
  auto* error = strip->findChild<QLabel*>(u"account-strip-error"_s);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text(), u"That Google account is already in use."_s);
  EXPECT_NE(strip->findChild<QWidget*>(u"account-strip-error-details"_s), nullptr);

  // A sent nullopt stands for the sign-out.
  signIns->send(std::nullopt);
  settle();
  ASSERT_EQ(strip->form(), hub::AccountStrip::Form::signedOut);
  // The strip has changed its form and may have built a new label, so the old pointer is not used
  // again.
  error = strip->findChild<QLabel*>(u"account-strip-error"_s);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text(), u"That Google account is already in use."_s);

  start(hub->signInWithGoogle());
  // The old error goes as soon as the new run starts, before its result is known.
  EXPECT_FALSE(hub->state().signInError.has_value());
  signIns->succeed(account(u"u1"_s));
  pumpUntil([this] { return !hub->state().signInBusy; });
}

TEST_F(AccountStripTest, WhileACodeIsRedeemedCancelAndResendAreDisabledAndSubmitSpins) {
  givenSignInHub();
  runTask(hub->sendEmailCode(u"me@example.com"_s, false));
  // A minute on the fake clock brings Resend to its enabled state. Otherwise its being disabled
  // during the redemption would show nothing.
  timers.advance(60s);
  settle();
  hub::AccountStrip* strip = hub->accountStrip();
  ASSERT_EQ(strip->form(), hub::AccountStrip::Form::code);
  EXPECT_TRUE(strip->resendButton()->isEnabled());
  // Five digits are one too few to submit by themselves, so the button is pressed, and the card
  // reports the short code.
  QTest::keyClicks(strip->codeCard()->codeField(), u"12345"_s);
  strip->submitButton()->click();
  settle();
  EXPECT_EQ(strip->codeCard()->shownError(), u"Enter the 6-digit code."_s);
  // The sixth digit completes 123456 and submits it without a click.
  QTest::keyClicks(strip->codeCard()->codeField(), u"6"_s);
  settle();
  EXPECT_EQ(signIns->calls.last(), u"verify 123456 me@example.com"_s);
  EXPECT_FALSE(strip->resendButton()->isEnabled());
  EXPECT_FALSE(strip->submitButton()->isEnabled());
  // The label is removed while the button shows that it is busy.
  EXPECT_TRUE(strip->submitButton()->text().isEmpty());
  snapshot(u"account_strip_code_busy"_s);
  signIns->fail(std::make_exception_ptr(AuthException(u"That code didn't work."_s, u"INVALID_OOB_CODE"_s)));
  pumpUntil([this] { return !hub->state().signInBusy; });
  settle();
  // A failed code must give the form back, so that the user can try another one.
  EXPECT_TRUE(strip->submitButton()->isEnabled());
  EXPECT_EQ(strip->codeCard()->shownError(), u"That code didn't work."_s);
  snapshot(u"account_strip_code_error"_s);
}

}  // namespace
