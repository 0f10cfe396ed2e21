// The e-mail code on the hub: sending it, the 60 s wait before it may be
// sent again, redeeming it, dropping it, and the invite dialog's code run.

#include "core/errors.h"
#include "core/one_shot_timers.h"
#include "screens/band_hub/band_screen.h"
#include "ui/email_code_controls.h"

namespace qv {

QCoro::Task<std::optional<QString>> BandScreen::openEmailCodeDialog(QWidget* context, bool upgrade) {
  QPointer<BandScreen> self(this);
  // This lambda is not a coroutine itself. With the hub gone it throws at the call; otherwise it
  // hands back the task of sendEmailCode().
  SendEmailCode send = [self, upgrade](QString address) -> QCoro::Task<> {
    if (!self) throw StateError(QStringLiteral("The band hub closed"));
    return self->sendEmailCode(std::move(address), upgrade);
  };
  QCoro::Task<std::optional<QString>> dialog = showEmailCodeDialog(context, std::move(send));
  std::optional<QString> sentTo = co_await std::move(dialog);
  co_return sentTo;
}

// A failed send throws out of this coroutine before any hub state changes, so the caller has to
// report it. The code becomes pending, and the old error is cleared, only once the send has
// succeeded.
QCoro::Task<> BandScreen::sendEmailCode(QString address, bool upgrade) {
  std::shared_ptr<AuthService> auth = inputs_.auth;
  if (!auth) throw StateError(QStringLiteral("No sign-in service"));
  QPointer<BandScreen> self(this);
  co_await auth->sendEmailSignInCode(address);
  if (!self) co_return;
  state_.pendingEmailCode = detail::PendingEmailCode{.address = address, .upgradesGuest = upgrade};
  state_.signInError.reset();
  state_.signInErrorDetails.reset();
  armEmailCodeResendTimer();
}

// Begins the wait anew: any running timer is dropped, and resending stays off until the new one
// fires.
void BandScreen::armEmailCodeResendTimer() {
  emailCodeResendTimer_.reset();
  QPointer<BandScreen> self(this);
  OneShotTimers& timers = timers_ ? *timers_ : systemTimers();
  emailCodeResendTimer_ = timers.start(inputs_.limits.emailCodeResendDelay, [self] {
    if (!self) return;
    self->state_.emailCodeResendReady = true;
    self->refreshSignIn();
  });
  state_.emailCodeResendReady = false;
  refreshSignIn();
}

QCoro::Task<> BandScreen::resendEmailCode() {
  if (!state_.pendingEmailCode || !state_.emailCodeResendReady) co_return;
  QPointer<BandScreen> self(this);
  // Copied because the pending code can be reset while the send is under way, and the address is
  // needed again afterwards for the error details.
  const detail::PendingEmailCode code = *state_.pendingEmailCode;
  // Cleared before the first suspension, so a second press during the send returns at the test
  // above.
  state_.emailCodeResendReady = false;
  refreshSignIn();
  std::optional<QString> error;
  std::optional<QString> details;
  try {
    co_await sendEmailCode(code.address, code.upgradesGuest);
    // On success sendEmailCode() has already restarted the wait, so resending must not be made
    // ready here.
    co_return;
  } catch (const AuthException& refused) {
    error = refused.message();
    details = refused.detail();
  } catch (...) {
    error = QString::fromUtf16(kResendFailed);
    details = describeException(std::current_exception());
  }
  if (!self) co_return;
  // After a failure the user may try again at once, without waiting for a timer.
  state_.emailCodeResendReady = true;
  state_.signInError = error;
  state_.signInErrorDetails = detail::withoutAddress(details, code.address);
  refreshSignIn();
}

// Does nothing without a pending code or while another sign-in runs. The step holds copies of the
// code and address, so a cancel during the run cannot take them away.
QCoro::Task<> BandScreen::verifyEmailCode(QString code) {
  if (!state_.pendingEmailCode || state_.signInBusy) co_return;
  std::shared_ptr<AuthService> auth = inputs_.auth;
  if (!auth) co_return;
  const detail::PendingEmailCode pending = *state_.pendingEmailCode;
  SignInStep step = [auth, code, pending](SignInCancellation*) {
    return auth->verifyEmailSignInCode(code, pending.address, pending.upgradesGuest);
  };
  co_await runSignIn(std::move(step), true, !pending.upgradesGuest, pending.address);
}

void BandScreen::cancelEmailCode() {
  // Without this the timer could still fire and mark resending as ready when no code is pending.
  emailCodeResendTimer_.reset();
  state_.pendingEmailCode.reset();
  state_.emailCodeResendReady = false;
  state_.signInError.reset();
  state_.signInErrorDetails.reset();
  refreshSignIn();
}

QCoro::Task<detail::EmailCodeVerdict> BandScreen::verifySignInEmailCode(QString code, QString address, bool upgrade) {
  std::shared_ptr<AuthService> auth = inputs_.auth;
  detail::EmailCodeVerdict verdict;
  if (!auth) co_return verdict;
  QPointer<BandScreen> self(this);
  SignInStep step = [auth, code, address, upgrade](SignInCancellation*) {
    return auth->verifyEmailSignInCode(code, address, upgrade);
  };
  co_await runSignIn(std::move(step), false, !upgrade, address);
  // Success is judged by who is signed in after the run: a guest or no user at all counts as
  // failure.
  const std::optional<AuthUser> user = auth->currentUser();
  verdict.success = user && !user->isAnonymous;
  // The error texts are in the hub's state and can be read only while the hub exists. The verdict
  // itself needs just the auth service, which this frame keeps alive.
  if (!verdict.success && self) {
    verdict.error = state_.signInError;
    verdict.errorDetails = state_.signInErrorDetails;
  }
  co_return verdict;
}

}  // namespace qv
