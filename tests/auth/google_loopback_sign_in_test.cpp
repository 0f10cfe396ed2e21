// Google sign-in in the browser: FakeUrlLauncher plays the browser and
// Google's consent page, a LoopbackHttpServer with TLS plays Google's
// token endpoint and checks the PKCE pair.

#include "auth/google_loopback_sign_in.h"

#include "auth/auth_service.h"
#include "auth/browser_sign_in_strategies.h"
#include "auth/loopback_redirect.h"
#include "auth/sign_in_cancellation.h"
#include "band_service/join_api_client.h"
#include "config/env_config.h"
#include "fakes/fake_timers.h"
#include "fakes/fake_url_launcher.h"
#include "fakes/loopback_http_server.h"
#include "raw_browser.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrlQuery>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using test::CapturedStderr;
using test::FakeUrlLauncher;
using test::LoopbackHttpServer;
using test::LoopbackTlsIdentity;
using test::queryValue;
using test::RawVisit;
using test::runTask;

const QString kClientId = u"417025963318-qzrwnvbtkdyxmeugahsoicp3l2j6x4ta.apps.example"_s;
const QString kSecret = u"Zq8vRt2mWx9LpN4cYb7HdK3sFg6JuE1aTo5"_s;
const QString kCode = u"4/0AbC-code+with/odd=chars"_s;
const QString kIdToken = u"eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxIn0.google-signature"_s;
const QRegularExpression kUnreservedText(u"^[A-Za-z0-9._~-]+$"_s);

QString challengeOf(const QString& verifier) {
  return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

class GoogleSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The browser: the consent page approves and redirects with the state
    // it was given, unless the test scripted the redirect.
    browser.browse = [this](const QUrl& address) {
      authorization = address;
      phaseInBrowser = cancellation.phase();
      urlInBrowser = cancellation.browserUrl();
      port = QUrl(queryValue(address, u"redirect_uri"_s)).port();
      const QByteArray target =
          redirect.value_or("/?code=" + QUrl::toPercentEncoding(kCode) +
                            "&state=" + QUrl::toPercentEncoding(queryValue(address, u"state"_s)) + "&scope=openid");
      visits.push_back(test::visit(port, target));
    };
    tokenEndpoint.respondWith([this](const LoopbackHttpServer::Request& request) { return tokenAnswer(request); });
  }

  // Google's token endpoint: the scripted answer, given a form that names
  // this client, the code, the redirect and a verifier that hashes to the
  // challenge of the authorisation request.
  LoopbackHttpServer::Route tokenAnswer(const LoopbackHttpServer::Request& request) {
    phaseAtExchange = cancellation.phase();
    urlAtExchange = cancellation.browserUrl();
    form = QUrlQuery(QString::fromLatin1(request.body));
    contentType = request.headers.value("content-type");
    const auto field = [&](const char16_t* name) {
      return form.queryItemValue(QStringView(name).toString(), QUrl::FullyDecoded);
    };
    const bool valid = request.path == u"/token" && field(u"client_id") == kClientId &&
                       field(u"client_secret") == kSecret && field(u"code") == kCode &&
                       field(u"grant_type") == u"authorization_code" &&
                       field(u"redirect_uri") == queryValue(authorization, u"redirect_uri"_s) &&
                       challengeOf(field(u"code_verifier")) == queryValue(authorization, u"code_challenge"_s);
    if (!valid) return LoopbackHttpServer::answering(400, R"({"error":"invalid_grant"})", "application/json");
    return answer;
  }

  GoogleOAuthClient client() const {
    return {kClientId, kSecret, u"https://accounts.example"_s, tokenEndpoint.url({})};
  }
  QString signIn(GoogleOAuthClient c) {
    GoogleLoopbackSignIn flow(std::move(c), browser,
                              {.timers = &timers, .tls = LoopbackTlsIdentity::throwAway().trustingOnlyThis()});
    return runTask(flow.signIn(&cancellation));
  }
  QString signIn() { return signIn(client()); }
  QString failureOf() {
    try {
      signIn();
    } catch (const BrowserSignInError& e) {
      return e.message();
    }
    return {};
  }

  FakeUrlLauncher browser;
  test::FakeTimers timers;
  LoopbackHttpServer tokenEndpoint{LoopbackTlsIdentity::throwAway()};
  LoopbackHttpServer::Route answer = LoopbackHttpServer::answering(
      200, R"({"access_token":"ya29.x","id_token":")" + kIdToken.toLatin1() + "\"}", "application/json");
  SignInCancellation cancellation;
  std::optional<QByteArray> redirect;
  QUrl authorization;
  int port = 0;
  std::vector<std::unique_ptr<RawVisit>> visits;
  QUrlQuery form;
  QByteArray contentType;
  std::optional<SignInPhase> phaseInBrowser, phaseAtExchange;
  std::optional<QString> urlInBrowser, urlAtExchange;
};

