/*
 * Runs the whole service in development mode against the Firebase Auth emulator, with a loopback
 * server playing the email code service. The fixture holds the data folder and the vault, so
 * letting one service go and calling start() again plays a restart of the app with the same
 * session. The tests follow a session through guest sign-in, restore, linking, email codes,
 * re-authentication and sign-out. Beside the returned user they check what is left behind: the
 * vault's secret, the record of the last provider, the announced states and the log.
 */
#include "auth/firebase_auth_service.h"

#include "auth/cloud_app_started.h"
#include "auth/identity_toolkit_client.h"
#include "auth/last_sign_in_provider_store.h"
#include "auth/sign_in_cancellation.h"
#include "auth/token_claims.h"
#include "core/one_shot_timers.h"
#include "fakes/host_vault.h"
#include "fakes/loopback_http_server.h"
#include "support/captured_stderr.h"
#include "support/firebase_auth_emulator.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QFile>

namespace qv {
namespace {

using test::CapturedStderr;
using test::FirebaseAuthEmulator;
using test::LoopbackHttpServer;
using test::runTask;
using test::TempDir;

// The tests share one emulator and the process-wide startup flags, so SetUp clears both; otherwise
// accounts of an earlier test could already own an identity used here.
class FirebaseAuthServiceEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    FirebaseAuthEmulator::shared().clearAccounts();
    FirebaseAuthService::resetInitializedForTesting();
    resetCloudAppStartedForTesting();
  }

  FirebaseAuthConfig config() {
    const FirebaseAuthEmulator& emulator = FirebaseAuthEmulator::shared();
    FirebaseAuthConfig c;
    // In this mode Google and Apple sign-ins need no browser strategy, which is why start() sets
    // none.
    c.useEmulator = true;
    c.endpoints = {QStringLiteral("fake-api-key"), emulator.identityToolkitBase(), emulator.secureTokenBase()};
    c.emailCodeBaseUrl = emailService.url({});
    return c;
  }
  // Calling it a second time in a test restores what the first service stored. The tests here let
  // the earlier service go before they do so.
  std::shared_ptr<FirebaseAuthService> start() {
    FirebaseAuthStartup startup;
    startup.config = config();
    startup.dataDirectory = data.path();
    startup.projectId = QStringLiteral("demo-quorvella");
    startup.vaultChannel = vault.call();
    return runTask(FirebaseAuthService::initialize(std::move(startup)));
  }
  // Sets the answer to the next code check. It stays in force until another call replaces it.
  void answerCodes(int status, QByteArray body) {
    emailService.route(QStringLiteral("/auth/email-code/verify"),
                       LoopbackHttpServer::answering(status, std::move(body), "application/json"));
  }
  // Answers as if the code were right, with a token for the given uid. The uid decides which
  // account the service ends up signed in to.
  void answerCustomTokenFor(const QString& uid) {
    answerCodes(200, QByteArray(R"({"customToken":")") + FirebaseAuthEmulator::customTokenFor(uid).toLatin1() + "\"}");
  }
  // Every file of the data folder and the log hold no token.
  void expectNoTokensIn(const QString& log, const QStringList& tokens) {
    // Reads the files as they are at the time of the call, so it belongs after the steps that
    // might have written a token. A failure prints neither the text nor the token.
    QDirIterator files(data.path(), QDir::Files, QDirIterator::Subdirectories);
    QStringList contents{log};
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.open(QIODevice::ReadOnly)) contents << QString::fromUtf8(file.readAll());
    }
    for (const QString& token : tokens) {
      for (const QString& text : contents) EXPECT_FALSE(text.contains(token)) << "a token leaked";
    }
  }

  TempDir data;
  // Kept across restarts of the service, as the Secret Service is.
  test::HostVault vault;
  LoopbackHttpServer emailService;
};

