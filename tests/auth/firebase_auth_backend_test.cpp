/*
 * Tests the backend that keeps a Firebase session, talking to a scripted loopback server in place
 * of the identity toolkit and the secure token service. FakeAuthServer joins the server, an
 * in-memory vault and a clock the tests set by hand, so token expiry and a new launch can be
 * played without waiting. A test scripts the answers, runs a backend call, then checks the error
 * code, the session state, the vault and the requests sent. The main rules held here are when a
 * token is refreshed, which failures end the session and which leave it alone, and what survives a
 * restart.
 */
#include "auth/firebase_auth_backend.h"

#include "core/one_shot_timers.h"
#include "fakes/loopback_http_server.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::LoopbackHttpServer;
using test::runTask;

const QString kToolkit = QStringLiteral("/identitytoolkit.googleapis.com/v1");
const QString kSecureToken = QStringLiteral("/securetoken.googleapis.com/v1");
// The clock counts milliseconds while token expiry counts seconds, hence the division by 1000 at
// each use: kNow / 1000 + 3600 is 1,800,003,600, one hour after the clock's start.
constexpr qint64 kNow = 1'800'000'000'000;

// An unsigned token whose claims expire `expSeconds` after the epoch.
QByteArray tokenExpiringAt(qint64 expSeconds, const char* name = "id") {
  // The name goes in as an extra claim, so that two tokens can be told apart in a comparison. The
  // final dot leaves the signature part empty.
  const QByteArray claims = QByteArray(R"({"exp":)") + QByteArray::number(expSeconds) + R"(,"n":")" + name + "\"}";
  return "eyJhbGciOiJub25lIn0." + claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".";
}

// The values are pasted into the JSON as they are, so they must hold nothing that needs escaping.
QByteArray signInAnswer(const QByteArray& uid, const QByteArray& idToken, const QByteArray& refresh = "refresh-1") {
  return R"({"localId":")" + uid + R"(","idToken":")" + idToken + R"(","refreshToken":")" + refresh +
         R"(","expiresIn":"3600"})";
}

// The identity toolkit and secure token service as a scripted loopback fake.
struct FakeAuthServer {
  LoopbackHttpServer server;
  InMemorySessionVault vault;
  qint64 now = kNow;
  // Declared last because makeBackend() uses the server, the vault and the clock above, which must
  // exist by then; it is also destroyed first. The clock lambda holds this object's address, so
  // the object must stay where it was created.
  std::unique_ptr<FirebaseAuthBackend> backend = makeBackend();

  // Can be called again for a second backend on the same vault, server and clock, which is how the
  // tests play a new launch.
  std::unique_ptr<FirebaseAuthBackend> makeBackend() {
    return std::make_unique<FirebaseAuthBackend>(
        QStringLiteral("quorvella"),
        FirebaseAuthEndpoints{QStringLiteral("web-key"), server.url(kToolkit), server.url(kSecureToken)}, vault,
        systemTimers(), nullptr, [this] { return now; });
  }
  // "token" belongs to the secure token service, and other method names go to the identity
  // toolkit. A later answer for the same method replaces the earlier one.
  void answer(const QString& method, int status, QByteArray body) {
    const QString base = method == u"token" ? kSecureToken : kToolkit;
    server.route(base + u'/' + method, LoopbackHttpServer::answering(status, std::move(body), "application/json"));
  }
  // Scripts the account lookup as well as the sign-in itself, both naming the same uid.
  void answerSignIn(const QString& method, const QByteArray& uid, const QByteArray& idToken) {
    answer(method, 200, signInAnswer(uid, idToken));
    answer(QStringLiteral("accounts:lookup"), 200, R"({"users":[{"localId":")" + uid + R"("}]})");
  }
  int calls(const QString& method) const {
    // The key is part of the counted address, so a request sent without it would not be counted.
    return server.requestCount((method == u"token" ? kSecureToken : kToolkit) + u'/' + method +
                               QStringLiteral("?key=web-key"));
  }
  // Returns the error the task ended with, or records a failure and returns an error with an empty
  // code, which matches none of the expected ones.
  FirebaseAuthError failureOf(QCoro::Task<BackendUser> task) {
    try {
      runTask(std::move(task));
    } catch (const FirebaseAuthError& e) {
      return e;
    }
    ADD_FAILURE() << "did not fail with FirebaseAuthError";
    return FirebaseAuthError({}, {});
  }
};

IdpCredential google() { return {QStringLiteral("google.com"), QStringLiteral("google-id-token")}; }

