// Sign-in runs on the band hub: one at a time, cancelling by phase, what
// follows a sign-in (carry-over, sync hold, terms, consent, deletion, merge
// offer), the e-mail code and its resend wait, the own name and the menu
// anchors.

#include "hub_sign_in_fixture.h"

#include "core/background_task.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "screens/band_hub/account_strip.h"
#include "screens/band_hub/hub_menu_anchor.h"
#include "support/run_task.h"
#include "ui/foundation/navigator.h"
#include "ui/popup_menu_surface.h"

#include <gtest/gtest.h>
#include <QApplication>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace hub = qv::detail;

namespace {

// Drives one sign-in run step by step. A run cannot end by itself here, because the scripted
// service answers only when the test calls succeed() or fail(). The usual order is therefore
// start(), the answer, then finishRun().
class HubSignInRunTest : public HubSignInTest {
 protected:
  // Runs the task detached instead of to its end: waiting for it here would block, since the
  // answer it needs comes later in the same test body.
  void start(QCoro::Task<> task) {
    runDetached(u"test run"_s, std::move(task));
    settle();
  }
  // Waits only for the busy flag to drop. Tests that look at the strip's widgets or at work
  // following the run call settle() afterwards.
  void finishRun() {
    pumpUntil([this] { return !hub->state().signInBusy; });
  }
  // Gives -1 for a call that was not made.
  int indexOf(const QString& call) const { return bandManagerCalls().indexOf(call); }
};

TEST_F(HubSignInRunTest, ASecondSignInDuringTheBrowserWaitIsIgnoredAndTheFirstGoesOn) {
  givenSignInHub();
  start(hub->signInWithGoogle());
  ASSERT_TRUE(hub->state().signInBusy);
  EXPECT_EQ(hub->state().signInPhase, SignInPhase::browserWait);
  start(hub->signInWithApple());
  start(hub->signInWithGoogle());
  // One entry proves that neither the Apple run nor the second Google run reached the service
  // while the first was waiting.
  EXPECT_EQ(signIns->calls, QStringList{u"google"_s});

  // The answer goes to the first attempt, which the ignored ones must have left open.
  signIns->succeed(account(u"u1"_s, u"me@example.com"_s));
  finishRun();
  EXPECT_EQ(hub->state().user, account(u"u1"_s, u"me@example.com"_s));
  EXPECT_FALSE(hub->state().signInError.has_value());
}

TEST_F(HubSignInRunTest, EscWhileExchangingCancelsSilentlyAndTheStripShowsSignInAgain) {
  givenSignInHub();
  start(hub->signInWithGoogle());
  // The phase is moved by hand through the attempt's own cancellation object, which exists once
  // the run has started.
  signIns->cancellation()->enterExchanging();
  settle();
  // The waiting form is required first, so that the signed-out form below is known to come from
  // the Esc key and not from a strip that never changed.
  ASSERT_EQ(hub->accountStrip()->form(), hub::AccountStrip::Form::waiting);
  key(Qt::Key_Escape);
  finishRun();
  settle();
  // A cancel by the user is neither an error nor a timeout; the two fields are checked apart
  // because each has its own place in the state.
  EXPECT_FALSE(hub->state().signInError.has_value());
  EXPECT_FALSE(hub->state().signInTimedOut);
  ASSERT_EQ(hub->accountStrip()->form(), hub::AccountStrip::Form::signedOut);
  ASSERT_NE(hub->accountStrip()->signInButton(), nullptr);
  EXPECT_EQ(hub->accountStrip()->signInButton()->text(), u"Sign in"_s);
}

TEST_F(HubSignInRunTest, EscWhileSubmittingDoesNothingAndCancelIsDisabledWithItsReason) {
  givenSignInHub();
  start(hub->signInWithGoogle());
  signIns->cancellation()->enterSubmitting();
  settle();
  // Both ways to cancel are tried, the key and the direct call, since a disabled button alone
  // would not stop either of them.
  key(Qt::Key_Escape);
  hub->cancelSignIn();
  settle();
  // The attempt must still be open at the service as well as busy in the hub: a cancel that
  // reached only one side would leave the two out of step.
  EXPECT_TRUE(signIns->attemptOpen());
  EXPECT_TRUE(hub->state().signInBusy);
  QPushButton* cancel = hub->accountStrip()->cancelButton();
  ASSERT_NE(cancel, nullptr);
  EXPECT_FALSE(cancel->isEnabled());
  EXPECT_EQ(hub::waitingCancelTooltip(SignInPhase::submitting, false),
            u"Can't cancel now - the request is on its way"_s);
  // The run is let through to its end so that it does not stay open when the case is over.
  signIns->succeed(account(u"u1"_s));
  finishRun();
}

TEST_F(HubSignInRunTest, AGuestLinkedToAnotherAccountCarriesOverAfterTheBootstrapAndHoldsTheSync) {
  // The guest is sent before the hub is built, so the run starts with somebody signed in and is a
  // link, not a fresh sign-in.
  signIns->send(guest(u"g1"_s));
  bandManager->carryOverToken = u"token-of-g1"_s;
  givenSignInHub();
  start(hub->linkGoogle(true));
  // The guest's token is taken before the browser step.
  EXPECT_NE(indexOf(u"bands: captureCarryOverToken"_s), -1);
  // Nothing may be carried over yet: the browser step is still open and the new account is
  // unknown.
  EXPECT_EQ(indexOf(u"bands: carryOverMemberships (g1)"_s), -1);
  // The answer has another uid than the guest (u2 against g1). That difference is what calls for
  // the carry-over and the hold; the next test keeps the uid and gets neither.
  signIns->succeed(account(u"u2"_s, u"two@example.com"_s));
  finishRun();
  const int bootstrap = indexOf(u"bands: bootstrapWithRecovery"_s);
  const int carry = indexOf(u"bands: carryOverMemberships (g1)"_s);
  // Both positions are required to exist before they are compared, because -1 for a missing call
  // is less than any real position and would pass as "earlier".
  ASSERT_NE(bootstrap, -1);
  ASSERT_NE(carry, -1);
  EXPECT_LT(indexOf(u"guard: mayRunUnattended (u2)"_s), bootstrap);
  // The memberships of g1 move only after the bootstrap for u2 has run.
  EXPECT_LT(bootstrap, carry);
  // The token used is the one captured while the guest was still signed in.
  EXPECT_EQ(bandManager->carriedOverToken, u"token-of-g1"_s);
  EXPECT_EQ(activeSync->changedBandId(), u"b1"_s);
  EXPECT_TRUE(hub->state().syncHold);
  EXPECT_FALSE(hub->state().syncHoldPending);
  // Linking asks for no marketing answer, even when it ends in another account.
  EXPECT_TRUE(consent->calls.isEmpty());
  // The hold ends at its ceiling.
  timers.advance(59s);
  // The ceiling is 60 seconds: the hold still stands after 59 and falls with the one second more.
  EXPECT_TRUE(hub->state().syncHold);
  timers.advance(1s);
  EXPECT_FALSE(hub->state().syncHold);
}

TEST_F(HubSignInRunTest, ALinkThatKeepsTheUidRecordsNoConsentAndStartsNoHold) {
  signIns->send(guest(u"g1"_s));
  givenSignInHub();
  start(hub->linkApple(true));
  // The service answers with the guest's own uid, now with an address, so there are no memberships
  // to move from one account to another.
  signIns->succeed(account(u"g1"_s, u"kept@example.com"_s));
  finishRun();
  EXPECT_TRUE(consent->calls.isEmpty());
  EXPECT_FALSE(hub->state().syncHold);
  EXPECT_EQ(indexOf(u"bands: carryOverMemberships (g1)"_s), -1);
  // The terms are recorded even so, under the unchanged uid; only the consent belongs to a fresh
  // sign-in.
  EXPECT_EQ(terms->calls, QStringList{u"terms: record (g1)"_s});
}

TEST_F(HubSignInRunTest, AnAccountBeingDeletedIsSignedOutAgainWithItsMessage) {
  // Set before the run starts. The sign-in itself succeeds, and it is the check after it that
  // finds the deletion.
  bandManager->deletionPending = {u"u1"_s};
  givenSignInHub();
  start(hub->signInWithGoogle());
  signIns->succeed(account(u"u1"_s));
  finishRun();
  EXPECT_TRUE(signIns->calls.contains(u"signOut"_s));
  EXPECT_FALSE(hub->state().user.has_value());
  // The message has to outlast the sign-out that the run makes itself, or the user would be signed
  // out without a reason shown.
  EXPECT_EQ(hub->state().signInError, QString::fromUtf16(kAccountBeingDeleted));
  EXPECT_FALSE(hub->state().signInErrorDetails.has_value());
}

TEST_F(HubSignInRunTest, EachFailureOfARunShowsItsOwnWording) {
  // One row for each way a run can end badly. The fixture is passed to `fail` as an argument, so
  // the lambdas need no captures and the table can be built before the hub.
  struct Case {
    const char* name;
    std::function<void(HubSignInRunTest&)> fail;
    std::optional<QString> error;
    std::optional<QString> details;
    bool timedOut;
  };
  const std::vector<Case> cases = {
      {"refused",
       [](HubSignInRunTest& t) {
         // An AuthException brings its own wording for the user, and its code becomes the details.
         t.signIns->fail(std::make_exception_ptr(AuthException(u"That code has expired."_s, u"EXPIRED_OOB_CODE"_s)));
       },
       u"That code has expired."_s, u"EXPIRED_OOB_CODE"_s, false},
      {"timed out",
       [](HubSignInRunTest& t) { t.signIns->fail(std::make_exception_ptr(SignInCancelledException(true))); },
       std::nullopt, std::nullopt, true},
      {"bootstrap failed",
       [](HubSignInRunTest& t) {
         // Here the service accepts the sign-in and the step after it fails. The wording is then
         // the general one and the text of the failure goes to the details. The failing call is
         // named before succeed(), as the run goes on from there.
         t.bandCalls->failing = {u"bands: bootstrapWithRecovery"_s};
         t.signIns->succeed(account(u"u1"_s));
       },
       QString::fromUtf16(kSignInDidNotComplete), u"bands: bootstrapWithRecovery failed"_s, false},
  };
  givenSignInHub();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one hub and one set of fakes, so a failing call set by a case is cleared
    // before the next. The sign-out that follows ends any account a case left signed in.
    bandCalls->failing.clear();
    if (signIns->user) runTask(signIns->signOut());
    settle();
    start(hub->signInWithGoogle());
    c.fail(*this);
    finishRun();
    settle();
    // All three fields are compared each time, also where nothing is expected. The timeout case,
    // for example, has no error and no details, which shows that those of the refused case before
    // it are gone.
    EXPECT_EQ(hub->state().signInError, c.error);
    EXPECT_EQ(hub->state().signInErrorDetails, c.details);
    EXPECT_EQ(hub->state().signInTimedOut, c.timedOut);
  }
  // The timed-out line shows under the Sign in button.
  bandCalls->failing.clear();
  // The bootstrap case was last and its service had accepted u1, so the sign-out is needed to
  // reach the Sign in button again.
  runTask(signIns->signOut());
  start(hub->signInWithGoogle());
  signIns->fail(std::make_exception_ptr(SignInCancelledException(true)));
  finishRun();
  settle();
  EXPECT_NE(hub->accountStrip()->findChild<QWidget*>(u"account-strip-timed-out"_s), nullptr);
}

