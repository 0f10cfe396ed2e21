// The account deletion from the band hub up to the accepted request: the
// confirmations, the proof of ownership with its waiting state, and the
// submission with its one retry. Cloud work is quiesced once before the
// post and resumed once after a failure.

#include "screens/band_hub/account_deletion_flow.h"

#include "account/account_deletion_service.h"
#include "backup/cloud_backup_service.h"
#include "band/active_band_controller.h"
#include "band/band_manager.h"
#include "band_service/join_api_client.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "menu/keyboard_dialogs.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "screens/band_hub/band_screen.h"
#include "sync/active_sync_controller.h"
#include "ui/dialog_route.h"
#include "ui/foundation/plain_text.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/view_assets.h"

#include <qcoro/qcorofuture.h>
#include <QUuid>

namespace qv {

namespace {

const QString kDeleteAccount = QStringLiteral("Delete account");
constexpr std::chrono::milliseconds kOtherAccountMessage{4000};

// Both the status and the error code must match; a 401 with another code counts as an ordinary
// failure and gets no second proof.
bool asksForFreshProof(const JoinApiException& refused) {
  return refused.status() == 401 && refused.error() == u"reauth_required";
}

// The hub's inputs outlive it; a submission that ends after the hub closed
// still gives the cloud work back.
void resumeCloudBindings(const BandScreenInputs& inputs, const std::shared_ptr<bool>& quiesced) {
  // The flag is shared by the hub, the service's callback and a running submission, so whichever
  // of them comes first resumes the work and a second call does nothing.
  if (!*quiesced) return;
  *quiesced = false;
  // The band active now is resumed, which need not be the one that was active when the work
  // stopped. Backup resumes even without an active band.
  const std::optional<QString> active = inputs.activeBand ? inputs.activeBand->value() : std::nullopt;
  if (active && inputs.activeSync) inputs.activeSync->resumeActiveBand(*active);
  if (inputs.cloudBackup) inputs.cloudBackup->resume();
}

// Takes its arguments by value because the hub that supplied them may be gone while this waits.
// The flag is set before the first wait, so if stopping fails halfway, resumeCloudBindings() still
// gives the work back.
QCoro::Task<> quiesceCloudBindings(BandScreenInputs inputs, std::shared_ptr<bool> quiesced) {
  // A retried post finds the work quiesced by the first one.
  if (*quiesced) co_return;
  *quiesced = true;
  if (inputs.activeSync) {
    QCoro::Task<> stopping = inputs.activeSync->quiesceActiveBand();
    co_await std::move(stopping);
  }
  if (inputs.cloudBackup) {
    QCoro::Task<> stopping = inputs.cloudBackup->quiesce();
    co_await std::move(stopping);
  }
}

}  // namespace

// Turns the preview into bullet lines and returns whether the user confirmed. Enter cancels on the
// final step, so pressing it out of habit does not delete an account.
QCoro::Task<bool> showAccountDeletionConfirmations(QWidget* context, AccountDeletionPreview preview) {
  std::vector<QWidget*> bullets;
  for (const QString& line : accountDeletionBullets(preview)) bullets.push_back(plainLabel(line));
  DestructiveConfirmOptions options;
  options.firstConfirmLabel = QStringLiteral("Continue");
  options.enterCancelsFinalStep = true;
  const bool confirmed =
      co_await showDestructiveConfirmDialog(context, std::move(bullets), kDeleteAccount, kDeleteAccount, options);
  co_return confirmed;
}

// One dialog serves a whole re-authentication. Each prompt() stores a promise in pending_ and
// waits for it; a submitted code fulfils it but leaves the dialog open and busy, and a further
// prompt() reuses that dialog to show the error.
EmailCodeReauthPrompter::EmailCodeReauthPrompter(std::shared_ptr<AuthService> auth) : auth_(std::move(auth)) {}

EmailCodeReauthPrompter::~EmailCodeReauthPrompter() {
  // Ends a prompt still waiting, which would otherwise hang, before the dialog goes.
  answer(std::nullopt);
  close();
}

EmailCodePrompt EmailCodeReauthPrompter::promptFor(QWidget* context) {
  QPointer<EmailCodeReauthPrompter> self(this);
  QPointer<QWidget> where(context);
  return [self, where](QString email, std::optional<QString> error) -> QCoro::Task<std::optional<QString>> {
    // The lambda is a plain function that returns prompt()'s task, so this exception leaves the
    // call itself and not a later co_await.
    if (!self || !where) throw SignInCancelledException(false);
    return self->prompt(where, std::move(email), std::move(error));
  };
}

QCoro::Task<std::optional<QString>> EmailCodeReauthPrompter::prompt(QWidget* context, QString email,
                                                                    std::optional<QString> error) {
  error_ = std::move(error);
  busy_ = false;
  email_ = email;
  // An earlier prompt still unanswered ends with no code before its promise is replaced.
  answer(std::nullopt);
  auto pending = std::make_shared<QPromise<std::optional<QString>>>();
  pending->start();
  pending_ = pending;
  if (!dialog_) {
    // Without a navigator this throws here, and the auth service ends.
    QCoro::Task<std::optional<bool>> shown = openDialog(context);
    runDetached(this, QStringLiteral("e-mail code re-authentication dialog"), whenClosed(std::move(shown)));
  } else {
    // The dialog is still open from the previous prompt; it becomes usable again and shows the new
    // error.
    refresh();
  }
  QFuture<std::optional<QString>> answered = pending->future();
  // Resumes after a code, a cancel, the dialog closing, a newer prompt or the destructor. Just
  // locals are used from here on, since the prompter may be gone; result() rethrows a failure
  // stored by whenClosed().
  co_await answered;
  co_return answered.result();
}

QCoro::Task<std::optional<bool>> EmailCodeReauthPrompter::openDialog(QWidget* context) {
  QPointer<EmailCodeReauthPrompter> self(this);
  DialogRouteOptions options;
  // A click beside the dialog does not close it, so a half-typed code is not lost that way.
  options.barrierDismissible = false;
  return showDialogRoute<bool>(
      context,
      [self](DialogCloser<bool> closer) -> QWidget* {
        self->closeDialog_ = [closer] { closer.dismiss(); };
        return self->buildDialog();
      },
      std::move(options));
}

// Cleans up when the route ends, however that came about. If a prompt is still waiting it gets an
// answer here, so the auth service is not left hanging; after cancel() or a submitted code
// pending_ is already empty and nothing is answered twice.
QCoro::Task<> EmailCodeReauthPrompter::whenClosed(QCoro::Task<std::optional<bool>> shown) {
  QPointer<EmailCodeReauthPrompter> self(this);
  std::exception_ptr failure;
  try {
    co_await std::move(shown);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  self->forgetDialog();
  std::shared_ptr<QPromise<std::optional<QString>>> pending = std::exchange(self->pending_, nullptr);
  if (!pending || pending->future().isFinished()) co_return;
  // The dialog could not open: the auth service learns why.
  if (failure)
    pending->setException(failure);
  else
    pending->addResult(std::nullopt);
  pending->finish();
}

void EmailCodeReauthPrompter::forgetDialog() {
  // The route deletes the card later; it must not reach this controller.
  if (card_) card_->setController(nullptr);
  // With dialog_ null, refresh() does nothing and the next prompt() opens a new dialog.
  closeDialog_ = nullptr;
  dialog_ = nullptr;
  card_ = nullptr;
}

QWidget* EmailCodeReauthPrompter::buildDialog() {
  QPointer<EmailCodeReauthPrompter> self(this);
  // The card must exist before dialogSpec() runs, which takes the theme and pixel ratio for the
  // resend icon from it.
  card_ = new EmailCodeCard(&controller_, cardInputs(), [self](const QString& code) {
    if (self) self->submit(code);
  });
  card_->setObjectName(QStringLiteral("reauth-email-code-card"));
  QvDialogSpec spec = dialogSpec();
  spec.content = card_;
  dialog_ = new QvDialog(std::move(spec));
  dialog_->setObjectName(QStringLiteral("reauth-email-code-dialog"));
  return dialog_;
}

EmailCodeCardInputs EmailCodeReauthPrompter::cardInputs() const {
  return EmailCodeCardInputs{.email = email_, .busy = busy_, .error = error_};
}

// Pushes busy_, error_ and email_ to both the dialog's buttons and the card; call it after
// changing one of them.
void EmailCodeReauthPrompter::refresh() {
  if (!dialog_) return;
  dialog_->setSpec(dialogSpec());
  if (card_) card_->setInputs(cardInputs());
}

QvDialogSpec EmailCodeReauthPrompter::dialogSpec() {
  QPointer<EmailCodeReauthPrompter> self(this);
  QvDialogSpec spec;
  spec.title = QString::fromUtf16(kConfirmItsYouTitle);
  spec.width = QvDialogWidth::form;
  spec.confirmLabel = QStringLiteral("Submit");
  spec.confirmKey = DialogConfirmKey::ctrlEnter;
  spec.confirmKeyHint = true;
  spec.onCancel = [self] {
    if (self) self->cancel();
  };
  DialogSecondaryAction resend{
      .label = QStringLiteral("Resend code"),
      .icon = viewIconOf(ViewIcon::refresh, 18, themeForPainting(card_).scheme.primary, card_->devicePixelRatioF())};
  // While a code is checked or resent, confirm and resend have no handler. Cancel keeps its own,
  // so the user can still leave.
  if (!busy_) {
    spec.onConfirm = [self] {
      if (self) self->controller_.submit();
    };
    resend.onPressed = [self] {
      if (self) runDetached(self, QStringLiteral("e-mail code resend"), self->resend(self->email_));
    };
  }
  spec.secondaryAction = std::move(resend);
  return spec;
}

// Sets busy before answering, so a second submit is ignored while the auth service checks the
// code. The dialog stays busy until the next prompt() or close().
void EmailCodeReauthPrompter::submit(const QString& code) {
  if (busy_) return;
  busy_ = true;
  refresh();
  answer(code);
}

void EmailCodeReauthPrompter::cancel() {
  // Taken out first, so whenClosed() finds no prompt to answer once the dialog has closed; the
  // empty answer is given below.
  std::shared_ptr<QPromise<std::optional<QString>>> pending = std::exchange(pending_, nullptr);
  close();
  if (pending && !pending->future().isFinished()) {
    pending->addResult(std::nullopt);
    pending->finish();
  }
}

// Sends a new code while the current prompt keeps waiting: pending_ is not touched. Success also
// clears an earlier error, because failure is then empty. Errors end up in the dialog and are not
// thrown on.
QCoro::Task<> EmailCodeReauthPrompter::resend(QString email) {
  QPointer<EmailCodeReauthPrompter> self(this);
  busy_ = true;
  refresh();
  std::optional<QString> failure;
  try {
    co_await auth_->sendEmailSignInCode(email);
  } catch (const AuthException& refused) {
    failure = refused.message();
  } catch (...) {
    failure = QString::fromUtf16(kResendCodeFailed);
  }
  if (!self) co_return;
  self->error_ = failure;
  self->busy_ = false;
  self->refresh();
}

void EmailCodeReauthPrompter::answer(std::optional<QString> code) {
  // The exchange empties pending_ before finish() can wake the waiting side, so a promise is
  // answered once. A call with nothing pending is harmless.
  std::shared_ptr<QPromise<std::optional<QString>>> pending = std::exchange(pending_, nullptr);
  if (!pending || pending->future().isFinished()) return;
  pending->addResult(std::move(code));
  pending->finish();
}

void EmailCodeReauthPrompter::close() {
  // Copied because forgetDialog() clears closeDialog_. Forgetting comes first, so the card is
  // detached from the controller before the route closes. A second close() finds no closer and
  // does nothing, which the destructor relies on.
  const std::function<void()> closing = closeDialog_;
  forgetDialog();
  if (closing) closing();
}

// The hub's side.

void BandScreen::wireDeletionActions() {
  // An action supplied from elsewhere takes precedence, and a repeated call changes nothing.
  if (actions_.deleteAccount) return;
  ownsDeletionFlow_ = true;
  QPointer<BandScreen> self(this);
  actions_.deleteAccount = [self] {
    if (self) runDetached(self, QStringLiteral("band hub account deletion"), self->deleteAccount(self));
  };
}

// Creates the service on first use and keeps it, so submission, polling and erasing share one
// instance. Throws StateError when the band service, auth or repositories are absent; callers that
// may run without them must check first.
std::shared_ptr<AccountDeletionService> BandScreen::accountDeletionService() {
  if (state_.accountDeletion) return state_.accountDeletion;
  std::shared_ptr<JoinApiClient> bandService = inputs_.bandManager ? inputs_.bandManager->bandService() : nullptr;
  if (!bandService || !inputs_.auth || !inputs_.repositories)
    throw StateError(QStringLiteral("Account deletion needs the band service"));
  QPointer<BandScreen> self(this);
  // Copies for the callback below, which must be able to stop the cloud work after the hub has
  // closed.
  const BandScreenInputs inputs = inputs_;
  const std::shared_ptr<bool> quiesced = deletionQuiesced_;
  AccountDeletionInputs deletion;
  deletion.auth = inputs_.auth;
  deletion.bandService = std::move(bandService);
  deletion.settings =
      std::shared_ptr<const SettingsRepository>(inputs_.repositories, &inputs_.repositories->settings());
  deletion.stopCloudBindings = [self, inputs, quiesced]() -> QCoro::Task<> {
    // A living hub stops its players as well; without one there is just the cloud work to quiesce.
    if (self) return self->stopCloudBindingsForDeletion();
    return quiesceCloudBindings(inputs, quiesced);
  };
  std::shared_ptr<BandManager> manager = inputs_.bandManager;
  deletion.forgetAccountLinkedBands = [manager](std::optional<QString> uid) {
    // A missing uid is passed on as an empty string.
    return manager->forgetAccountLinkedBands(uid.value_or(QString()));
  };
  deletion.newUuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
  deletion.timers = timers_;
  state_.accountDeletion = std::make_shared<AccountDeletionService>(std::move(deletion));
  return state_.accountDeletion;
}

QCoro::Task<> BandScreen::stopCloudBindingsForDeletion() {
  // The accepted request makes every cloud band a new local one, which
  // switches the active band: the players stop first, as on any switch.
  stopReferenceAudio();
  QCoro::Task<> stopping = quiesceCloudBindings(inputs_, deletionQuiesced_);
  co_await std::move(stopping);
}

// Does nothing unless a deletion has quiesced the work and not yet given it back.
void BandScreen::resumeCloudBindingsAfterFailedDeletion() { resumeCloudBindings(inputs_, deletionQuiesced_); }

// Entry point of the flow. It first lets a running recovery finish, because that may bring back a
// request already accepted, and then starts the deletion through the hub's runner.
QCoro::Task<> BandScreen::deleteAccount(QWidget* context) {
  if (state_.deletionRequest) co_return;
  QPointer<BandScreen> self(this);
  QPointer<QWidget> where(context);
  // A default-constructed QFuture counts as finished, so without a recovery this goes straight on.
  if (!state_.deletionRestore.isFinished()) {
    QFuture<void> restoring = state_.deletionRestore;
    co_await restoring;
  }
  // Refused at once while another hub action runs, whose wait stays.
  if (!self || self->state_.deletionRequest || self->busy()) co_return;
  std::function<QCoro::Task<>()> action = [self, where] {
    return self ? self->runAccountDeletion(where) : completedTask();
  };
  QCoro::Task<bool> running = self->runner_.run(std::move(action), kDeleteAccount + QStringLiteral(" failed"),
                                                QString::fromUtf16(kDeletionSessionLost));
  co_await std::move(running);
  // A wait that moved on to the submitting phase is still up here. Focus returns to the list if
  // this call ended it; after a cancel it was already restored.
  if (self && self->endReauthWait()) self->restoreListFocus();
}

// Preview, confirmations, proof of ownership, then the post. Until the post, a closed hub or a
// cancelled step just ends the flow. The service is held locally, so it lasts through the waits.
QCoro::Task<> BandScreen::runAccountDeletion(QPointer<QWidget> context) {
  QPointer<BandScreen> self(this);
  const std::shared_ptr<AccountDeletionService> service = accountDeletionService();
  const AccountDeletionPreview preview = co_await service->preview();
  if (!self || !context) co_return;
  const bool confirmed = co_await showAccountDeletionConfirmations(context, preview);
  if (!confirmed || !self || !context) co_return;
  const std::optional<ReauthResult> identity = co_await self->reauthenticateForDeletion(context);
  if (!identity || !self) co_return;
  // Read after the proof, because the proven uid decides whether a stored request belongs to this
  // account.
  std::optional<AccountDeletionRequest> stored = co_await service->restore();
  // A request stored for uid "a" is ignored when "b" has just proven ownership; one without a uid
  // is kept.
  if (stored && stored->uid && *stored->uid != identity->uid) stored.reset();
  if (stored && stored->stage != AccountDeletionStage::submitting) {
    // An earlier post was accepted: nothing goes out again.
    if (self) self->showDeletionRequest(*stored);
    co_return;
  }
  // A request still at stage submitting is posted again as it stands, not replaced by a new one.
  const AccountDeletionRequest request = stored ? *stored : service->newRequest(preview);
  if (!context) co_return;
  const std::optional<AccountDeletionRequest> accepted =
      co_await self->submitDeletionWithReauthRetry(context, service, request);
  if (accepted && self) self->showDeletionRequest(*accepted);
}

// Shows the hub's sign-in state as busy while ownership is being proven. state_.signInCancellation
// is a plain pointer into the object that reauthWait_ owns, so both must be cleared together, as
// endReauthWait() does.
std::shared_ptr<SignInCancellation> BandScreen::beginReauthWait() {
  // An earlier wait is closed first, so its phase changes no longer reach state_.
  endReauthWait();
  auto wait = std::make_shared<SignInCancellation>(SignInPhase::resolving);
  SignInCancellation* attempt = wait.get();
  reauthPhases_ = connect(attempt, &SignInCancellation::phaseChanged, this, [this, attempt] {
    state_.signInPhase = attempt->phase();
    refreshSignIn();
  });
  reauthWait_ = wait;
  state_.signInBusy = true;
  state_.signInCancellation = attempt;
  state_.signInPhase = SignInPhase::resolving;
  state_.reauthWaiting = true;
  refreshSignIn();
  return wait;
}

// Returns whether a wait was in progress, which lets callers restore the focus once although
// several paths end it.
bool BandScreen::endReauthWait() {
  if (!state_.reauthWaiting) return false;
  // The caller of beginReauthWait() may still hold the object, and a late phase change must not
  // write to state_.
  disconnect(reauthPhases_);
  reauthWait_.reset();
  state_.signInBusy = false;
  state_.signInCancellation = nullptr;
  state_.reauthWaiting = false;
  refreshSignIn();
  return true;
}

// Returns the proven identity, or nothing when the user cancelled or proved another account; other
// failures are rethrown. Each way out closes the prompter's dialog.
QCoro::Task<std::optional<ReauthResult>> BandScreen::reauthenticateForDeletion(QWidget* context, bool forceChallenge) {
  QPointer<BandScreen> self(this);
  std::shared_ptr<AuthService> auth = inputs_.auth;
  if (!auth) throw StateError(QStringLiteral("Not signed in"));
  auto prompter = std::make_shared<EmailCodeReauthPrompter>(auth);
  const std::shared_ptr<SignInCancellation> wait = beginReauthWait();
  const EmailCodePrompt ask = prompter->promptFor(context);
  // The dialog takes the place of the waiting state.
  EmailCodePrompt prompt = [self, ask, prompter](QString email, std::optional<QString> error) {
    if (self) self->endReauthWait();
    return ask(std::move(email), std::move(error));
  };
  std::optional<ReauthResult> identity;
  std::exception_ptr failure;
  try {
    identity = co_await auth->reauthenticate(wait.get(), std::move(prompt), forceChallenge);
  } catch (...) {
    failure = std::current_exception();
  }
  // A wait already submitting is not ended by endWait; deleteAccount() ends it once the runner is
  // done.
  const bool submitting = wait->phase() == SignInPhase::submitting;
  const auto endWait = [self, submitting] {
    if (self && !submitting) self->endReauthWait();
  };
  // Checked before the outcome, so an identity or an error that arrives after a cancel is dropped.
  if (wait->isCancelled()) {
    if (self && self->endReauthWait()) self->restoreListFocus();
    prompter->close();
    co_return std::nullopt;
  }
  if (!failure) {
    // Keeps the waiting state up through the post. If the e-mail dialog was shown, endReauthWait()
    // has already cleared reauthWait_, the comparison fails and the waiting state does not come
    // back.
    if (self && self->reauthWait_ == wait && wait->phase() != SignInPhase::resolving) wait->enterSubmitting();
    prompter->close();
    co_return identity;
  }
  try {
    // Rethrown just to sort it by type: another account gets its own message and an empty result,
    // everything else falls through to the cleanup and the final rethrow.
    std::rethrow_exception(failure);
  } catch (const ReauthAccountMismatch&) {
    if (self) {
      if (MessageBarHost* messages = MessageBarHost::of(self)) {
        messages->removeCurrentMessage();
        messages->showMessage(QString::fromUtf16(kDeletionOtherAccount), kOtherAccountMessage);
      }
    }
    endWait();
    prompter->close();
    co_return std::nullopt;
  } catch (...) {
  }
  endWait();
  prompter->close();
  std::rethrow_exception(failure);
}

// Posts the request and, if the server wants a fresh proof, asks for one and posts a second time.
// The cloud work stays quiesced between the two posts; each path without an accepted request
// resumes it.
QCoro::Task<std::optional<AccountDeletionRequest>> BandScreen::submitDeletionWithReauthRetry(
    QWidget* context, std::shared_ptr<AccountDeletionService> service, AccountDeletionRequest request) {
  QPointer<BandScreen> self(this);
  QPointer<QWidget> where(context);
  // Copied up front, because the work must be resumed even if the hub closes during a post.
  const BandScreenInputs inputs = inputs_;
  const std::shared_ptr<bool> quiesced = deletionQuiesced_;
  std::exception_ptr failure;
  bool freshProofAsked = false;
  std::optional<AccountDeletionRequest> accepted;
  try {
    accepted = co_await service->submit(request);
  } catch (const JoinApiException& refused) {
    // This refusal is not yet a failure, so nothing is resumed or thrown here.
    freshProofAsked = asksForFreshProof(refused);
    if (!freshProofAsked) failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    resumeCloudBindings(inputs, quiesced);
    std::rethrow_exception(failure);
  }
  if (!freshProofAsked) {
    // Signed out now: a later deletion by another account quiesces anew.
    *quiesced = false;
    co_return accepted;
  }
  if (!self || !where) {
    resumeCloudBindings(inputs, quiesced);
    co_return std::nullopt;
  }
  std::optional<ReauthResult> proof;
  try {
    // Passes true for forceChallenge, as the server has just refused the earlier proof.
    proof = co_await self->reauthenticateForDeletion(where, true);
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed or cancelled proof, or a closed hub, ends the deletion; the first post was refused,
  // so the cloud work resumes.
  if (failure || !proof || !self) {
    resumeCloudBindings(inputs, quiesced);
    if (failure) std::rethrow_exception(failure);
    co_return std::nullopt;
  }
  try {
    // The same request goes out again. A second refusal is final, even if it asks for a fresh
    // proof once more.
    accepted = co_await service->submit(request);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    resumeCloudBindings(inputs, quiesced);
    std::rethrow_exception(failure);
  }
  *quiesced = false;
  co_return accepted;
}

}  // namespace qv
