// One account deletion from the band hub with the real sign-in service
// against the Firebase Auth emulator: the server asks for a fresh proof,
// which an e-mail code typed into "Confirm it's you" gives.

#include "deletion_fixture.h"

#include "auth/cloud_app_started.h"
#include "auth/firebase_auth_service.h"
#include "auth/identity_toolkit_client.h"
#include "core/one_shot_timers.h"
#include "fakes/host_vault.h"
#include "fakes/loopback_http_server.h"
#include "screens/band_hub/account_deletion_banner.h"
#include "screens/band_hub/account_deletion_flow.h"
#include "support/firebase_auth_emulator.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "ui/email_code_controls.h"
#include "ui/qv_dialog.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTest>

namespace qv::test {
namespace {

// Runs a whole deletion with real tokens: a user signs in, the band service refuses the first post
// with a 401, and the retry after a typed code is accepted. The auth service that startAuth builds
// talks to the emulator for tokens and to a loopback server for e-mail codes, so the verify route
// has to be set before a code is redeemed. The emulator is shared and the service's initialized
// state is global, which is why SetUp resets both before startAuth runs.
class DeletionEmulatorTest : public DeletionHubTest {
 protected:
  void SetUp() override {
    DeletionHubTest::SetUp();
    FirebaseAuthEmulator::shared().clearAccounts();
    FirebaseAuthService::resetInitializedForTesting();
    resetCloudAppStartedForTesting();
  }
  std::shared_ptr<FirebaseAuthService> startAuth() {
    const FirebaseAuthEmulator& emulator = FirebaseAuthEmulator::shared();
    FirebaseAuthStartup startup;
    startup.config.useEmulator = true;
    startup.config.endpoints = {QStringLiteral("fake-api-key"), emulator.identityToolkitBase(),
                                emulator.secureTokenBase()};
    startup.config.emailCodeBaseUrl = emailService.url({});
    startup.dataDirectory = data.path();
    startup.projectId = emulator.projectId();
    startup.vaultChannel = vault.call();
    return runTask(FirebaseAuthService::initialize(std::move(startup)));
  }
  void answerCustomTokenFor(const QString& uid) {
    // The token is fixed when the route is set, not when a code arrives, so the digits a test
    // posts do not matter, only the uid given here.
    emailService.route(
        QStringLiteral("/auth/email-code/verify"),
        LoopbackHttpServer::answering(
            200, QByteArray(R"({"customToken":")") + FirebaseAuthEmulator::customTokenFor(uid).toLatin1() + "\"}",
            "application/json"));
  }

  TempDir data;
  HostVault vault;
  LoopbackHttpServer emailService;
};

TEST_F(DeletionEmulatorTest, TheServersCallForAFreshProofIsAnsweredByAnEmailCode) {
  auto firebase = startAuth();
  const QString uid = QStringLiteral("u1");
  answerCustomTokenFor(uid);
  runTask(firebase->verifyEmailSignInCode(QStringLiteral("1"), QStringLiteral("a@b.c"), false));
  // The account's address, as the e-mail code service would have set it.
  IdentityToolkitClient toolkit(QStringLiteral("fake-api-key"), FirebaseAuthEmulator::shared().identityToolkitBase(),
                                systemTimers());
  ValueMap update;
  // The token is dereferenced, so the sign-in above must have finished first.
  update.set(QStringLiteral("idToken"), *runTask(firebase->getIdToken()));
  update.set(QStringLiteral("email"), QStringLiteral("a@b.c"));
  runTask(toolkit.call(QStringLiteral("accounts:update"), update));
  // This sign-in is the recent one that lets the unforced proof pass later without a dialog.
  runTask(firebase->backend().reauthenticateWithCustomToken(FirebaseAuthEmulator::customTokenFor(uid)));
  emailService.route(QStringLiteral("/auth/email-code/send"), LoopbackHttpServer::answering(200, ""));
  // The real service has to replace the fixture's before the hub is opened.
  authService = firebase;

  givenDeletionHub();
  // Only one refusal is queued, so the second post gets the service's normal answer.
  service.answerNext(QStringLiteral("/v1/me/delete-account"), 401, QStringLiteral("reauth_required"));
  startDeletion();
  confirmBoth();
  // The recent sign-in passed the first proof; the forced one asks.
  QvDialog* dialog = awaitDialog(QString::fromUtf16(kConfirmItsYouTitle));
  auto* card = dialog->findChild<EmailCodeCard*>();
  ASSERT_NE(card, nullptr);
  QTest::keyClicks(card->codeField(), QStringLiteral("123456"));
  // The long limit leaves room for real round trips to the emulator.
  pumpUntil([this] { return hub->deletionBanner() != nullptr; }, std::chrono::seconds(20));
  settleHub();
  // One refused post and one retry after the forced proof.
  EXPECT_EQ(service.requestCount(QStringLiteral("/v1/me/delete-account")), 2);
  EXPECT_EQ(hub->deletionBanner()->title(), u"Deletion requested");
  EXPECT_EQ(firebase->currentUser(), std::nullopt) << "signed out at the acceptance";
  // The stored request outlives the sign-out and still names the account.
  EXPECT_EQ(storedRequest()->uid, uid);
  EXPECT_EQ(topDialog(), nullptr);
}

}  // namespace
}  // namespace qv::test
