// The service over a scripted identity toolkit on loopback, for the answers
// the Auth emulator never gives, and the settling of a re-authentication.

#include "auth/firebase_auth_service.h"
#include "auth/cloud_app_started.h"
#include "auth/sign_in_cancellation.h"
#include "fakes/host_vault.h"
#include "fakes/loopback_http_server.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>

namespace qv {
namespace {

using test::LoopbackHttpServer;
using test::runTask;

const QString kScriptedToolkit = QStringLiteral("/identitytoolkit.googleapis.com/v1");

LoopbackHttpServer::Route jsonAnswer(int status, QByteArray body) {
  return LoopbackHttpServer::answering(status, std::move(body), "application/json");
}

QByteArray scriptedSignIn(const QByteArray& uid) {
  // An unsigned ID token good until 2030.
  const QByteArray claims = QByteArray(R"({"exp":1900000000,"user_id":")") + uid + R"(","sub":")" + uid + R"("})";
  const QByteArray idToken =
      "eyJhbGciOiJub25lIn0." + claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".";
  return R"({"localId":")" + uid + R"(","idToken":")" + idToken + R"(","refreshToken":"refresh-)" + uid +
         R"(","expiresIn":"3600"})";
}

// A browser sign-in that hands out a new Google token at every ask and
// notes the phase it was asked in.
class CountingGoogle final : public GoogleSignInStrategy {
 public:
  QCoro::Task<QString> idToken(SignInCancellation* cancellation) override {
    phases.push_back(cancellation ? std::optional(cancellation->phase()) : std::nullopt);
    co_return QStringLiteral("google-token-") + QString::number(phases.size());
  }
  QCoro::Task<> signOut() override { co_return; }
  std::vector<std::optional<SignInPhase>> phases;
};

class ScriptedToolkitTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FirebaseAuthService::resetInitializedForTesting();
    resetCloudAppStartedForTesting();
  }
  std::shared_ptr<FirebaseAuthService> start() {
    FirebaseAuthStartup startup;
    startup.config.endpoints = {QStringLiteral("key"), server.url(kScriptedToolkit),
                                server.url(QStringLiteral("/securetoken.googleapis.com/v1"))};
    startup.config.emailCodeBaseUrl = server.url({});
    startup.config.google = google;
    startup.dataDirectory = data.path();
    startup.projectId = QStringLiteral("demo-qv");
    startup.vaultChannel = vault.call();
    return runTask(FirebaseAuthService::initialize(std::move(startup)));
  }
  QList<QByteArray> bodiesOf(const QString& method) const {
    QList<QByteArray> bodies;
    for (const auto& request : server.requests()) {
      if (request.path.startsWith(kScriptedToolkit + u'/' + method)) bodies << request.body;
    }
    return bodies;
  }

  LoopbackHttpServer server;
  test::HostVault vault;
  test::TempDir data;
  std::shared_ptr<CountingGoogle> google = std::make_shared<CountingGoogle>();
};