TEST_F(HubSignInRunTest, TermsAndConsentAreStartedNotAwaitedAndBothAnswersAreRecorded) {
  givenSignInHub();
  hub->setMarketingOptIn(true);
  start(hub->signInWithGoogle());
  signIns->succeed(account(u"u1"_s));
  // The terms and consent fakes hold their calls until TearDown(), so the run could not finish
  // here if it awaited either of them.
  finishRun();
  EXPECT_EQ(terms->calls, QStringList{u"terms: record (u1)"_s});
  EXPECT_EQ(consent->calls, QStringList{u"consent: u1 yes"_s});
  // The choice is used up by the run that recorded it. That is why the second sign-in below
  // records "no" without anyone having changed the choice.
  EXPECT_FALSE(hub->state().marketingOptIn);

  runTask(signIns->signOut());
  start(hub->signInWithApple());
  signIns->succeed(account(u"u2"_s));
  finishRun();
  EXPECT_EQ(consent->calls, (QStringList{u"consent: u1 yes"_s, u"consent: u2 no"_s}));
}

TEST_F(HubSignInRunTest, TheMergeOfferFollowsOnlyARunThatOffersIt) {
  int offers = 0;
  BandHubActions actions;
  // The action only counts, and ends at once, so that an offer cannot hold up a run.
  actions.offerLocalBandMerge = [&offers]() -> QCoro::Task<> {
    ++offers;
    co_return;
  };
  givenSignInHub(900, std::move(actions));
  // Started through the chooser's path, this run signs in as u1 just like the next one, but makes
  // no offer. Only the direct signInWithGoogle() below raises the count.
  start(hub->runChosenProvider(hub::SignInProvider::google));
  signIns->succeed(account(u"u1"_s));
  finishRun();
  // The busy flag may drop before the offer is made, so the queue is emptied before counting.
  // Without this a count of 0 would prove little.
  settle();
  EXPECT_EQ(offers, 0);
  runTask(signIns->signOut());
  start(hub->signInWithGoogle());
  signIns->succeed(account(u"u1"_s));
  finishRun();
  settle();
  EXPECT_EQ(offers, 1);
  // A failed run offers nothing.
  runTask(signIns->signOut());
  start(hub->signInWithGoogle());
  signIns->fail(std::make_exception_ptr(AuthException(u"No."_s)));
  finishRun();
  settle();
  // The count stays at the 1 of the run before.
  EXPECT_EQ(offers, 1);
}

