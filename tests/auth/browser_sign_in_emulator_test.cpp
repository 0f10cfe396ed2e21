// The browser sign-ins end to end outside dev: the service over the Firebase
// Auth emulator, Google's consent page played by FakeUrlLauncher and its
// token endpoint by a LoopbackHttpServer with TLS.

#include "auth/browser_sign_in_strategies.h"
#include "auth/cloud_app_started.h"
#include "auth/firebase_auth_service.h"
#include "auth/last_sign_in_provider_store.h"
#include "auth/sign_in_cancellation.h"
#include "auth/token_claims.h"
#include "config/env_config.h"
#include "fakes/fake_url_launcher.h"
#include "fakes/host_vault.h"
#include "fakes/loopback_http_server.h"
#include "raw_browser.h"
#include "support/firebase_auth_emulator.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QUrlQuery>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using test::FirebaseAuthEmulator;
using test::LoopbackHttpServer;
using test::LoopbackTlsIdentity;
using test::runTask;

// Runs the real service with browser sign-in on, while the places it would reach outside are
// played locally. The emulator's accounts and the two "already started" flags are shared by the
// whole process, so they are reset before a test and the flags again after it; otherwise one
// test's initialize would affect the next.
class BrowserSignInEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    FirebaseAuthEmulator::shared().clearAccounts();
    FirebaseAuthService::resetInitializedForTesting();
    resetCloudAppStartedForTesting();
    // Plays a user who consents at once: it reads the port out of the opened address's
    // redirect_uri and calls back there with a code and the state it was given.
    browser.browse = [this](const QUrl& address) {
      const quint16 port = QUrl(test::queryValue(address, u"redirect_uri"_s)).port();
      // The size is read before the push, so the first visit sends code-0 and the second code-1.
      // The state is percent-encoded because it must come back character for character. Keeping
      // the visit in the list lets it outlive this callback.
      visits.push_back(test::visit(port, "/?code=code-" + QByteArray::number(visits.size()) + "&state=" +
                                             QUrl::toPercentEncoding(test::queryValue(address, u"state"_s))));
    };
    // Google's ID token for one Google account, unsigned: the emulator
    // takes it as it comes.
    tokenEndpoint.respondWith([](const LoopbackHttpServer::Request&) {
      // The subject is the same in every answer, so a later link names the very account that
      // signed in first. The ownership conflict in the first test depends on that.
      ValueMap claims;
      claims.set(u"sub"_s, u"google-account-7"_s);
      claims.set(u"email"_s, u"player@example.com"_s);
      claims.set(u"email_verified"_s, true);
      claims.set(u"name"_s, u"Player Seven"_s);
      return LoopbackHttpServer::answering(
          200, R"({"id_token":")" + unsignedDevelopmentToken(claims).toLatin1() + "\"}", "application/json");
    });
    env.googleDesktopClientId = u"417025963318-qzrwnvbtkdyxmeugahsoicp3l2j6x4ta.apps.example"_s;
    env.googleDesktopClientSecret = u"Zq8vRt2mWx9LpN4cYb7HdK3sFg6JuE1aTo5"_s;
    env.googleAuthorizationBase = u"https://accounts.example"_s;
    env.googleTokenBase = tokenEndpoint.url({});
  }
  void TearDown() override {
    FirebaseAuthService::resetInitializedForTesting();
    resetCloudAppStartedForTesting();
  }
  std::shared_ptr<FirebaseAuthService> start() {
    const FirebaseAuthEmulator& emulator = FirebaseAuthEmulator::shared();
    FirebaseAuthStartup startup;
    // With this off the service takes the browser strategies below, although the endpoints still
    // point at the emulator.
    startup.config.useEmulator = false;
    startup.config.endpoints = {u"fake-api-key"_s, emulator.identityToolkitBase(), emulator.secureTokenBase()};
    startup.config.emailCodeBaseUrl = u"http://127.0.0.1:9"_s;
    // The client must trust the certificate that tokenEndpoint presents, so both take the same
    // throw-away identity; the token exchange would fail its TLS handshake otherwise.
    startup.config.google =
        googleSignInStrategy(env, browser, {.tls = LoopbackTlsIdentity::throwAway().trustingOnlyThis()});
    startup.config.apple = appleSignInStrategy(env, browser);
    startup.dataDirectory = data.path();
    startup.projectId = u"demo-quorvella"_s;
    startup.vaultChannel = vault.call();
    return runTask(FirebaseAuthService::initialize(std::move(startup)));
  }

  EnvConfig env;
  test::FakeUrlLauncher browser;
  LoopbackHttpServer tokenEndpoint{LoopbackTlsIdentity::throwAway()};
  std::vector<std::unique_ptr<test::RawVisit>> visits;
  test::TempDir data;
  test::HostVault vault;
};

TEST_F(BrowserSignInEmulator, GoogleSignsInThroughTheBrowserOnceAndAGuestLinkingItSwitchesWithoutASecondRun) {
  auto auth = start();
  const AuthUser google = runTask(auth->signInWithGoogle(nullptr));
  EXPECT_TRUE(google.signedInWithGoogle);
  EXPECT_EQ(google.email, u"player@example.com");
  EXPECT_EQ(browser.opened.size(), 1);
  EXPECT_EQ(tokenEndpoint.requests().size(), 1);
  EXPECT_EQ(LastSignInProviderStore::inDataDirectory(data.path()).read()->providerId, u"google.com");

  runTask(auth->signOut());
  const QString guest = runTask(auth->signInAnonymously()).uid;
  SignInCancellation cancellation;
  // The Google identity already belongs to the first user, so linking it to the guest cannot
  // succeed and the service signs in as the owner instead. The browser count going from 1 to 2
  // proves that the credential from the link was used again.
  const AuthUser switched = runTask(auth->linkGoogleAccount(&cancellation));
  EXPECT_EQ(switched.uid, google.uid) << "the owner of the Google identity";
  EXPECT_NE(switched.uid, guest);
  EXPECT_TRUE(switched.signedInWithGoogle);
  EXPECT_EQ(browser.opened.size(), 2) << "the link's one browser run, no second one for the switch";
  EXPECT_EQ(auth->currentUser()->uid, google.uid);
}

TEST_F(BrowserSignInEmulator, AnUnconfiguredBrowserSignInShowsItsOwnTextAsMessageAndDetail) {
  // The environment has to change before start(), which builds the strategies from it. A
  // placeholder client id and an empty relay address both count as not configured.
  env.googleDesktopClientId = QStringView(kGoogleClientIdPlaceholder).toString();
  env.appleRelayCallbackUrl.clear();
  auto auth = start();
  SignInCancellation cancellation;
  for (const bool apple : {false, true}) {
    try {
      runTask(apple ? auth->signInWithApple(&cancellation) : auth->signInWithGoogle(&cancellation));
      ADD_FAILURE() << "an unconfigured sign-in completed";
    } catch (const AuthException& e) {
      const QString text = apple ? u"Sign in with Apple is not configured for this build."_s
                                 : u"Google sign-in is not configured for this build."_s;
      EXPECT_EQ(e.message(), text);
      EXPECT_EQ(e.detail(), text);
    }
  }
  // The refusal comes before a browser is opened, and nobody ends up signed in.
  EXPECT_TRUE(browser.opened.isEmpty());
  EXPECT_EQ(auth->currentUser(), std::nullopt);
}

}  // namespace
}  // namespace qv