TEST_F(FirebaseAuthServiceEmulator, AGuestSessionIsRestoredUnprovenUntilTheFirstToken) {
  CapturedStderr log;
  QString uid;
  {
    // The inner block ends the first service, so the second one has only the vault and the data
    // folder to go by.
    auto first = start();
    EXPECT_TRUE(FirebaseAuthService::initialized());
    EXPECT_TRUE(cloudAppStarted());
    uid = runTask(first->signInAnonymously()).uid;
    EXPECT_FALSE(first->hasUnprovenRestoredSession());
    // The session must be in the vault before the restart, and the secret is read from there again
    // at the end.
    ASSERT_TRUE(vault.secret());
  }
  auto second = start();
  EXPECT_EQ(second->currentUser()->uid, uid);
  EXPECT_TRUE(second->currentUser()->isAnonymous);
  // The restored user is known before any server has confirmed it. The first token fetched below
  // is what turns the session into a proven one.
  EXPECT_TRUE(second->hasUnprovenRestoredSession());
  const auto token = runTask(second->getIdToken());
  ASSERT_TRUE(token);
  EXPECT_FALSE(second->hasUnprovenRestoredSession());
  const QString logged = log.finish();
  // The log names only the first 8 characters of the uid, enough to recognise an account.
  EXPECT_TRUE(logged.contains(QStringLiteral("Firebase auth restore: app=quorvella source=currentUser uid=") +
                              uid.left(8) + QStringLiteral(" provider=anonymous")))
      << logged.toStdString();
  // The vault is where the refresh token belongs. It is taken from there so that the log and the
  // data folder can be searched for it.
  const QByteArray secret = *vault.secret();
  const QString refresh = parseJson(QString::fromUtf8(secret)).member(QStringLiteral("refreshToken"))->toString();
  expectNoTokensIn(logged, {*token, refresh});
}

TEST_F(FirebaseAuthServiceEmulator, DevelopmentGoogleAndAppleSignInOpenNoBrowser) {
  auto auth = start();  // no strategies at all: nothing could open a browser
  const AuthUser google = runTask(auth->signInWithGoogle(nullptr));
  EXPECT_TRUE(google.signedInWithGoogle);
  EXPECT_EQ(LastSignInProviderStore::inDataDirectory(data.path()).read()->providerId, u"google.com");
  SignInCancellation cancellation;
  const AuthUser apple = runTask(auth->signInWithApple(&cancellation));
  EXPECT_FALSE(apple.signedInWithGoogle);
  EXPECT_NE(apple.uid, google.uid);
  // The phase stays at the last step reached; a finished sign-in does not reset it.
  EXPECT_EQ(cancellation.phase(), SignInPhase::exchanging);
}

TEST_F(FirebaseAuthServiceEmulator, AGuestLinksGoogleAndLinkingAnOwnedIdentitySwitchesToItsOwner) {
  auto auth = start();
  const QString guest = runTask(auth->signInAnonymously()).uid;
  // Nobody owns the Google identity yet, so the guest is upgraded in place and keeps its uid.
  const AuthUser linked = runTask(auth->linkGoogleAccount(nullptr));
  EXPECT_EQ(linked.uid, guest);
  EXPECT_FALSE(linked.isAnonymous);
  EXPECT_TRUE(linked.signedInWithGoogle);

  // The development sign-in gives the same Google identity again, and by now the first user owns
  // it. Linking it to a new guest therefore ends in a switch to that user.
  runTask(auth->signOut());
  const QString second = runTask(auth->signInAnonymously()).uid;
  QList<std::optional<AuthUser>> states;
  Subscription listening = auth->authStateChanges().listen([&](const std::optional<AuthUser>& u) { states << u; });
  const AuthUser switched = runTask(auth->linkGoogleAccount(nullptr));
  EXPECT_EQ(switched.uid, guest);  // the owner of the Google identity
  EXPECT_NE(switched.uid, second);
  EXPECT_EQ(auth->currentUser()->uid, guest);
  // The last entry is read next, so an empty list has to stop the test here.
  ASSERT_FALSE(states.isEmpty());
  EXPECT_EQ(states.last()->uid, guest);
}