TEST_F(HubSignInRunTest, TheChosenProviderLinksWhenAnyoneIsSignedInAndSignsInOtherwise) {
  givenSignInHub();
  // Nobody is signed in, so the choice is a plain sign-in and is recorded as "apple".
  start(hub->runChosenProvider(hub::SignInProvider::apple));
  signIns->succeed(guest(u"g1"_s));
  finishRun();
  // The guest g1 is signed in by now, so the same method links and "linkGoogle" is recorded.
  start(hub->runChosenProvider(hub::SignInProvider::google));
  signIns->succeed(account(u"g1"_s));
  finishRun();
  // Choosing e-mail makes no call to the service by itself: the list keeps its two entries. A code
  // is sent only once there is an address.
  start(hub->runChosenProvider(hub::SignInProvider::email));
  EXPECT_EQ(signIns->calls, (QStringList{u"apple"_s, u"linkGoogle"_s}));
}

// Sending a code can be run to its end with runTask(), as the fake answers a send at once.
// Checking a code waits for succeed() or fail() like any other run, so it goes through start().
class HubEmailCodeTest : public HubSignInRunTest {};

TEST_F(HubEmailCodeTest, ResendWaitsSixtySecondsAfterEachSendAndComesBackAtOnceWhenAResendFails) {
  givenSignInHub();
  runTask(hub->sendEmailCode(u"me@example.com"_s, false));
  // The second value says whether the code is for linking; here it is for a fresh sign-in.
  ASSERT_EQ(hub->state().pendingEmailCode, (hub::PendingEmailCode{u"me@example.com"_s, false}));
  EXPECT_FALSE(hub->state().emailCodeResendReady);
  timers.advance(59s);
  // The wait is 60 seconds, tried on both sides of its end: not ready at 59, ready with the one
  // second more.
  EXPECT_FALSE(hub->state().emailCodeResendReady);
  timers.advance(1s);
  EXPECT_TRUE(hub->state().emailCodeResendReady);

  runTask(hub->resendEmailCode());
  // A resend that goes through starts a full wait anew.
  EXPECT_FALSE(hub->state().emailCodeResendReady);
  timers.advance(60s);
  ASSERT_TRUE(hub->state().emailCodeResendReady);

  // Queued failures are used up by the sends that follow, one each, so this one hits only the next
  // resend.
  signIns->sendFailures.push_back(std::make_exception_ptr(StateError(u"socket closed"_s)));
  runTask(hub->resendEmailCode());
  // No time has been advanced since the failed send: the wait is dropped at once, because no new
  // code went out that would have to be waited for.
  EXPECT_TRUE(hub->state().emailCodeResendReady);
  // An error without wording of its own gets the general resend text, and its message moves to the
  // details. The AuthException further down shows its own message, with its code as details.
  EXPECT_EQ(hub->state().signInError, QString::fromUtf16(kResendFailed));
  EXPECT_EQ(hub->state().signInErrorDetails, u"socket closed"_s);

  signIns->sendFailures.push_back(
      std::make_exception_ptr(AuthException(u"Too many codes. Wait a bit."_s, u"RATE_LIMITED"_s)));
  runTask(hub->resendEmailCode());
  EXPECT_TRUE(hub->state().emailCodeResendReady);
  EXPECT_EQ(hub->state().signInError, u"Too many codes. Wait a bit."_s);
  EXPECT_EQ(hub->state().signInErrorDetails, u"RATE_LIMITED"_s);
  // The first send and three resends, the two failed ones included.
  EXPECT_EQ(signIns->calls.count(u"send me@example.com"_s), 4);
}