TEST(FirebaseAuthBackendTest, RestAnswersBecomeTheSdksCodesByOneTable) {
  // The part before " : " decides the code and the rest is free text, so "USER_DISABLED : The user
  // account..." becomes user-disabled. A message outside the table becomes internal-error.
  const struct {
    QByteArray restMessage;
    const char16_t* code;
  } cases[] = {
      {"INVALID_IDP_RESPONSE : Unable to parse Google id_token", u"invalid-credential"},
      {"INVALID_PENDING_TOKEN", u"invalid-credential"},
      {"MISSING_OR_INVALID_NONCE : Duplicate credential received.", u"missing-or-invalid-nonce"},
      {"USER_NOT_FOUND", u"user-not-found"},
      {"USER_DISABLED : The user account has been disabled", u"user-disabled"},
      {"INVALID_CUSTOM_TOKEN : bad", u"invalid-custom-token"},
      {"SOMETHING_NEW", u"internal-error"},
  };
  FakeAuthServer fake;
  for (const auto& c : cases) {
    fake.answer(QStringLiteral("accounts:signInWithIdp"), 400,
                R"({"error":{"code":400,"message":")" + c.restMessage + R"("}})");
    EXPECT_EQ(fake.failureOf(fake.backend->signInWithCredential(google())).code(), QStringView(c.code).toString())
        << c.restMessage.constData();
  }
  // With the server stopped nobody answers at all, which has to read differently from a refusal.
  fake.server.stop();
  EXPECT_EQ(fake.failureOf(fake.backend->signInWithCredential(google())).code(), u"network-request-failed");
  EXPECT_EQ(fake.backend->state(), FirebaseAuthBackend::State::signedOut);
}