TEST_F(FirebaseAuthServiceEmulator, AnEmailCodeSignsInAsPasswordAndAnUnprovenGuestSendsNoToken) {
  {
    // Leaves a guest session in the vault. The service started after this block restores it
    // without having confirmed it.
    auto first = start();
    runTask(first->signInAnonymously());
  }
  auto auth = start();
  ASSERT_TRUE(auth->hasUnprovenRestoredSession());
  answerCustomTokenFor(QStringLiteral("email-user-7"));
  QList<std::optional<AuthUser>> states;
  Subscription listening = auth->authStateChanges().listen([&](const std::optional<AuthUser>& u) { states << u; });
  CapturedStderr log;
  // The guest is still unproven, so its token is not sent along with the code. The check on the
  // authorization header below depends on no getIdToken() call having come first.
  const AuthUser user = runTask(auth->verifyEmailSignInCode(QStringLiteral("123456"), QStringLiteral("a@b.c"), true));
  EXPECT_EQ(user.uid, u"email-user-7");
  EXPECT_FALSE(emailService.requests().last().headers.contains("authorization"));
  // The restored guest was replaced, not signed out first.
  EXPECT_FALSE(states.contains(std::nullopt));
  ASSERT_FALSE(states.isEmpty());
  EXPECT_EQ(states.last()->uid, u"email-user-7");
  listening.cancel();
  // A session that came from an email code is recorded under the provider id "password".
  EXPECT_EQ(LastSignInProviderStore::inDataDirectory(data.path()).read(),
            (LastSignInProvider{QStringLiteral("password"), QStringLiteral("email-user-7")}));
  // Only the middle part of the custom token is searched for, so it would be found even where the
  // token was stored or logged without its other parts.
  expectNoTokensIn(log.finish(),
                   {FirebaseAuthEmulator::customTokenFor(QStringLiteral("email-user-7")).section(u'.', 1, 1)});

  // A proven guest sends its token along.
  runTask(auth->signOut());
  // This guest was created by the running service and not restored, so it is proven from the
  // start.
  runTask(auth->signInAnonymously());
  answerCustomTokenFor(QStringLiteral("email-user-8"));
  runTask(auth->verifyEmailSignInCode(QStringLiteral("123456"), QStringLiteral("a@b.c"), true));
  EXPECT_TRUE(emailService.requests().last().headers.value("authorization").startsWith("Bearer "));

  // The friendly text with the count goes into the message, and the technical form with status and
  // code into the detail.
  answerCodes(400, R"({"error":"wrong_code","attemptsRemaining":2})");
  try {
    runTask(auth->verifyEmailSignInCode(QStringLiteral("000000"), QStringLiteral("a@b.c"), false));
    ADD_FAILURE() << "a wrong code signed in";
  } catch (const AuthException& e) {
    EXPECT_EQ(e.message(), u"That code didn't match. 2 tries left.");
    EXPECT_EQ(e.detail(), u"EmailCodeAuthException(400 wrong_code)");
  }
}

TEST_F(FirebaseAuthServiceEmulator, SignOutClearsTheRecordsAndAnnouncesNoneOnceAndADiscardOfAnotherUidDoesNothing) {
  auto auth = start();
  const QString guest = runTask(auth->signInAnonymously()).uid;
  // The uid has to match the current guest, so a late request to discard one identity cannot
  // remove another.
  runTask(auth->discardAnonymousIdentity(QStringLiteral("someone-else")));
  EXPECT_EQ(auth->currentUser()->uid, guest);

  QList<std::optional<AuthUser>> states;
  Subscription listening = auth->authStateChanges().listen([&](const std::optional<AuthUser>& u) { states << u; });
  // Listening has already delivered the current guest. Clearing the list leaves only what the
  // sign-out announces, which must be exactly one empty user.
  states.clear();
  runTask(auth->signOut());
  EXPECT_EQ(states, QList<std::optional<AuthUser>>{std::nullopt});
  EXPECT_FALSE(vault.secret());
  // The record of the last provider goes together with the vault's secret, so the next launch
  // finds neither.
  EXPECT_FALSE(QFile::exists(LastSignInProviderStore::inDataDirectory(data.path()).path()));
  EXPECT_FALSE(auth->hasUnprovenRestoredSession());

  const QString second = runTask(auth->signInAnonymously()).uid;
  // With the matching uid the discard goes through and leaves nobody signed in.
  runTask(auth->discardAnonymousIdentity(second));
  EXPECT_EQ(auth->currentUser(), std::nullopt);
}

