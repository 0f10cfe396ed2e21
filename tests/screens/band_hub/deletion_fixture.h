#pragma once

// The band hub before and after an account deletion: the real library
// database and band manager, the band service fake on loopback that knows
// the signed-in user "u1" as the manager of the cloud band "b1" ("The
// Band"), a scripted re-authentication, counted quiesce and resume of the
// sync and the cloud backup, and fake timers for every wait.

#include "band_hub_fixture.h"

#include "account/account_deletion_request.h"
#include "band_service/join_api_client.h"
#include "fakes/fake_band_service.h"
#include "sync/active_sync_controller.h"

#include <QPromise>
#include <memory>

namespace qv {
class DeviceBandManager;
class QvDialog;
}  // namespace qv

namespace qv::test {

// Signed in as the test says; ID tokens are the band service fake's. A
// re-authentication passes at once after a recent sign-in unless a
// challenge is forced; else it proves by the browser (exchanging, held
// while `holdBrowser`) or by e-mail codes: up to five prompts, `goodCode`
// passes, `otherAccountCode` proves another account, any other code is
// refused with the text the next prompt gets. Calls are recorded in order:
// "reauth", "reauth forced", "send <address>", "signOut".
class ReauthAuth final : public AuthService {
 public:
  enum class Route { browser, emailCode };

  std::optional<AuthUser> currentUser() const override { return user; }
  Stream<std::optional<AuthUser>> authStateChanges() const override { return states.stream(); }
  QCoro::Task<std::optional<QString>> getIdToken() override;
  bool hasUnprovenRestoredSession() const override { return false; }
  QCoro::Task<AuthUser> signInWithGoogle(SignInCancellation*) override;
  QCoro::Task<AuthUser> linkGoogleAccount(SignInCancellation*) override;
  QCoro::Task<AuthUser> signInWithApple(SignInCancellation*) override;
  QCoro::Task<AuthUser> linkAppleAccount(SignInCancellation*) override;
  QCoro::Task<> sendEmailSignInCode(QString email) override;
  QCoro::Task<AuthUser> verifyEmailSignInCode(QString, QString, bool) override;
  QCoro::Task<AuthUser> signInAnonymously() override;
  QCoro::Task<> discardAnonymousIdentity(QString) override;
  QCoro::Task<ReauthResult> reauthenticate(SignInCancellation* cancellation, EmailCodePrompt prompt,
                                           bool forceChallenge) override;
  QCoro::Task<> signOut() override;

  // Makes `next` the current user and announces it.
  void send(std::optional<AuthUser> next);
  // Ends the held browser proof.
  void releaseBrowser();

  std::optional<AuthUser> user;
  mutable StreamController<std::optional<AuthUser>> states;
  QStringList calls;
  bool tokens = true;
  bool recentSignIn = false;
  Route route = Route::emailCode;
  bool holdBrowser = false;
  bool browserProvesAnotherAccount = false;
  QString goodCode = QStringLiteral("123456");
  QString otherAccountCode = QStringLiteral("999999");
  // The next sends fail with these.
  QList<std::exception_ptr> sendFailures;

 private:
  QCoro::Task<> browserProof(SignInCancellation* cancellation);
  std::shared_ptr<QPromise<void>> browser_;
};

class DeletionHubTest : public BandHubTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // The cloud band "b1" with a song, active, the user "u1" (a@b.c)
  // signed in (when the scripted auth serves), and a hub `width` wide.
  BandScreen* givenDeletionHub(int width = 900);
  // A second hub over the same database and settings, after the first
  // one closed.
  BandScreen* reopenHub();
  // A request of "u1" at `stage` with the ids "op-<n>" and "receipt-<n>",
  // stored; accepted: the fake service knows it.
  AccountDeletionRequest givenStoredRequest(AccountDeletionStage stage, bool accepted);
  std::optional<AccountDeletionRequest> storedRequest();

  // Starts "Delete account" and waits for the first confirmation.
  void startDeletion();
  // The dialog on top, or null.
  QvDialog* topDialog() const;
  // Waits for a dialog titled `title` on top.
  QvDialog* awaitDialog(const QString& title);
  // The texts of the labels in the dialog's body, top to bottom.
  static QStringList bodyTexts(QvDialog* dialog);
  // Both confirmation steps confirmed.
  void confirmBoth();
  // Waits for the hub's recovery of a stored request.
  void awaitRecovery();
  // Runs the loop until the hub is no longer busy.
  void settleHub();
  QString message() const;
  // The band ids of the rows that are not deleted.
  QStringList liveBandIds();
  // How often the sync was quiesced and resumed, and the backup's calls.
  int quiesces = 0;
  QStringList resumed;
  QStringList backupCalls() const;

  FakeBandService service;
  std::shared_ptr<JoinApiClient> client;
  std::shared_ptr<ReauthAuth> reauth = std::make_shared<ReauthAuth>();
  // What the hub and the band manager sign in with (set before the hub).
  std::shared_ptr<AuthService> authService = reauth;
  std::shared_ptr<ActiveSyncController> activeSync = std::make_shared<ActiveSyncController>();
  std::shared_ptr<DeviceBandManager> manager;
  std::shared_ptr<SeamLog> backupLog = std::make_shared<SeamLog>();
  int storedRequests = 0;
};

}  // namespace qv::test
