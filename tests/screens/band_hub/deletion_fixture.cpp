/*
 * Scripts an account deletion end to end: an auth service whose answers come from public fields,
 * and a hub test base that joins it to a real band manager, a client of the loopback band service
 * and a recording backup. A test seeds the band and shows the hub, drives the confirmation dialogs
 * by key presses, then reads back the stored request, the message and the recorded calls. The band
 * manager is built while the first hub's inputs are adjusted and is kept for later hubs, so fields
 * it takes, such as the auth service, have to be set before that hub.
 */
#include "deletion_fixture.h"

#include "account/account_deletion_request.h"
#include "band/band_manager_service.h"
#include "core/errors.h"
#include "fakes/recording_neighbours.h"
#include "repositories/settings_repository.h"
#include "support/run_task.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/qv_dialog.h"
#include "ui/widgets/message_bar_host.h"

#include <qcoro/qcorofuture.h>
#include <QLabel>

namespace qv::test {

QCoro::Task<std::optional<QString>> ReauthAuth::getIdToken() {
  std::optional<QString> token;
  // Without a user, or with `tokens` off, the answer is an empty optional, not an error. The token
  // is the one givenStoredRequest uses for "u1", so the fake service sees the same user from both.
  if (user && tokens) token = FakeBandService::testToken(user->uid);
  co_return token;
}

QCoro::Task<AuthUser> ReauthAuth::signInWithGoogle(SignInCancellation*) {
  // The co_return after the throw makes this a coroutine, so the error is kept in the task and
  // reaches the caller when it awaits, not at the call itself. The other sign-in methods forward
  // here and fail the same way.
  throw StateError(QStringLiteral("no sign-in here"));
  co_return AuthUser{};
}
QCoro::Task<AuthUser> ReauthAuth::linkGoogleAccount(SignInCancellation* c) { return signInWithGoogle(c); }
QCoro::Task<AuthUser> ReauthAuth::signInWithApple(SignInCancellation* c) { return signInWithGoogle(c); }
QCoro::Task<AuthUser> ReauthAuth::linkAppleAccount(SignInCancellation* c) { return signInWithGoogle(c); }
QCoro::Task<AuthUser> ReauthAuth::verifyEmailSignInCode(QString, QString, bool) { return signInWithGoogle(nullptr); }
QCoro::Task<AuthUser> ReauthAuth::signInAnonymously() { return signInWithGoogle(nullptr); }
QCoro::Task<> ReauthAuth::discardAnonymousIdentity(QString) { co_return; }

QCoro::Task<> ReauthAuth::sendEmailSignInCode(QString email) {
  // Recorded before the failure is thrown, so a refused send shows in `calls` too. Each send uses
  // up one queued failure: with one in the list, the first send fails and the second goes through.
  calls << QStringLiteral("send ") + email;
  if (!sendFailures.isEmpty()) std::rethrow_exception(sendFailures.takeFirst());
  co_return;
}

QCoro::Task<> ReauthAuth::signOut() {
  calls << QStringLiteral("signOut");
  send(std::nullopt);
  co_return;
}

void ReauthAuth::send(std::optional<AuthUser> next) {
  // Set before the announcement, so a listener that asks for currentUser() already gets the new
  // value.
  user = next;
  states.add(next);
}

void ReauthAuth::releaseBrowser() {
  // The member is emptied first, so a second call, or a call while no proof is held, does nothing.
  // TearDown relies on that, as it calls this after each test.
  if (std::shared_ptr<QPromise<void>> held = std::exchange(browser_, nullptr)) held->finish();
}

QCoro::Task<> ReauthAuth::browserProof(SignInCancellation* cancellation) {
  // The exchanging phase is entered even when the proof is not held, so a caller sees that step in
  // both cases.
  if (cancellation) cancellation->enterExchanging();
  if (!holdBrowser) co_return;
  auto held = std::make_shared<QPromise<void>>();
  held->start();
  browser_ = held;
  // The lambda shares ownership of the promise, so it can still finish it after releaseBrowser()
  // has let go of the member.
  if (cancellation) QObject::connect(cancellation, &SignInCancellation::cancelled, [held] { held->finish(); });
  QFuture<void> done = held->future();
  co_await done;
  // A release and a cancellation both end the wait by finishing the same promise; only this flag
  // tells them apart.
  if (cancellation && cancellation->isCancelled()) throw SignInCancelledException(false);
}

QCoro::Task<ReauthResult> ReauthAuth::reauthenticate(SignInCancellation* cancellation, EmailCodePrompt prompt,
                                                     bool forceChallenge) {
  calls << (forceChallenge ? QStringLiteral("reauth forced") : QStringLiteral("reauth"));
  if (!user) throw AuthException(QStringLiteral("You're not signed in on this device."));
  // Copied before the first wait, so the result names the user who started the proof even if
  // send() changes the user meanwhile.
  const QString uid = user->uid;
  if (!forceChallenge && recentSignIn) co_return ReauthResult{std::nullopt, uid};
  if (route == Route::browser) {
    QCoro::Task<> proving = browserProof(cancellation);
    co_await std::move(proving);
    // Checked after the proof has ended, so cancelling a held proof reports the cancellation and
    // not the mismatch.
    if (browserProvesAnotherAccount) throw ReauthAccountMismatch(QStringLiteral("another account's proof"));
    co_return ReauthResult{std::nullopt, uid};
  }
  const QString email = user->email.value_or(QString());
  QCoro::Task<> sending = sendEmailSignInCode(email);
  co_await std::move(sending);
  std::optional<QString> lastError;
  // The first prompt gets no error. A wrong code at attempt 0 gives the next prompt "4 tries
  // left"; at attempt 4 the text says "0 tries left" and, with no prompt to follow, leaves as the
  // AuthException below.
  for (int attempt = 0; attempt < 5; ++attempt) {
    QCoro::Task<std::optional<QString>> asking = prompt(email, lastError);
    const std::optional<QString> code = co_await std::move(asking);
    // A prompt that returns no code counts as cancelled by the user, and uses no further attempts.
    if (!code) throw SignInCancelledException(false);
    if (*code == otherAccountCode) throw ReauthAccountMismatch(QStringLiteral("another account's code"));
    if (*code == goodCode) co_return ReauthResult{std::nullopt, uid};
    lastError = QStringLiteral("That code didn't match. %1 tries left.").arg(4 - attempt);
  }
  throw AuthException(lastError.value_or(QStringLiteral("That code didn't work. Try again.")));
}

void DeletionHubTest::SetUp() {
  BandHubTest::SetUp();
  client = std::make_shared<JoinApiClient>(service.baseUrl(), std::chrono::milliseconds(800));
  activeSync->installHandlers({.resumeActiveBand = [this](const QString& id) { resumed << id; },
                               .quiesceActiveBand = [this]() -> QCoro::Task<> {
                                 ++quiesces;
                                 co_return;
                               }});
  auto backup = std::make_shared<RecordingCloudBackupService>(backupLog, CloudBackupInputs{});
  adjustInputs = [this, backup](BandScreenInputs& inputs) {
    // Built here and not in SetUp, so a test can still replace `authService` first. A reopened hub
    // gets the same manager; a change of `authService` after the first hub would reach the new
    // hub's inputs but not the manager.
    if (!manager) {
      manager = std::make_shared<DeviceBandManager>(BandManagerInputs{.activeBand = activeBand,
                                                                      .activeSync = activeSync,
                                                                      .bandService = client,
                                                                      .auth = authService,
                                                                      .repositories = repositories,
                                                                      .deletedBands = deleted,
                                                                      .erasedBands = erased,
                                                                      .erasureStore = nullptr,
                                                                      .bandRepositories = repositories,
                                                                      .unsyncedBands = unsynced,
                                                                      .timers = &timers});
    }
    inputs.auth = authService;
    inputs.bandManager = manager;
    inputs.activeSync = activeSync;
    inputs.cloudBackup = backup;
  };
  service.addBand(QStringLiteral("b1"), QStringLiteral("The Band"), QStringLiteral("C0DE42"), QStringLiteral("u1"));
  ValueMap identity;
  // The same address that givenDeletionHub gives the signed-in user.
  identity.set(QStringLiteral("email"), QStringLiteral("a@b.c"));
  identity.set(QStringLiteral("provider"), QStringLiteral("google.com"));
  service.setDeletionIdentity(identity);
}

void DeletionHubTest::TearDown() {
  // A proof still held would leave its coroutine waiting, so it is released while the hub and the
  // event loop are still there to finish it.
  reauth->releaseBrowser();
  if (hub && navigator->currentRoute() == hub) navigator->pop();
  drainEvents();
  // A status poll waits on these timers; woken with its hub gone, it ends.
  timers.advance(std::chrono::minutes(11));
  drainEvents();
  BandHubTest::TearDown();
  manager.reset();
}

BandScreen* DeletionHubTest::givenDeletionHub(int width) {
  givenBand(QStringLiteral("b1"), QStringLiteral("The Band"));
  givenMembership(QStringLiteral("b1"), QStringLiteral("u1"), QStringLiteral("Ann"), MembershipRole::Leader);
  runTask(database().customStatement(
      QStringLiteral("INSERT INTO songs (id, band_id, title, artist, tags_json, updated_at, updated_by, deleted) "
                     "VALUES ('s1', 'b1', 'Song', '', '[]', 0, 'u1', 0)"),
      {}, {QStringLiteral("songs")}));
  givenActiveBand(QStringLiteral("b1"));
  // A test that put another auth service in place keeps its own user; the scripted one is then not
  // signed in.
  if (authService == reauth) reauth->send(AuthUser{.uid = QStringLiteral("u1"), .email = QStringLiteral("a@b.c")});
  resizeTo(width, 640);
  givenHub();
  awaitRecovery();
  settleHub();
  return hub;
}

BandScreen* DeletionHubTest::reopenHub() {
  // The old hub is popped and its events drained before the next one is made. Database, settings
  // and manager stay, which is how the new hub comes to find a stored request.
  if (hub && navigator->currentRoute() == hub) navigator->pop();
  drainEvents();
  givenHub();
  awaitRecovery();
  settleHub();
  return hub;
}

AccountDeletionRequest DeletionHubTest::givenStoredRequest(AccountDeletionStage stage, bool accepted) {
  // Counted up before use, so the first request of a test is "op-1" with "receipt-1" and a second
  // one differs in both.
  const int n = ++storedRequests;
  AccountDeletionRequest request{.operationId = QStringLiteral("op-%1").arg(n),
                                 .receipt = QStringLiteral("receipt-%1").arg(n),
                                 .requestedAt = clock.nowUtc(),
                                 .ownedBandIds = {QStringLiteral("b1")},
                                 .uid = QStringLiteral("u1"),
                                 .stage = stage};
  if (stage == AccountDeletionStage::complete) request.localCleanupComplete = true;
  if (accepted) {
    // Sent through the real client with the same operation id and receipt that are stored below,
    // so the service's record and the local one describe one request.
    runTask(client->requestAccountDeletion(FakeBandService::testToken(QStringLiteral("u1")), request.operationId,
                                           request.ownedBandIds, request.receipt));
  }
  givenSetting(QStringView(kAccountDeletionRequestKey).toString(), encodeAccountDeletionRequest(request));
  return request;
}

std::optional<AccountDeletionRequest> DeletionHubTest::storedRequest() {
  return tryDecodeAccountDeletionRequest(storedSetting(QStringView(kAccountDeletionRequestKey).toString()));
}

void DeletionHubTest::startDeletion() {
  // A failed assertion returns from this helper only; the calling test runs on.
  ASSERT_TRUE(hub);
  hub->actions().deleteAccount();
  awaitDialog(QStringLiteral("Delete account"));
}

QvDialog* DeletionHubTest::topDialog() const {
  // Null both when the top route is no dialog route and when its dialog is not a QvDialog.
  auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
  return route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
}

QvDialog* DeletionHubTest::awaitDialog(const QString& title) {
  // The top dialog is looked up again on each check, because one dialog may give way to the next
  // while waiting. The return value is looked up once more after the drain.
  pumpUntil([&] { return topDialog() && topDialog()->isVisible() && topDialog()->accessibleName() == title; });
  drainEvents();
  return topDialog();
}

QStringList DeletionHubTest::bodyTexts(QvDialog* dialog) {
  QStringList texts;
  if (!dialog) return texts;
  QList<QLabel*> labels = dialog->body()->findChildren<QLabel*>();
  // findChildren follows the object tree, not the screen, so the labels are sorted by their height
  // within the dialog. Labels at equal height have no fixed order between them.
  std::sort(labels.begin(), labels.end(),
            [dialog](QLabel* a, QLabel* b) { return a->mapTo(dialog, QPoint()).y() < b->mapTo(dialog, QPoint()).y(); });
  for (QLabel* label : labels)
    if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
  return texts;
}

void DeletionHubTest::confirmBoth() {
  key(Qt::Key_Return);
  // The second dialog must be up before Y is pressed, or the key would go to the first. Nothing is
  // awaited after Y; the caller waits for the outcome.
  awaitDialog(QStringLiteral("Are you sure?"));
  key(Qt::Key_Y);
}

void DeletionHubTest::awaitRecovery() {
  // Unlike settleHub, a missing hub does not end this wait: recovery can only be read from an open
  // one.
  pumpUntil([this] { return hub && !hub->state().deletionRestore.isRunning(); });
  drainEvents();
}

void DeletionHubTest::settleHub() {
  drainEvents();
  // A hub that has closed counts as settled, since a finished action may have taken it away.
  pumpUntil([this] { return !hub || !hub->busy(); });
  drainEvents();
}

QString DeletionHubTest::message() const { return bars->currentMessage(); }

QStringList DeletionHubTest::liveBandIds() {
  QStringList ids;
  // Rows marked deleted and rows removed altogether are both absent, so this can't tell the two
  // apart. The ordering keeps comparisons with a fixed list stable.
  for (const ResultRow& row :
       runTask(database().select(QStringLiteral("SELECT id FROM bands WHERE deleted = 0 ORDER BY id"), {})))
    ids << row.values().front().toText();
  return ids;
}

QStringList DeletionHubTest::backupCalls() const { return backupLog->calls; }

}  // namespace qv::test