TEST_F(FirebaseAuthServiceEmulator, ReauthenticationTakesTheCheapestRouteTheAccountAllows) {
  auto auth = start();
  // Turns the outcome into text, the message of the error or "(passed)", so that each case is one
  // comparison. It catches the base class because the refusals need not share a more specific
  // type.
  const auto failure = [&](bool force, EmailCodePrompt prompt = {}) -> QString {
    try {
      runTask(auth->reauthenticate(nullptr, std::move(prompt), force));
    } catch (const QvError& e) {
      return e.message();
    }
    return QStringLiteral("(passed)");
  };
  EXPECT_EQ(failure(false), u"You're not signed in on this device.");

  const QString guest = runTask(auth->signInAnonymously()).uid;
  // A guest passes even when a challenge is forced and there is no prompt to call, since it has no
  // credential to show.
  EXPECT_EQ(runTask(auth->reauthenticate(nullptr, {}, true)).uid, guest);

  runTask(auth->signOut());
  runTask(auth->signInWithApple(nullptr));
  EXPECT_TRUE(failure(false).startsWith(u"This account is linked to Apple, so deleting it needs Sign in with Apple"));

  runTask(auth->signOut());
  const QString google = runTask(auth->signInWithGoogle(nullptr)).uid;
  int prompts = 0;
  // Counts when it is called, not when its task is awaited, so the service merely asking for a
  // code would already show. The inner coroutine captures nothing and so does not depend on this
  // lambda's lifetime.
  EmailCodePrompt counting = [&](QString, std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
    ++prompts;
    return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
  };
  EXPECT_EQ(runTask(auth->reauthenticate(nullptr, counting, false)).uid, google);  // a fresh sign-in
  EXPECT_EQ(runTask(auth->reauthenticate(nullptr, counting, true)).uid, google);   // the dev Google route
  EXPECT_EQ(prompts, 0);
}