TEST_F(GoogleSignInTest, TheBrowserSignInGivesGooglesIdTokenForAVerifiedPkcePairOnTheSameRedirect) {
  EXPECT_EQ(signIn(), kIdToken);

  EXPECT_EQ(authorization.scheme(), u"https");
  EXPECT_EQ(authorization.host(), u"accounts.example");
  EXPECT_EQ(authorization.path(), u"/o/oauth2/v2/auth");
  QStringList names;
  for (const auto& [name, value] : QUrlQuery(authorization).queryItems()) names << name;
  EXPECT_EQ(names, (QStringList{u"client_id"_s, u"redirect_uri"_s, u"response_type"_s, u"scope"_s, u"code_challenge"_s,
                                u"code_challenge_method"_s, u"state"_s, u"prompt"_s}));
  EXPECT_EQ(queryValue(authorization, u"client_id"_s), kClientId);
  EXPECT_EQ(queryValue(authorization, u"redirect_uri"_s), u"http://127.0.0.1:"_s + QString::number(port));
  EXPECT_EQ(queryValue(authorization, u"response_type"_s), u"code");
  EXPECT_EQ(queryValue(authorization, u"scope"_s), u"openid email profile");
  EXPECT_EQ(queryValue(authorization, u"code_challenge_method"_s), u"S256");
  EXPECT_EQ(queryValue(authorization, u"prompt"_s), u"select_account");
  const QString challenge = queryValue(authorization, u"code_challenge"_s);
  EXPECT_EQ(challenge.size(), 43);
  EXPECT_FALSE(challenge.contains(u'='));
  const QString state = queryValue(authorization, u"state"_s);
  EXPECT_EQ(state.size(), 24);
  EXPECT_TRUE(kUnreservedText.match(state).hasMatch()) << state.toStdString();

  EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
  QStringList fields;
  for (const auto& [name, value] : form.queryItems()) fields << name;
  EXPECT_EQ(fields, (QStringList{u"client_id"_s, u"client_secret"_s, u"code"_s, u"code_verifier"_s, u"grant_type"_s,
                                 u"redirect_uri"_s}));
  const QString verifier = form.queryItemValue(u"code_verifier"_s, QUrl::FullyDecoded);
  EXPECT_EQ(verifier.size(), 64);
  EXPECT_TRUE(kUnreservedText.match(verifier).hasMatch()) << verifier.toStdString();

  EXPECT_EQ(phaseInBrowser, SignInPhase::browserWait);
  ASSERT_TRUE(urlInBrowser.has_value());
  EXPECT_EQ(QUrl(*urlInBrowser, QUrl::StrictMode), authorization);
  EXPECT_EQ(phaseAtExchange, SignInPhase::exchanging);
  EXPECT_EQ(urlAtExchange, std::nullopt);
  ASSERT_EQ(visits.size(), 1u);
  test::pumpUntil([&] { return visits[0]->closed(); });
  EXPECT_EQ(visits[0]->body(), redirectSuccessPage());
}

