/*
 * Runs FirebaseAuthBackend and IdentityToolkitClient against a shared Firebase Auth emulator, so
 * accounts, error codes and stored sessions are checked against what it answers. Each test starts
 * with an emptied account list and gets its backends from the fixture. Backends built within one
 * test share its in-memory vault, which is how a restart or a second sign-in on the same device is
 * played out. Asynchronous calls go through runTask, which hands back the result or lets the
 * failure out as an exception.
 */
#include "auth/firebase_auth_backend.h"
#include "auth/identity_toolkit_client.h"
#include "auth/token_claims.h"

#include "core/one_shot_timers.h"
#include "support/firebase_auth_emulator.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::FirebaseAuthEmulator;
using test::runTask;

class AuthBackendEmulator : public ::testing::Test {
 protected:
  // The emulator outlives a single test. If its accounts were kept, a repeated run would find
  // dev-1 already owned and the guest's link would fail.
  void SetUp() override { FirebaseAuthEmulator::shared().clearAccounts(); }

  static FirebaseAuthEndpoints endpoints() {
    const FirebaseAuthEmulator& emulator = FirebaseAuthEmulator::shared();
    return {QStringLiteral("fake-api-key"), emulator.identityToolkitBase(), emulator.secureTokenBase()};
  }
  // Passes the same vault on each call, so a later backend can pick up the session an earlier one
  // stored. Backends are locals of the test body and are gone before the fixture destroys the
  // vault.
  std::unique_ptr<FirebaseAuthBackend> backend() {
    return std::make_unique<FirebaseAuthBackend>(QStringLiteral("quorvella"), endpoints(), vault, systemTimers());
  }
  static IdpCredential googleFor(const QString& subject) {
    ValueMap claims;
    claims.set(QStringLiteral("sub"), subject);
    claims.set(QStringLiteral("email"), subject + QStringLiteral("@example.com"));
    claims.set(QStringLiteral("email_verified"), true);
    claims.set(QStringLiteral("name"), QStringLiteral("Quorvella Dev"));
    return {QStringLiteral("google.com"), unsignedDevelopmentToken(claims)};
  }
  // Other exception types pass through and fail the test. A call that returns normally gives a
  // text that matches none of the expected codes.
  static QString codeOf(std::function<void()> call) {
    try {
      call();
    } catch (const FirebaseAuthError& e) {
      return e.code();
    }
    return QStringLiteral("(no failure)");
  }

  InMemorySessionVault vault;
};

TEST_F(AuthBackendEmulator, AGuestLinksGoogleAndTheSessionSurvivesARestart) {
  auto auth = backend();
  const BackendUser guest = runTask(auth->signInAnonymously());
  EXPECT_TRUE(guest.isAnonymous);
  EXPECT_TRUE(guest.providerIds.isEmpty());
  const BackendUser linked = runTask(auth->linkWithCredential(googleFor(QStringLiteral("dev-1"))));
  EXPECT_EQ(linked.uid, guest.uid);
  EXPECT_FALSE(linked.isAnonymous);
  EXPECT_EQ(linked.providerIds, QStringList{QStringLiteral("google.com")});
  EXPECT_EQ(linked.email, u"dev-1@example.com");

  // A second backend over the same vault stands for the next launch; restore() takes the user from
  // there without a new sign-in.
  auto restarted = backend();
  restarted->restore();
  EXPECT_EQ(restarted->currentUser(), linked);
  const auto fresh = runTask(restarted->getIdToken(true));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(decodeClaims(*fresh).get(QStringLiteral("user_id"))->toString(), guest.uid);
}

TEST_F(AuthBackendEmulator, LinkingAGoogleIdentityAnotherAccountOwnsGivesItsPendingCredential) {
  auto owner = backend();
  // The account stays on the emulator after the sign-out below, so dev-2 is already owned when the
  // guest tries to link it.
  const BackendUser owning = runTask(owner->signInWithCredential(googleFor(QStringLiteral("dev-2"))));
  owner->signOut();
  auto auth = backend();
  runTask(auth->signInAnonymously());
  FirebaseAuthError failure({}, {});
  try {
    runTask(auth->linkWithCredential(googleFor(QStringLiteral("dev-2"))));
  } catch (const FirebaseAuthError& e) {
    failure = e;
  }
  EXPECT_EQ(failure.code(), u"credential-already-in-use");
  ASSERT_TRUE(failure.pendingCredential());
  // The refused link hands back a credential that can still sign in, and it leads to the owner's
  // account, not the guest's.
  const BackendUser switched = runTask(auth->signInWithCredential(*failure.pendingCredential()));
  EXPECT_EQ(switched.uid, owning.uid);
}

TEST_F(AuthBackendEmulator, TheEmulatorsRefusalsMapToTheSdksCodes) {
  auto auth = backend();
  // A malformed provider token.
  EXPECT_EQ(codeOf([&] {
              runTask(auth->signInWithCredential({QStringLiteral("google.com"), QStringLiteral("not-a-jwt")}));
            }),
            u"invalid-credential");
  // A custom token without the identity toolkit's audience.
  EXPECT_EQ(codeOf([&] { runTask(auth->signInWithCustomToken(QStringLiteral("garbage"))); }), u"invalid-custom-token");
  const BackendUser custom =
      runTask(auth->signInWithCustomToken(FirebaseAuthEmulator::customTokenFor(QStringLiteral("email-user-1"))));
  EXPECT_EQ(custom.uid, u"email-user-1");
  EXPECT_FALSE(custom.isAnonymous);
  // Re-authentication as another account keeps the user.
  EXPECT_EQ(
      codeOf([&] {
        runTask(auth->reauthenticateWithCustomToken(FirebaseAuthEmulator::customTokenFor(QStringLiteral("other-2"))));
      }),
      u"user-mismatch");
  // The refused attempt must leave the session usable, since the matching re-authentication on the
  // next line would otherwise throw.
  EXPECT_EQ(auth->currentUser()->uid, u"email-user-1");
  runTask(auth->reauthenticateWithCustomToken(FirebaseAuthEmulator::customTokenFor(QStringLiteral("email-user-1"))));

  // Deletion also empties the vault, so a later restore() cannot bring back an account that no
  // longer exists.
  runTask(auth->deleteUser());
  EXPECT_EQ(auth->state(), FirebaseAuthBackend::State::signedOut);
  EXPECT_FALSE(vault.load());
}

TEST_F(AuthBackendEmulator, ALookupReadsTheAccountsProviders) {
  auto auth = backend();
  runTask(auth->signInWithCredential(googleFor(QStringLiteral("dev-3"))));
  // This client is separate from the backend; the ID token passed to lookup is what ties it to the
  // account.
  IdentityToolkitClient toolkit(QStringLiteral("fake-api-key"), FirebaseAuthEmulator::shared().identityToolkitBase(),
                                systemTimers());
  const IdentityProfile profile = runTask(toolkit.lookup(*runTask(auth->getIdToken())));
  EXPECT_EQ(profile.providerIds, QStringList{QStringLiteral("google.com")});
  EXPECT_FALSE(profile.isAnonymous);
  try {
    runTask(toolkit.lookup(QStringLiteral("not-a-token")));
    // Without this line a lookup that wrongly succeeds would skip the catch block and the test
    // would pass.
    ADD_FAILURE() << "looked up a bad token";
  } catch (const IdentityToolkitException& e) {
    EXPECT_EQ(e.code(), u"INVALID_ID_TOKEN") << e.message().toStdString();
  }
}

}  // namespace
}  // namespace qv