TEST_F(ScriptedToolkitTest, APendingCredentialTheServiceRefusesAsksTheBrowserAgainAndSignsInToTheOwner) {
  server.route(kScriptedToolkit + QStringLiteral("/accounts:signUp"), jsonAnswer(200, scriptedSignIn("guest-uid")));
  server.route(
      kScriptedToolkit + QStringLiteral("/accounts:lookup"),
      jsonAnswer(200, R"({"users":[{"localId":"owner-uid","providerUserInfo":[{"providerId":"google.com"}]}]})"));
  auto auth = start();
  ASSERT_EQ(runTask(auth->signInAnonymously()).uid, u"guest-uid");

  const QString idp = kScriptedToolkit + QStringLiteral("/accounts:signInWithIdp");
  // The link: another account owns the Google identity.
  server.routeNext(idp,
                   jsonAnswer(200, R"({"errorMessage":"FEDERATED_USER_ID_ALREADY_LINKED","oauthIdToken":"owned-token",)"
                                   R"("providerId":"google.com"})"));
  // The pending credential is stale by now.
  server.routeNext(idp, jsonAnswer(400, R"({"error":{"code":400,"message":"INVALID_IDP_RESPONSE : stale id_token"}})"));
  server.route(idp, jsonAnswer(200, scriptedSignIn("owner-uid")));

  SignInCancellation cancellation;
  const AuthUser user = runTask(auth->linkGoogleAccount(&cancellation));
  EXPECT_EQ(user.uid, u"owner-uid");
  EXPECT_TRUE(user.signedInWithGoogle);
  ASSERT_EQ(google->phases.size(), 2u) << "the browser is asked again";
  EXPECT_EQ(google->phases[1], SignInPhase::browserWait);
  const QList<QByteArray> bodies = bodiesOf(QStringLiteral("accounts:signInWithIdp"));
  ASSERT_EQ(bodies.size(), 3);
  EXPECT_TRUE(bodies[0].contains("google-token-1") && bodies[0].contains("\"idToken\""));   // the link
  EXPECT_TRUE(bodies[1].contains("id_token=owned-token"));                                  // the pending one
  EXPECT_TRUE(bodies[2].contains("google-token-2") && !bodies[2].contains("\"idToken\""));  // a fresh sign-in
  EXPECT_EQ(auth->currentUser()->uid, u"owner-uid");
}

// A re-authentication call that completes when the test says.
QCoro::Task<BackendUser> heldCall(QFuture<void> release, bool fails) {
  co_await release;
  if (fails) throw FirebaseAuthError(QStringLiteral("user-mismatch"), QStringLiteral("USER_MISMATCH"));
  co_return BackendUser{.uid = QStringLiteral("u1")};
}

QCoro::Task<> noteDone(QCoro::Task<> task, bool& done) {
  co_await std::move(task);
  done = true;
}

TEST(SettleNativeReauthTest, TheCallOrATokenChangeOfTheSameUidSettlesWhicheverComesFirst) {
  const struct {
    const char* name;
    std::vector<std::optional<QString>> changes;  // sent while the call is held
    bool settledByChange;
  } cases[] = {
      {"the same uid's token change", {QStringLiteral("u1")}, true},
      {"another uid's, then signed out", {QStringLiteral("u2"), std::nullopt}, false},
      {"nothing", {}, false},
  };
  for (const auto& c : cases) {
    StreamController<std::optional<QString>> uids;
    bool replayed = false;
    // The stream replays the current user to each new listener, as the
    // backend's does; that replay settles nothing.
    const auto withCurrent = [&] {
      return Stream<std::optional<QString>>([&](Sink<std::optional<QString>> sink) -> std::function<void()> {
        replayed = true;
        sink.add(QStringLiteral("u1"));
        auto listening = std::make_shared<Subscription>(
            uids.stream().listen([sink](const std::optional<QString>& uid) { sink.add(uid); }));
        return [listening] { listening->cancel(); };
      });
    };
    QPromise<void> release;
    release.start();
    bool settled = false;
    QCoro::Task<> settling = noteDone(
        FirebaseAuthService::settleNativeReauth(heldCall(release.future(), false), withCurrent, QStringLiteral("u1")),
        settled);
    test::drainEvents();
    EXPECT_TRUE(replayed) << c.name;
    EXPECT_FALSE(settled) << c.name;
    for (const auto& change : c.changes) uids.add(change);
    test::drainEvents();
    EXPECT_EQ(settled, c.settledByChange) << c.name;
    EXPECT_EQ(uids.hasListener(), !c.settledByChange) << c.name << ": the listener ends with the settling";
    release.finish();
    runTask(std::move(settling));
    EXPECT_TRUE(settled) << c.name;
    EXPECT_FALSE(uids.hasListener()) << c.name;
  }

  // A failing call that comes first fails it.
  StreamController<std::optional<QString>> uids;
  QPromise<void> release;
  release.start();
  release.finish();
  EXPECT_THROW(runTask(FirebaseAuthService::settleNativeReauth(
                   heldCall(release.future(), true), [&] { return uids.stream(); }, QStringLiteral("u1"))),
               FirebaseAuthError);
}

}  // namespace
}  // namespace qv