TEST(FirebaseAuthBackendTest, ACredentialAnotherAccountOwnsFailsWithItsPendingCredential) {
  FakeAuthServer fake;
  fake.answerSignIn(QStringLiteral("accounts:signUp"), "guest-1", tokenExpiringAt(kNow / 1000 + 3600));
  runTask(fake.backend->signInAnonymously());
  // The conflict arrives with status 200, so the backend has to look at errorMessage before taking
  // the answer for a sign-in.
  fake.answer(QStringLiteral("accounts:signInWithIdp"), 200,
              R"({"errorMessage":"FEDERATED_USER_ID_ALREADY_LINKED","oauthIdToken":"owned-token",)"
              R"("providerId":"google.com"})");
  const FirebaseAuthError e = fake.failureOf(fake.backend->linkWithCredential(google()));
  EXPECT_EQ(e.code(), u"credential-already-in-use");
  ASSERT_TRUE(e.pendingCredential());
  // The pending credential is built from the token in the answer, owned-token, and not from the
  // google-id-token that was sent. It lets the caller sign in as the owner.
  EXPECT_EQ(e.pendingCredential()->postBody(), u"id_token=owned-token&providerId=google.com");
  // A failed link leaves the guest signed in.
  EXPECT_EQ(fake.backend->currentUser()->uid, u"guest-1");
  // The link named the guest's token and asked for the IdP credential back.
  const QByteArray sent = fake.server.requests().last().body;
  EXPECT_TRUE(sent.contains(R"("returnIdpCredential":true)")) << sent.constData();
  EXPECT_TRUE(sent.contains(R"("returnSecureToken":true)"));
  EXPECT_TRUE(sent.contains(R"("idToken":")"));
  EXPECT_TRUE(sent.contains(R"("postBody":"id_token=google-id-token&providerId=google.com")"));
}

TEST(FirebaseAuthBackendTest, TheCachedTokenServesUntilFiveMinutesBeforeItsExpiry) {
  FakeAuthServer fake;
  const QByteArray first = tokenExpiringAt(kNow / 1000 + 3600, "first");
  fake.answerSignIn(QStringLiteral("accounts:signUp"), "guest-1", first);
  runTask(fake.backend->signInAnonymously());
  // The token lives 3600 seconds, so 3299 seconds later 301 remain and the cached one is still
  // handed out without a request.
  fake.now = kNow + (3600 - 301) * 1000;
  EXPECT_EQ(runTask(fake.backend->getIdToken()), QString::fromLatin1(first));
  EXPECT_EQ(fake.calls(QStringLiteral("token")), 0);

  const QByteArray second = tokenExpiringAt(kNow / 1000 + 7200, "second");
  fake.answer(
      QStringLiteral("token"), 200,
      R"({"id_token":")" + second + R"(","refresh_token":"refresh-2","expires_in":"3600","user_id":"guest-1"})");
  // Exactly 300 seconds remain now, which already counts as too close to expiry, so the boundary
  // itself refreshes.
  fake.now = kNow + (3600 - 300) * 1000;
  EXPECT_EQ(runTask(fake.backend->getIdToken()), QString::fromLatin1(second));
  EXPECT_EQ(fake.calls(QStringLiteral("token")), 1);
  EXPECT_EQ(fake.server.requests().last().body, R"({"grant_type":"refresh_token","refresh_token":"refresh-1"})");
  // The new token has 3900 seconds left and would be served from the cache; the argument forces a
  // refresh all the same, and the count goes from 1 to 2.
  EXPECT_EQ(runTask(fake.backend->getIdToken(true)), QString::fromLatin1(second));
  EXPECT_EQ(fake.calls(QStringLiteral("token")), 2);
  // The vault must follow the replaced refresh token, or the next launch would restore the old
  // one.
  EXPECT_TRUE(fake.vault.load()->contains("refresh-2"));
}

TEST(FirebaseAuthBackendTest, ARefreshRefusedForGoodSignsOutAndNoAnswerKeepsTheSession) {
  // The empty entry stands for a server that cannot be reached; the other three are refusals it
  // answers with.
  for (const QByteArray& code : {QByteArray("INVALID_REFRESH_TOKEN"), QByteArray("TOKEN_EXPIRED"),
                                 QByteArray("USER_DISABLED"), QByteArray("")}) {
    SCOPED_TRACE(code.constData());
    FakeAuthServer fake;
    // Sixty seconds are below the five-minute margin, so the getIdToken() call further down has to
    // refresh.
    fake.answerSignIn(QStringLiteral("accounts:signUp"), "guest-1", tokenExpiringAt(kNow / 1000 + 60));
    runTask(fake.backend->signInAnonymously());
    // Listening delivers the signed-in user at once. One entry at the end therefore means that
    // nothing changed, and two mean that a sign-out was announced.
    QList<std::optional<BackendUser>> states;
    Subscription listening =
        fake.backend->authStateChanges().listen([&](const std::optional<BackendUser>& u) { states << u; });
    if (code.isEmpty()) {
      fake.server.stop();
    } else {
      fake.answer(QStringLiteral("token"), 400, R"({"error":{"message":")" + code + R"("}})");
    }
    EXPECT_THROW(runTask(fake.backend->getIdToken()), FirebaseAuthError);
    // Losing the network says nothing about the session, so the user, the vault and the stream
    // stay as they were. Only an answer that refuses the token ends them.
    if (code.isEmpty()) {
      EXPECT_EQ(fake.backend->state(), FirebaseAuthBackend::State::signedIn);
      EXPECT_TRUE(fake.vault.load());
      EXPECT_EQ(states.size(), 1);
    } else {
      EXPECT_EQ(fake.backend->state(), FirebaseAuthBackend::State::signedOut);
      EXPECT_FALSE(fake.vault.load());
      EXPECT_EQ(states.size(), 2);
      EXPECT_EQ(states.last(), std::nullopt);
    }
  }
}

TEST(FirebaseAuthBackendTest, HostileAnswersFailAsInternalErrorsNeverAsACrash) {
  const QByteArray answers[] = {
      R"({"idToken":"x.y.z","refreshToken":"r"})",                                 // no localId
      R"({"localId":7,"idToken":"x.y.z","refreshToken":"r"})",                     // wrong type
      R"({"localId":"u","idToken":"x.eyJleHAiOiJzb29uIn0.","refreshToken":"r"})",  // "exp" text, no expiresIn
      R"({"localId":"u","idToken":"x.y.z","refreshToken":["r"]})",
  };
  FakeAuthServer fake;
  // The lookup is answered properly, so that a failure below can only come from the sign-up
  // answer.
  fake.answer(QStringLiteral("accounts:lookup"), 200, R"({"users":[{"localId":"u"}]})");
  for (const QByteArray& body : answers) {
    fake.answer(QStringLiteral("accounts:signUp"), 200, body);
    EXPECT_EQ(fake.failureOf(fake.backend->signInAnonymously()).code(), u"internal-error") << body.constData();
  }
  // A body that is not JSON at all counts as a network failure, unlike JSON with missing or
  // mistyped fields, which is an internal error.
  fake.answer(QStringLiteral("accounts:signUp"), 200, "<html>");
  EXPECT_EQ(fake.failureOf(fake.backend->signInAnonymously()).code(), u"network-request-failed");
  // None of the rejected answers may leave part of a session behind, in memory or in the vault.
  EXPECT_EQ(fake.backend->state(), FirebaseAuthBackend::State::signedOut);
  EXPECT_FALSE(fake.vault.load());
}

TEST(FirebaseAuthBackendTest, TheVaultCarriesTheSessionToTheNextLaunchAndADamagedOneIsCleared) {
  FakeAuthServer fake;
  const QByteArray token = tokenExpiringAt(kNow / 1000 + 3600);
  fake.answerSignIn(QStringLiteral("accounts:signUp"), "guest-1", token);
  const BackendUser signedIn = runTask(fake.backend->signInAnonymously());
  EXPECT_TRUE(signedIn.isAnonymous);

  // This backend has made no sign-in of its own, so its user can only come from the vault. No
  // answer is scripted for the token service either, which means the token was stored too.
  auto next = fake.makeBackend();
  next->restore();
  EXPECT_EQ(next->currentUser(), signedIn);
  EXPECT_EQ(runTask(next->getIdToken()), QString::fromLatin1(token));

  // From no JSON, to JSON that is no object, to a field of the wrong type. The last one is
  // complete except that its expiry is text.
  for (
      const QByteArray& damaged :
      {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"uid":"u","refreshToken":5})"),
       QByteArray(
           R"({"uid":"u","refreshToken":"r","idToken":"t","expiresAt":"soon","isAnonymous":true,"providerIds":[]})")}) {
    fake.vault.store(damaged);
    auto restarted = fake.makeBackend();
    restarted->restore();
    // Restoring a damaged record ends quietly as signed out, without an exception.
    EXPECT_EQ(restarted->state(), FirebaseAuthBackend::State::signedOut) << damaged.constData();
    // The record is removed, so the launch after this one does not meet it again.
    EXPECT_FALSE(fake.vault.load());
  }
}

