// The hub's sign-in runs: one at a time, the steps after every successful
// sign-in, cancellation, the sync hold a changed identity starts, and
// sign-out.

#include "band/active_band_controller.h"
#include "band/band_manager.h"
#include "band/terms_acceptance.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "screens/band_hub/band_screen.h"
#include "screens/band_hub/start_other_band_nudge.h"
#include "sync/active_sync_controller.h"
#include "sync/cloud_launch_guard.h"
#include "sync/remote/user_document_stores.h"
#include "sync/sync_status_controller.h"

namespace qv {

namespace {

// A run never waits for these; their own failures are logged by the
// runner, never shown.
void recordTermsAndConsent(const BandScreenInputs& inputs, const QString& uid, std::optional<bool> optIn) {
  // Consent is recorded only when optIn holds a value; false is a recorded answer too, while none
  // means this run didn't ask.
  if (inputs.termsAcceptance) runDetached(QStringLiteral("band hub terms record"), inputs.termsAcceptance->record(uid));
  if (optIn && inputs.marketingConsent)
    runDetached(QStringLiteral("band hub consent record"), inputs.marketingConsent->recordOptIn(*optIn, uid));
}

QCoro::Task<> signOutOf(std::shared_ptr<AuthService> auth) { co_await auth->signOut(); }

QCoro::Task<> signOutThrough(BandHubRunner& runner, std::shared_ptr<AuthService> auth) {
  std::function<QCoro::Task<>()> action = [auth] { return signOutOf(auth); };
  QCoro::Task<bool> running = runner.run(std::move(action), QString::fromUtf16(kSignOutFailed));
  co_await std::move(running);
}

}  // namespace

// Runs one sign-in from start to end: the provider's step, then the records, launch guard, band
// bootstrap and membership carry-over, then the hub's state. A second call during a run returns at
// once. Services come from the local copy of the inputs, and hub members are touched only while
// self is set.
QCoro::Task<> BandScreen::runSignIn(SignInStep step, bool offerMerge, bool recordMarketingConsent, QString address) {
  if (state_.signInBusy) co_return;
  QPointer<BandScreen> self(this);
  // The services outlive the hub; the run finishes its steps when the hub
  // closes after the sign-in, so that a changed account is carried over.
  const BandScreenInputs inputs = inputs_;
  std::optional<QString> previousUid;
  // Remembered before the step replaces the current user, to tell later whether the identity
  // changed.
  if (inputs.auth)
    if (const std::optional<AuthUser> current = inputs.auth->currentUser()) previousUid = current->uid;
  // The frame owns the cancellation; state_ and the phase handler only borrow it, so both are
  // detached when the run ends.
  auto cancellation = std::make_unique<SignInCancellation>(SignInPhase::browserWait);
  SignInCancellation* attempt = cancellation.get();
  const QMetaObject::Connection phases = connect(attempt, &SignInCancellation::phaseChanged, this, [this, attempt] {
    state_.signInPhase = attempt->phase();
    refreshSignIn();
  });
  state_.signInBusy = true;
  state_.signInCancellation = attempt;
  state_.signInPhase = SignInPhase::browserWait;
  state_.signInError.reset();
  state_.signInErrorDetails.reset();
  state_.signInTimedOut = false;
  refreshSignIn();

  bool succeeded = false;
  std::exception_ptr failure;
  try {
    std::optional<QString> carryOverToken;
    // Taken while the previous user is still signed in; after the step the current user may be
    // another one.
    if (previousUid && inputs.bandManager) carryOverToken = co_await inputs.bandManager->captureCarryOverToken();
    AuthUser user = co_await step(attempt);
    // Read after the step, so a box ticked while the browser was open still counts.
    const bool optIn = self && self->state_.marketingOptIn;
    recordTermsAndConsent(inputs, user.uid, recordMarketingConsent ? std::optional<bool>(optIn) : std::nullopt);
    if (recordMarketingConsent && self) self->state_.marketingOptIn = false;
    // From u1 to u2 is a change; keeping u1, or starting with nobody signed in, is not.
    const bool identityChanged = previousUid && *previousUid != user.uid;
    if (identityChanged && self) {
      // Only marked here; the hold itself starts when the run ends, even if a later step fails.
      self->state_.syncHoldPending = true;
      self->rebuild();
    }
    if (inputs.launchGuard) {
      co_await inputs.launchGuard->mayRunUnattended(user.uid);
      if (inputs.launchGuard->state() == CloudGuardState::paused) co_await inputs.launchGuard->runAttendedPhase();
    }
    if (inputs.bandManager) {
      // The bootstrap comes before the deletion check and the carry-over. An account awaiting
      // deletion is signed out first and then reported through the common failure path, so its
      // memberships are not carried over.
      co_await inputs.bandManager->bootstrapWithRecovery();
      if (inputs.bandManager->isDeletionPendingFor(user.uid)) {
        if (inputs.auth) co_await inputs.auth->signOut();
        throw AuthException(QString::fromUtf16(kAccountBeingDeleted));
      }
      if (identityChanged) co_await inputs.bandManager->carryOverMemberships(carryOverToken, *previousUid);
    }
    if (inputs.activeBand && inputs.activeBand->value() && inputs.activeSync)
      inputs.activeSync->invalidateRosterCache(*inputs.activeBand->value());
    if (self) self->nudge_->forceRecompute(self->state_.user, self->state_.bands);
    succeeded = true;
  } catch (...) {
    failure = std::current_exception();
  }

  disconnect(phases);
  // The borrowed pointer in state_ is cleared a few lines below, with no wait in between, so no
  // other UI code can use it after this.
  cancellation.reset();
  if (!self) co_return;
  if (failure) recordSignInFailure(failure, address);
  state_.signInBusy = false;
  state_.signInCancellation = nullptr;
  // Only a success drops the pending code; after a failure it stays, and the user can type it
  // again.
  if (succeeded && state_.pendingEmailCode) {
    state_.pendingEmailCode.reset();
    emailCodeResendTimer_.reset();
    state_.emailCodeResendReady = false;
  }
  if (state_.syncHoldPending) {
    state_.syncHoldPending = false;
    startSyncHold();
  }
  refreshSignIn();
  if (!state_.pendingEmailCode && !state_.inviteSignInOpen) restoreListFocus();
  // Last, when the run is no longer busy and the hub shows its result, as the offer may open a
  // sheet and wait for the user.
  if (succeeded && offerMerge && actions_.offerLocalBandMerge) co_await actions_.offerLocalBandMerge();
}

// Rethrows to sort the failure by type. A cancellation by the user leaves no error text, a timeout
// sets only its flag, and an AuthException shows its own message. Anything else gets the general
// text with the described exception as details.
void BandScreen::recordSignInFailure(std::exception_ptr failure, const QString& address) {
  try {
    std::rethrow_exception(failure);
  } catch (const SignInCancelledException& cancelled) {
    if (cancelled.timedOut()) state_.signInTimedOut = true;
  } catch (const AuthException& refused) {
    state_.signInError = refused.message();
    state_.signInErrorDetails = refused.detail();
  } catch (...) {
    state_.signInError = QString::fromUtf16(kSignInDidNotComplete);
    state_.signInErrorDetails = describeException(failure);
  }
  // Runs for every kind of failure, so the details never keep the address the user typed.
  state_.signInErrorDetails = detail::withoutAddress(state_.signInErrorDetails, address);
}

void BandScreen::startSyncHold() {
  state_.syncHold = true;
  // A sync already in error when the hold starts counts as the first error entry.
  state_.syncHoldErrorEntries = inputs_.syncStatus && inputs_.syncStatus->phase() == SyncPhase::error ? 1 : 0;
  armSyncHoldCeiling();
}

QCoro::Task<> BandScreen::signInWithGoogle(bool offerMerge) {
  std::shared_ptr<AuthService> auth = inputs_.auth;
  if (!auth) co_return;
  // The step holds its own reference to the service, so it stays alive until the run is over, even
  // without the hub.
  SignInStep step = [auth](SignInCancellation* c) { return auth->signInWithGoogle(c); };
  co_await runSignIn(std::move(step), offerMerge, true);
}

QCoro::Task<> BandScreen::signInWithApple(bool offerMerge) {
  std::shared_ptr<AuthService> auth = inputs_.auth;
  if (!auth) co_return;
  SignInStep step = [auth](SignInCancellation* c) { return auth->signInWithApple(c); };
  co_await runSignIn(std::move(step), offerMerge, true);
}

QCoro::Task<> BandScreen::linkGoogle(bool offerMerge) {
  std::shared_ptr<AuthService> auth = inputs_.auth;
  if (!auth) co_return;
  SignInStep step = [auth](SignInCancellation* c) { return auth->linkGoogleAccount(c); };
  // Linking passes false for the consent record, so the opt-in box is neither recorded nor reset.
  co_await runSignIn(std::move(step), offerMerge, false);
}

QCoro::Task<> BandScreen::linkApple(bool offerMerge) {
  std::shared_ptr<AuthService> auth = inputs_.auth;
  if (!auth) co_return;
  SignInStep step = [auth](SignInCancellation* c) { return auth->linkAppleAccount(c); };
  co_await runSignIn(std::move(step), offerMerge, false);
}

QCoro::Task<> BandScreen::runChosenProvider(detail::SignInProvider provider) {
  const bool anyone = inputs_.auth && inputs_.auth->currentUser();
  // E-mail: the invite dialog has already signed the user in by code.
  if (provider == detail::SignInProvider::email) co_return;
  const bool google = provider == detail::SignInProvider::google;
  // A signed-in user links the provider to the current account; with nobody signed in it is a
  // fresh sign-in. Neither offers a merge at the end.
  QCoro::Task<> run = anyone ? (google ? linkGoogle(false) : linkApple(false))
                             : (google ? signInWithGoogle(false) : signInWithApple(false));
  co_await std::move(run);
}

void BandScreen::cancelSignIn() {
  if (state_.signInBusy) {
    // Past this phase the run can't be called back, so the request is ignored.
    if (state_.signInPhase == SignInPhase::submitting) return;
    if (state_.signInCancellation) state_.signInCancellation->cancel();
    // Cancelling a run leaves a pending code in place; a further cancel, once idle, drops the
    // code.
    return;
  }
  if (state_.pendingEmailCode) cancelEmailCode();
}

void BandScreen::signOut() {
  // Clears the tick even when there is no service, so it doesn't carry over to the next person
  // signing in.
  if (state_.marketingOptIn) {
    state_.marketingOptIn = false;
    refreshSignIn();
  }
  std::shared_ptr<AuthService> auth = inputs_.auth;
  if (!auth) return;
  runDetached(this, QStringLiteral("band hub sign-out"), signOutThrough(runner_, std::move(auth)));
}

void BandScreen::setMarketingOptIn(bool value) {
  state_.marketingOptIn = value;
  refreshSignIn();
}

namespace detail {

std::optional<QString> withoutAddress(std::optional<QString> details, const QString& address) {
  const QString trimmed = address.trimmed();
  // An empty search text would match between all characters, so runs without an address leave the
  // details as they are.
  if (details && !trimmed.isEmpty()) details->replace(trimmed, QStringLiteral("(your email)"), Qt::CaseInsensitive);
  return details;
}

}  // namespace detail

}  // namespace qv