TEST_F(FirebaseAuthServiceEmulator, TheEmailCodeRouteTakesFiveCodesAndRefusesAnotherAccount) {
  auto auth = start();
  const QString uid = QStringLiteral("mail-user-1");
  answerCustomTokenFor(uid);
  // A custom token sign-in brings no email address with it, so the steps below put one on the
  // account. The email route needs it: it is the address the prompt is given.
  runTask(auth->verifyEmailSignInCode(QStringLiteral("1"), QStringLiteral("m@example.com"), false));
  // The account's address, as the band service would have set it.
  IdentityToolkitClient toolkit(QStringLiteral("fake-api-key"), FirebaseAuthEmulator::shared().identityToolkitBase(),
                                systemTimers());
  ValueMap update;
  update.set(QStringLiteral("idToken"), *runTask(auth->getIdToken()));
  update.set(QStringLiteral("email"), QStringLiteral("m@example.com"));
  runTask(toolkit.call(QStringLiteral("accounts:update"), update));
  runTask(auth->backend().reauthenticateWithCustomToken(FirebaseAuthEmulator::customTokenFor(uid)));

  // The prompt reads this counter to choose its answers, so it has to go back to 0 before a new
  // round.
  int prompts = 0;
  QList<std::optional<QString>> previousErrors;
  int refusals = 4;
  // Scripts the answer to the coming check at the moment the service asks for a code. With
  // refusals at 4, prompts 1 to 4 are refused with 5 - prompts tries left, so 4, 3, 2 and 1, and
  // the fifth gets a custom token.
  EmailCodePrompt prompt = [&](QString email, std::optional<QString> previous) {
    EXPECT_EQ(email, u"m@example.com");
    previousErrors << previous;
    if (++prompts <= refusals) {
      answerCodes(400,
                  QByteArray(R"({"error":"wrong_code","attemptsRemaining":)") + QByteArray::number(5 - prompts) + "}");
    } else {
      answerCustomTokenFor(uid);
    }
    // The code is passed as a parameter so that it lives in the coroutine's own frame; the inner
    // lambda is gone by the time the task is awaited.
    return [](QString code) -> QCoro::Task<std::optional<QString>> { co_return code; }(QStringLiteral("123456"));
  };
  emailService.route(QStringLiteral("/auth/email-code/send"), LoopbackHttpServer::answering(200, ""));
  // A sign-in seconds ago is proof enough, unless a challenge is asked for.
  EXPECT_EQ(runTask(auth->reauthenticate(nullptr, prompt, false)).uid, uid);
  EXPECT_EQ(prompts, 0);
  EXPECT_EQ(runTask(auth->reauthenticate(nullptr, prompt, true)).uid, uid);
  EXPECT_EQ(prompts, 5);
  // The first prompt has no earlier failure to show. The fifth carries the text of the fourth
  // refusal, which had 5 - 4 = 1 try left.
  EXPECT_EQ(previousErrors.first(), std::nullopt);
  EXPECT_EQ(previousErrors.last(), u"That code didn't match. 1 try left.");

  prompts = 0;
  // Now the fifth code is refused as well, with 5 - 5 = 0 tries left. The service gives up with
  // that message instead of asking a sixth time.
  refusals = 5;
  try {
    runTask(auth->reauthenticate(nullptr, prompt, true));
    ADD_FAILURE() << "five refused codes passed";
  } catch (const AuthException& e) {
    EXPECT_EQ(e.message(), u"That code didn't match. 0 tries left.");
  }

  prompts = 0;
  refusals = 0;
  // The code is accepted here, but the token belongs to another uid. The service has to notice
  // this and leave the current session in place.
  EmailCodePrompt other = [&](QString, std::optional<QString>) {
    answerCustomTokenFor(QStringLiteral("someone-else"));
    return [](QString code) -> QCoro::Task<std::optional<QString>> { co_return code; }(QStringLiteral("123456"));
  };
  try {
    runTask(auth->reauthenticate(nullptr, other, true));
    ADD_FAILURE() << "another account passed";
  } catch (const ReauthAccountMismatch& e) {
    EXPECT_EQ(e.message(), u"That's a different account. Sign in again with the account you want to delete.");
  }
  EXPECT_EQ(auth->currentUser()->uid, uid);

  // A lookup that reaches no one fails before any prompt.
  auth.reset();
  // Started and then stopped, so its address is well formed but nobody listens there.
  LoopbackHttpServer closed;
  closed.stop();
  FirebaseAuthStartup startup;
  startup.config = config();
  startup.config.endpoints.identityToolkitBase = closed.url(QStringLiteral("/identitytoolkit.googleapis.com/v1"));
  startup.dataDirectory = data.path();
  startup.projectId = QStringLiteral("demo-quorvella");
  startup.vaultChannel = vault.call();
  // Starting works without the identity toolkit, because the session is restored from the vault.
  // The missing connection shows only when the account is looked up.
  auto offline = runTask(FirebaseAuthService::initialize(std::move(startup)));
  prompts = 0;
  try {
    runTask(offline->reauthenticate(nullptr, prompt, true));
    ADD_FAILURE() << "re-authenticated without a lookup";
  } catch (const AuthException& e) {
    EXPECT_EQ(e.message(), u"Couldn't confirm this account. Check your connection and try again.");
  }
  // Without the lookup it is not known which proof the account needs, so the user must not be
  // asked for a code.
  EXPECT_EQ(prompts, 0);
}

}  // namespace
}  // namespace qv