TEST(FirebaseAuthBackendTest, ReauthenticatingWithAnotherAccountFailsAsUserMismatchAndKeepsTheUser) {
  FakeAuthServer fake;
  fake.answerSignIn(QStringLiteral("accounts:signInWithIdp"), "user-a", tokenExpiringAt(kNow / 1000 + 3600));
  runTask(fake.backend->signInWithCredential(google()));
  // The same method now answers for user-b, as if another account had been picked the second time.
  // The uids are compared before the session is replaced, so user-a stays.
  fake.answer(QStringLiteral("accounts:signInWithIdp"), 200,
              signInAnswer("user-b", tokenExpiringAt(kNow / 1000 + 3600)));
  EXPECT_EQ(fake.failureOf(fake.backend->reauthenticateWithCredential(google())).code(), u"user-mismatch");
  EXPECT_EQ(fake.backend->currentUser()->uid, u"user-a");
}

TEST(FirebaseAuthBackendTest, StreamsStartWithTheCurrentUser) {
  FakeAuthServer fake;
  // One list per stream, because they differ on a refresh: a new token is announced to the token
  // listeners but is no change of user.
  QList<std::optional<BackendUser>> states, tokens;
  Subscription a = fake.backend->authStateChanges().listen([&](const std::optional<BackendUser>& u) { states << u; });
  Subscription b = fake.backend->idTokenChanges().listen([&](const std::optional<BackendUser>& u) { tokens << u; });
  // A token with 60 seconds left makes the getIdToken() below refresh.
  fake.answerSignIn(QStringLiteral("accounts:signUp"), "guest-1", tokenExpiringAt(kNow / 1000 + 60));
  runTask(fake.backend->signInAnonymously());
  fake.answer(
      QStringLiteral("token"), 200,
      R"({"id_token":")" + tokenExpiringAt(kNow / 1000 + 3600) + R"(","refresh_token":"r2","expires_in":"3600"})");
  runTask(fake.backend->getIdToken());
  fake.backend->signOut();
  // The entries are read by index next, so a wrong size has to stop the test here.
  ASSERT_EQ(states.size(), 3);
  EXPECT_EQ(states[0], std::nullopt);
  EXPECT_EQ(states[1]->uid, u"guest-1");
  EXPECT_EQ(states[2], std::nullopt);
  EXPECT_EQ(tokens.size(), 4);  // none, sign-in, refresh, sign-out
}

}  // namespace
}  // namespace qv