TEST_F(HubEmailCodeTest, TheAddressNeverReachesTheDetails) {
  givenSignInHub();
  runTask(hub->sendEmailCode(u"me@example.com"_s, false));
  timers.advance(60s);
  // The address is spelt with other capitals than the one typed, so the replacement must not
  // depend on case.
  signIns->sendFailures.push_back(std::make_exception_ptr(StateError(u"no route for Me@Example.com"_s)));
  runTask(hub->resendEmailCode());
  EXPECT_EQ(hub->state().signInErrorDetails, u"no route for (your email)"_s);

  // The same rule on the other path: checking a code reports through the run's own error handling,
  // not through the resend's.
  start(hub->verifyEmailCode(u"123456"_s));
  signIns->fail(std::make_exception_ptr(StateError(u"me@example.com refused"_s)));
  finishRun();
  EXPECT_EQ(hub->state().signInError, QString::fromUtf16(kSignInDidNotComplete));
  EXPECT_EQ(hub->state().signInErrorDetails, u"(your email) refused"_s);
}

TEST_F(HubEmailCodeTest, ACodeTypedWhileARunIsInProgressIsIgnoredAndSuccessDropsTheCode) {
  givenSignInHub();
  runTask(hub->sendEmailCode(u"me@example.com"_s, false));
  start(hub->verifyEmailCode(u"123456"_s));
  start(hub->verifyEmailCode(u"654321"_s));
  // Only the first code was passed on; the second was dropped, not kept for later.
  EXPECT_EQ(signIns->calls, (QStringList{u"send me@example.com"_s, u"verify 123456 me@example.com"_s}));
  signIns->succeed(account(u"u1"_s, u"me@example.com"_s));
  finishRun();
  EXPECT_FALSE(hub->state().pendingEmailCode.has_value());
  // The ended wait and the code go together: with no code pending there is nothing to send again.
  EXPECT_FALSE(hub->state().emailCodeResendReady);
  // The code for a fresh sign-in records the consent.
  EXPECT_EQ(consent->calls, QStringList{u"consent: u1 no"_s});
}