TEST_F(GoogleSignInTest, TokenEndpointAnswersWithoutAUsableIdTokenFailWithTheirTextsAndLeakNothing) {
  struct Case {
    int status;
    QByteArray body;
    const char16_t* failure;
  };
  const char16_t* none = u"Google token exchange returned no id_token";
  for (const Case& c : {
           Case{200, R"({"access_token":"ya29.x"})", none},
           Case{200, R"({"id_token":null})", none},
           Case{200, R"({"id_token":42})", none},
           Case{200, R"({"id_token":""})", none},
           Case{200, R"(["id_token"])", none},
           Case{200, "<html>not json</html>", none},
           Case{200, "", none},
           Case{500, R"({"error":"server"})", u"Google token exchange failed (HTTP 500)"},
           Case{400, R"({"error":"invalid_grant"})", u"Google token exchange failed (HTTP 400)"},
       }) {
    answer = LoopbackHttpServer::answering(c.status, c.body, "application/json");
    CapturedStderr log;
    EXPECT_EQ(failureOf(), QStringView(c.failure)) << c.body.constData();
    const QString logged = log.finish();
    EXPECT_EQ(logged.contains(tokenExchangeFailedMessage(c.status)), c.status != 200) << logged.toStdString();
    const QString verifier = form.queryItemValue(u"code_verifier"_s, QUrl::FullyDecoded);
    for (const QString& secret : {kSecret, kCode, verifier, QString::fromLatin1(QUrl::toPercentEncoding(kCode))}) {
      EXPECT_FALSE(logged.contains(secret)) << "a secret reached the log";
    }
  }
  EXPECT_EQ(tokenExchangeFailedMessage(503), u"Google token exchange failed (HTTP 503)");
}

TEST_F(GoogleSignInTest, ADeniedOrForeignRedirectGetsTheFailurePageAndNoExchange) {
  struct Case {
    QByteArray target;
    const char16_t* failure;
  };
  for (const Case& c : {Case{"/?error=access_denied", u"Google sign-in was denied or invalid (access_denied)"},
                        Case{"/?code=c&state=someone-elses-state", u"Google sign-in was denied or invalid (bad state)"},
                        Case{"/favicon.ico", u"Google sign-in was denied or invalid (bad state)"}}) {
    redirect = c.target;
    EXPECT_EQ(failureOf(), QStringView(c.failure));
    test::pumpUntil([&] { return visits.back()->closed(); });
    EXPECT_EQ(visits.back()->body(), redirectFailurePage());
  }
  EXPECT_EQ(tokenEndpoint.requests().size(), 0);
}

TEST_F(GoogleSignInTest, ABrowserThatWillNotOpenFailsWithTheLaunchText) {
  browser.answer = FakeUrlLauncher::Answer::refuse;
  EXPECT_EQ(failureOf(), u"Could not open the browser for Google sign-in");
  EXPECT_EQ(tokenEndpoint.requests().size(), 0);
}

TEST_F(GoogleSignInTest, ATokenEndpointNeitherHttpsNorLoopbackIsNeverSentTheSecret) {
  GoogleOAuthClient plain = client();
  plain.tokenBase = u"http://oauth2.example"_s;
  EXPECT_THROW(signIn(plain), UnsafeServiceAddressError);
}

TEST_F(GoogleSignInTest, ThePlaceholderOrAnEmptyClientIdIsNotConfiguredAndOpensNothing) {
  EnvConfig config;
  config.googleTokenBase = tokenEndpoint.url({});
  config.googleAuthorizationBase = u"https://accounts.example"_s;
  for (const QString& id : {QStringView(kGoogleClientIdPlaceholder).toString(), QString(), u"  "_s}) {
    config.googleDesktopClientId = id;
    const auto strategy = googleSignInStrategy(config, browser);
    try {
      runTask(strategy->idToken(&cancellation));
      ADD_FAILURE() << "an unconfigured client signed in";
    } catch (const StateError& e) {
      EXPECT_EQ(e.message(), u"Google sign-in is not configured for this build.");
    }
  }
  EXPECT_TRUE(browser.opened.isEmpty());
}

}  // namespace
}  // namespace qv