TEST_F(HubEmailCodeTest, AFailedCodeStaysPendingAndCancellingItClearsTheCardsError) {
  signIns->send(guest(u"g1"_s));
  givenSignInHub();
  // With true the code is meant to link the guest, which the recorded call shows by its closing
  // "link".
  runTask(hub->sendEmailCode(u"me@example.com"_s, true));
  start(hub->verifyEmailCode(u"111111"_s));
  EXPECT_EQ(signIns->calls.last(), u"verify 111111 me@example.com link"_s);
  signIns->fail(std::make_exception_ptr(AuthException(u"That code didn't work."_s, u"INVALID_CODE"_s)));
  finishRun();
  settle();
  // A wrong code does not end the step. The card stays, with the error inside it, so another code
  // can be typed.
  ASSERT_TRUE(hub->state().pendingEmailCode.has_value());
  ASSERT_NE(hub->accountStrip()->codeCard(), nullptr);
  EXPECT_EQ(hub->accountStrip()->codeCard()->shownError(), u"That code didn't work."_s);
  EXPECT_TRUE(consent->calls.isEmpty());
  // Esc with no run drops the code.
  key(Qt::Key_Escape);
  settle();
  EXPECT_FALSE(hub->state().pendingEmailCode.has_value());
  // The error belongs to the card, so it must go with it and not turn up on the strip afterwards.
  EXPECT_FALSE(hub->state().signInError.has_value());
  EXPECT_FALSE(hub->state().signInErrorDetails.has_value());
  // The form is signedIn and not signedOut because the guest was there before and a failed link
  // leaves it in place.
  EXPECT_EQ(hub->accountStrip()->form(), hub::AccountStrip::Form::signedIn);
}

TEST_F(HubEmailCodeTest, InTheNarrowLayoutAPendingCodeGivesTheWholeHubToTheStrip) {
  givenSignInHub(600);
  // The list is required at first, so that its absence below is the effect of the pending code and
  // not of the width of 600 alone.
  ASSERT_NE(hub->listPane(), nullptr);
  runTask(hub->sendEmailCode(u"me@example.com"_s, false));
  settle();
  EXPECT_EQ(hub->listPane(), nullptr);
  ASSERT_NE(hub->accountStrip(), nullptr);
  EXPECT_TRUE(hub->accountStrip()->inputs().ownsHub);
  snapshot(u"sign_in_code_step_narrow"_s);
  // Dropping the code must undo the takeover: the list comes back and the strip gives up the hub.
  hub->cancelEmailCode();
  settle();
  EXPECT_NE(hub->listPane(), nullptr);
  EXPECT_FALSE(hub->accountStrip()->inputs().ownsHub);
}

class HubOwnNameTest : public HubSignInRunTest {
 protected:
  void store(const QString& key, const QString& value) { givenSetting(key, value); }
};

// Runs the lookup of the user's own name over a table of stored rows and accounts. One hub serves
// all cases.
TEST_F(HubOwnNameTest, StoredAndAccountNamesNeverGiveAnAddress) {
  struct Case {
    const char* name;
    std::optional<AuthUser> user;
    std::vector<std::pair<QString, QString>> settings;
    std::optional<QString> memberName;
    ResolvedOwnName expected;
  };
  AuthUser addressed = account(u"u1"_s);
  // An address as display name stands for accounts that have no proper name.
  addressed.displayName = u"me@example.com"_s;
  AuthUser named = account(u"u1"_s);
  named.displayName = u"Robin"_s;
  // The flag in the expected value is true for a name found in the member row or the settings, and
  // false for one merely proposed from the account or for none. A guest's settings are stored
  // under "local", while its member row uses the real uid, so "ownName.g1" must be passed over.
  const std::vector<Case> cases = {
      {"a guest's member row is found by its real uid", guest(u"g1"_s), {}, u"Gee"_s, {true, u"Gee"_s}},
      {"a guest's stored names end in local",
       guest(u"g1"_s),
       {{u"ownName.g1"_s, u"Wrong"_s}, {u"ownName.local"_s, u"Local Me"_s}},
       std::nullopt,
       {true, u"Local Me"_s}},
      {"the band's name comes before the general one",
       guest(u"g1"_s),
       {{u"ownName.local"_s, u"Local Me"_s}, {u"bandOwnName.b1.local"_s, u"Band Me"_s}},
       std::nullopt,
       {true, u"Band Me"_s}},
      {"a stored address is skipped",
       named,
       {{u"bandOwnName.b1.u1"_s, u"me@example.com"_s}, {u"ownName.u1"_s, u"Rob"_s}},
       std::nullopt,
       {true, u"Rob"_s}},
      {"an e-mail-like display name becomes empty", addressed, {}, std::nullopt, {false, QString()}},
      {"a plain display name is proposed", named, {}, std::nullopt, {false, u"Robin"_s}},
      {"nobody signed in", std::nullopt, {}, std::nullopt, {false, QString()}},
  };
  givenSignInHub();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows of the case before would otherwise answer for this one, as several cases use the same
    // uid.
    runTask(database().customStatement(u"DELETE FROM settings"_s, {}, {u"settings"_s}));
    runTask(database().customStatement(u"DELETE FROM memberships"_s, {}, {u"memberships"_s}));
    for (const auto& [key, value] : c.settings) store(key, value);
    // The uid is read from the case's user, so a case with a member name must have a user too.
    if (c.memberName) givenMembership(u"b1"_s, c.user->uid, *c.memberName, MembershipRole::Member);
    signIns->send(c.user);
    // The rows are in place before the user is sent. The hub learns of both with a delay, so the
    // test waits for the user, and for the membership where there is one, before it asks for the
    // name.
    pumpUntil([&] { return hub->state().user == c.user; });
    if (c.memberName) pumpUntil([&] { return !hub->state().selectedMemberships.isEmpty(); });
    settle();
    EXPECT_EQ(runTask(hub->resolveOwnName(u"b1"_s)), c.expected);
  }
}

TEST(HubMenuAnchorTest, ATallControlOpensNearTheBottomCentreAndAShortOneFourBelowIt) {
  const QSize overlay(1000, 700);
  // The control fills 600 of the overlay's 700 in height, so a menu under it would have little
  // room. The anchor is then 120 left of the centre (1000 / 2 - 120 = 380) and 200 above the
  // bottom (700 - 200 = 500). A menu 180 high ends at 680 and fits; one 260 high has to start at
  // 700 - 260 = 440.
  const hub::MenuAnchor tall = hub::menuAnchorBelow(QRect(0, 0, 1000, 600), overlay);
  EXPECT_EQ(tall.line.topLeft(), QPoint(380, 500));
  EXPECT_EQ(hub::menuPositionAt(tall, QSize(300, 180), overlay), QPoint(380, 500));
  // Moved up as far as it needs to fit.
  EXPECT_EQ(hub::menuPositionAt(tall, QSize(300, 260), overlay), QPoint(380, 440));

  // A short control has the menu 4 under its lower edge: 50 + 30 + 4 = 84. On the left side the
  // left edges line up, at 100.
  const hub::MenuAnchor left = hub::menuAnchorBelow(QRect(100, 50, 80, 30), overlay);
  EXPECT_EQ(hub::menuPositionAt(left, QSize(300, 200), overlay), QPoint(100, 84));
  // Near the right side the right edges line up instead: 880 + 80 = 960, less the menu's 300,
  // gives 660. From 880 a menu that wide would end at 1180, outside the overlay.
  const hub::MenuAnchor right = hub::menuAnchorBelow(QRect(880, 50, 80, 30), overlay);
  EXPECT_TRUE(right.alignRight);
  EXPECT_EQ(hub::menuPositionAt(right, QSize(300, 200), overlay), QPoint(660, 84));
}

TEST_F(HubOwnNameTest, TheChooserFromACommandOpensAtTheBottomCentreAndChoosingGoogleLinks) {
  // The guest is what makes the chosen provider link instead of signing in.
  signIns->send(guest(u"g1"_s));
  givenSignInHub();
  key(Qt::Key_U);
  auto* menu = window->findChild<PopupMenuSurface*>(u"upgrade-chooser"_s);
  ASSERT_NE(menu, nullptr);
  QWidget* overlay = navigator;
  // Both points are mapped to the window and subtracted, which gives the menu's place in the
  // overlay's coordinates whatever the two widgets' parents are.
  const QPoint at = menu->mapTo(window.get(), QPoint(0, 0)) - overlay->mapTo(window.get(), QPoint(0, 0));
  EXPECT_EQ(at.x(), overlay->width() / 2 - 120);
  // The same rule as for a tall control: 200 above the bottom, or higher when the menu itself is
  // taller than 200.
  EXPECT_EQ(at.y(), std::min(overlay->height() - 200, overlay->height() - menu->height()));
  EXPECT_GE(menu->width(), 260);
  EXPECT_LE(menu->width(), 320);
  // The first row must have the focus, since the Return key below chooses whatever row has it.
  EXPECT_EQ(QApplication::focusWidget(), menu->rows().front());
  snapshot(u"upgrade_chooser_menu"_s);
  key(Qt::Key_Return);
  settle();
  EXPECT_EQ(signIns->calls, QStringList{u"linkGoogle"_s});
  // Choosing the row started a run, which is answered so that it does not stay open at the end.
  signIns->succeed(account(u"u2"_s));
  finishRun();
}

}  // namespace
