// Sign in with Apple through the relay: FakeUrlLauncher plays the browser,
// Apple and the relay (it reads the relay state for the port and sends the
// browser there); FakeBandService answers "/v1/auth/apple/token".

#include "auth/apple_web_sign_in.h"

#include "auth/auth_service.h"
#include "auth/browser_sign_in_strategies.h"
#include "auth/firebase_auth_service.h"
#include "auth/loopback_redirect.h"
#include "auth/sign_in_cancellation.h"
#include "auth/sign_in_crypto.h"
#include "band_service/join_api_client.h"
#include "config/env_config.h"
#include "fakes/fake_band_service.h"
#include "fakes/fake_timers.h"
#include "fakes/fake_url_launcher.h"
#include "net/network_failure.h"
#include "raw_browser.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::FakeBandService;
using test::FakeUrlLauncher;
using test::queryValue;
using test::RawVisit;
using test::Running;

const QString kTokenPath = u"/v1/auth/apple/token"_s;
const QString kRelay = u"https://quorvella.example/auth/apple/callback"_s;

QString base64Url(const QByteArray& bytes, bool padded = false) {
  return QString::fromLatin1(bytes.toBase64(
      QByteArray::Base64UrlEncoding | (padded ? QByteArray::KeepTrailingEquals : QByteArray::OmitTrailingEquals)));
}

// An identity token (not signed: nobody here checks) with `payload`.
QString tokenWith(const QByteArray& payload) {
  // Header, payload and signature, joined by dots as in a JWT. Only the payload varies between
  // tests.
  return base64Url(R"({"alg":"ES256","kid":"k"})") + u'.' + base64Url(payload) + u".sig"_s;
}

// A reply that fails as a lookup of an unknown host does.
class HostNotFoundReply final : public QNetworkReply {
 public:
  HostNotFoundReply(const QNetworkRequest& request, QObject* parent) : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly);
    setError(QNetworkReply::HostNotFoundError, u"Host bands.quorvella.example not found"_s);
    // The error is set at once, but the signals wait for the next turn of the event loop, because
    // the caller can connect to the reply only after createRequest() has returned it.
    QTimer::singleShot(0, this, [this] {
      emit errorOccurred(error());
      setFinished(true);
      emit finished();
    });
  }
  void abort() override {}

 protected:
  qint64 readData(char*, qint64) override { return -1; }
};

// The band service's transport, whose next `failures` requests find no host.
class LookupFailingNetwork final : public QNetworkAccessManager {
 public:
  // Counts down with each request that is made to fail, while failed counts up. A test can thus
  // wait until a lookup has failed, which the band service itself never sees.
  int failures = 0;
  int failed = 0;

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
    if (failures > 0) {
      --failures;
      ++failed;
      return new HostNotFoundReply(request, this);
    }
    return QNetworkAccessManager::createRequest(op, request, data);
  }
};

// Runs the whole sign-in without a real browser or Apple. Opening the authorization address calls
// browse, which plays the redirect back to the loopback port; the code exchange then goes to the
// fake band service. The optional members let a test bend one step: the nonce in the token, the
// answer to the exchange or the relayed state.
class AppleSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The client takes ownership, so a raw pointer is kept for setting failures later. It is valid
    // for as long as the client lives.
    auto owned = std::make_unique<LookupFailingNetwork>();
    network = owned.get();
    client = std::make_unique<JoinApiClient>(band.baseUrl(), kJoinApiDefaultTimeout, DeviceIdProvider{}, timers,
                                             std::move(owned));
    // Apple and the relay: the code goes to the port before the state's
    // first ".", and the band service's exchange answers a token carrying
    // the nonce Apple was given.
    browser.browse = [this](const QUrl& address) {
      authorization = address;
      // The state has the form "<port>.<secret>". For "51234.abc" the part before the first dot
      // gives port 51234.
      const QString state = queryValue(address, u"state"_s);
      port = state.section(u'.', 0, 0).toUShort();
      const QByteArray payload = R"({"iss":"https://appleid.apple.com","nonce":")" +
                                 nonceInToken.value_or(queryValue(address, u"nonce"_s)).toLatin1() + "\"}";
      ValueMap answer;
      answer.set(u"idToken"_s, tokenWith(payload));
      // Set before the visit below, because the visit delivers the code and so sets off the
      // exchange that needs this answer.
      band.answer(kTokenPath, exchangeAnswer.value_or(FakeBandService::json(200, answer)));
      // Only the state that is sent back is altered. The visit still goes to the true port, so the
      // sign-in receives the bad state and has to judge it.
      const QString sentState = relayState ? (*relayState)(state) : state;
      visits.push_back(test::visit(port, "/?code=apple-code&state=" + QUrl::toPercentEncoding(sentState)));
    };
  }

  AppleWebSignInConfig config() const {
    return {QStringView(kAppleServiceId).toString(), kRelay, u"https://appleid.example"_s, band.baseUrl()};
  }
  AppleWebSignIn::Options options() {
    AppleWebSignIn::Options o;
    o.timers = &timers;
    o.joinApiClient = client.get();
    return o;
  }
  QCoro::Task<AppleCredentialData> signIn(AppleWebSignIn::Options o) {
    // Kept in a member because the returned task goes on using the flow after this function has
    // returned.
    flow = std::make_unique<AppleWebSignIn>(config(), browser, std::move(o));
    return flow->signIn(&cancellation);
  }
  // Returns the message of an E, or an empty string if the sign-in succeeded. An exception of
  // another type passes through and fails the test, so the type is checked along with the text.
  template <class E>
  QString failureOf(Running<AppleCredentialData>& running) {
    try {
      running.value();
    } catch (const E& e) {
      return e.message();
    }
    return {};
  }

  FakeBandService band;
  test::FakeTimers timers;
  LookupFailingNetwork* network = nullptr;
  std::unique_ptr<JoinApiClient> client;
  FakeUrlLauncher browser;
  SignInCancellation cancellation;
  std::unique_ptr<AppleWebSignIn> flow;
  QUrl authorization;
  quint16 port = 0;
  // Left empty, the token repeats the nonce from the authorization address, as Apple would.
  std::optional<QString> nonceInToken;
  std::optional<test::LoopbackHttpServer::Route> exchangeAnswer;
  std::optional<std::function<QString(const QString&)>> relayState;
  std::vector<std::unique_ptr<RawVisit>> visits;
};

TEST_F(AppleSignInTest, TheRelayedCodeIsExchangedForATokenWithTheHashedNonceAndTheRawNonceComesBack) {
  Running<AppleCredentialData> running(signIn(options()));
  const AppleCredentialData data = running.value();

  EXPECT_EQ(authorization.host(), u"appleid.example");
  EXPECT_EQ(authorization.path(), u"/auth/authorize");
  QStringList names;
  for (const auto& [name, value] : QUrlQuery(authorization).queryItems()) names << name;
  // A list comparison, so the order of the parameters counts, and so does an extra one.
  EXPECT_EQ(names, (QStringList{u"client_id"_s, u"redirect_uri"_s, u"response_type"_s, u"response_mode"_s, u"scope"_s,
                                u"state"_s, u"nonce"_s}));
  EXPECT_EQ(queryValue(authorization, u"client_id"_s), u"app.quorvella.signin");
  EXPECT_EQ(queryValue(authorization, u"redirect_uri"_s), kRelay);
  EXPECT_EQ(queryValue(authorization, u"response_type"_s), u"code");
  EXPECT_EQ(queryValue(authorization, u"response_mode"_s), u"form_post");
  EXPECT_EQ(queryValue(authorization, u"scope"_s), u"email");
  const QString state = queryValue(authorization, u"state"_s);
  // The port followed by 32 letters or digits. The port lets the relay find this device, and the
  // random rest ties the answer to this attempt.
  EXPECT_TRUE(QRegularExpression(u"^"_s + QString::number(port) + u"\\.[A-Za-z0-9]{32}$"_s).match(state).hasMatch())
      << state.toStdString();
  const QString nonce = queryValue(authorization, u"nonce"_s);
  EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(nonce).hasMatch()) << nonce.toStdString();

  EXPECT_EQ(data.rawNonce.size(), 32);
  // Apple is given only the SHA-256 of the nonce, as 64 hex digits. The raw 32 characters come
  // back to the caller, who can prove with them that the token belongs to this attempt.
  EXPECT_EQ(sha256OfString(data.rawNonce), nonce);
  EXPECT_FALSE(authorization.toString().contains(data.rawNonce)) << "the raw nonce went to Apple";
  EXPECT_EQ(nonceFromIdToken(data.idToken), nonce);
  EXPECT_EQ(data.authorizationCode, std::nullopt);
  EXPECT_EQ(data.givenName, std::nullopt);
  EXPECT_EQ(data.familyName, std::nullopt);
  const QList<Value> exchanges = band.bodies(kTokenPath);
  ASSERT_EQ(exchanges.size(), 1);
  EXPECT_EQ(exchanges[0].member(u"code"_s)->toString(), u"apple-code");
  // The page is complete only once the connection has closed, so the body is read after that.
  test::pumpUntil([&] { return visits[0]->closed(); });
  EXPECT_EQ(visits[0]->body(), redirectSuccessPage());
}

TEST_F(AppleSignInTest, TheRightSecretBehindAnotherPortIsABadState) {
  // Keeps the secret and replaces the port with 1. The whole state must match, so a right secret
  // alone is not enough and the code is never exchanged.
  relayState = [](const QString& state) { return u"1."_s + state.section(u'.', 1); };
  Running<AppleCredentialData> running(signIn(options()));
  EXPECT_EQ(failureOf<BrowserSignInError>(running), u"Sign in with Apple was denied or invalid (bad state)");
  EXPECT_EQ(band.requestCount(kTokenPath), 0);
}

TEST_F(AppleSignInTest, ATokenForAnotherNonceFailsAsANonceMismatch) {
  // Has the right shape, 64 hex digits, but is not the nonce that was sent, so only the comparison
  // can reject it.
  nonceInToken = u"0000000000000000000000000000000000000000000000000000000000000000"_s;
  Running<AppleCredentialData> running(signIn(options()));
  EXPECT_EQ(failureOf<BrowserSignInError>(running),
            u"Sign in with Apple returned an identity token for a different sign-in attempt (nonce mismatch). Try "
            u"again.");
}

TEST(NonceFromIdToken, OnlyATextNonceOfAnObjectPayloadCounts) {
  struct Case {
    QString token;
    std::optional<QString> nonce;
  };
  // {"nonce":"ab"} is 14 bytes: its base64url needs padding.
  ASSERT_NE(base64Url(R"({"nonce":"ab"})").size() % 4, 0);
  // A token needs at least two parts, and its second must decode to a JSON object with a text
  // nonce. Anything else gives no value instead of an exception: a missing nonce, a number, null,
  // an array, text that is not JSON, bytes that are not UTF-8, or bad base64.
  for (const Case& c : {
           Case{tokenWith(R"({"nonce":"ab"})"), u"ab"_s},
           Case{u"h."_s + base64Url(R"({"nonce":"ab"})", true), u"ab"_s},  // padded, two parts
           Case{tokenWith(R"({"sub":"x"})"), std::nullopt},
           Case{tokenWith(R"({"nonce":5})"), std::nullopt},
           Case{tokenWith(R"({"nonce":null})"), std::nullopt},
           Case{tokenWith(R"(["nonce"])"), std::nullopt},
           Case{tokenWith("not json"), std::nullopt},
           Case{tokenWith("\xff\xfe{}"), std::nullopt},
           Case{u"onlyonepart"_s, std::nullopt},
           Case{u"h.!!!*.s"_s, std::nullopt},
           Case{u"h.a.s"_s, std::nullopt},  // one base64 digit is no byte
           Case{QString(), std::nullopt},
       }) {
    EXPECT_EQ(nonceFromIdToken(c.token), c.nonce) << c.token.toStdString();
  }
}

TEST_F(AppleSignInTest, AFailedHostLookupIsRetriedOnceASecondLaterWithTheSameCode) {
  network->failures = 1;
  Running<AppleCredentialData> running(signIn(options()));
  // The failure reaches the sign-in a turn after the lookup failed; its
  // retry waits on a timer of its own.
  test::pumpUntil([&] { return network->failed == 1 && timers.pendingDueWithin(kAppleExchangeRetryDelay) > 0; });
  // Real time passes here while the fake clock stands still, so a retry that did not wait for the
  // timer would show up.
  test::pumpFor(50ms);
  EXPECT_EQ(band.requestCount(kTokenPath), 0) << "no retry before the delay";
  timers.advance(kAppleExchangeRetryDelay);
  const AppleCredentialData data = running.value();
  EXPECT_FALSE(data.idToken.isEmpty());
  // The failed lookup never reached the band service, so the retry is the first request it counts.
  ASSERT_EQ(band.requestCount(kTokenPath), 1);
  EXPECT_EQ(band.bodies(kTokenPath)[0].member(u"code"_s)->toString(), u"apple-code");

  // A second failed lookup is passed on.
  network->failures = 2;
  // The counter still holds the 1 from the first sign-in and would satisfy the wait below at once.
  network->failed = 0;
  Running<AppleCredentialData> again(signIn(options()));
  test::pumpUntil([&] { return network->failed == 1 && timers.pendingDueWithin(kAppleExchangeRetryDelay) > 0; });
  timers.advance(kAppleExchangeRetryDelay);
  try {
    again.value();
    ADD_FAILURE() << "two failed lookups signed in";
  } catch (const NetworkTransportError&) {
    EXPECT_TRUE(isHostLookupFailure(std::current_exception()));
  }
  // The first try and its single retry; no third attempt follows.
  EXPECT_EQ(network->failed, 2);
}

TEST_F(AppleSignInTest, ABandServiceRefusalIsPassedOnUnchangedWithoutARetry) {
  // The band service did answer here, so the code has been presented and trying again would not
  // help. Status and error text must reach the caller as they were sent.
  exchangeAnswer = FakeBandService::refusal(400, u"invalid_grant"_s);
  Running<AppleCredentialData> running(signIn(options()));
  try {
    running.value();
    ADD_FAILURE() << "a refused exchange signed in";
  } catch (const JoinApiException& e) {
    EXPECT_EQ(e.status(), 400);
    EXPECT_EQ(e.error(), u"invalid_grant");
  }
  EXPECT_EQ(band.requestCount(kTokenPath), 1);
  // The check looks at both the type and the cause: a transport error for a refused connection is
  // no failed lookup, and neither is another error type with fitting words.
  EXPECT_FALSE(isHostLookupFailure(std::make_exception_ptr(NetworkTransportError(u"Connection refused"_s))));
  EXPECT_FALSE(isHostLookupFailure(std::make_exception_ptr(StateError(u"Failed host lookup"_s))));
}

TEST_F(AppleSignInTest, AnExchangeAnswerWithoutATextIdTokenFailsAsTheBandServiceClientsFormatError) {
  // In turn: no JSON at all, an idToken that is a number, an object without the key, and an array
  // instead of an object.
  for (const QByteArray& body : {QByteArray("<html>relay error</html>"), QByteArray(R"({"idToken":5})"),
                                 QByteArray(R"({"token":"x"})"), QByteArray(R"(["idToken"])")}) {
    exchangeAnswer = test::LoopbackHttpServer::answering(200, body, "application/json");
    Running<AppleCredentialData> running(signIn(options()));
    EXPECT_THROW(running.value(), FormatError) << body.constData();
  }
  // One request for each of the four bodies.
  EXPECT_EQ(band.requestCount(kTokenPath), 4) << "no retry";
}

// A foreground that never comes.
QCoro::Task<> neverInForeground(std::shared_ptr<QPromise<void>> never) {
  // The promise is taken by value, so the coroutine keeps it alive for as long as it waits on the
  // future.
  QFuture<void> waiting = never->future();
  co_await waiting;
}

// After the browser returns, the exchange waits until the app is in the foreground again. Both
// ways out throw the same exception type, and timedOut() tells the five-minute limit from a cancel
// by the user.
TEST_F(AppleSignInTest, TheForegroundWaitEndsOnACancelOrAfterFiveMinutesTimedOut) {
  for (const bool cancel : {true, false}) {
    auto never = std::make_shared<QPromise<void>>();
    never->start();
    AppleWebSignIn::Options o = options();
    o.foregroundWait = [never] { return neverInForeground(never); };
    // A new one for each pass, so that the cancel of the first cannot end the second.
    SignInCancellation own;
    flow = std::make_unique<AppleWebSignIn>(config(), browser, std::move(o));
    Running<AppleCredentialData> running(flow->signIn(&own));
    // By now the code has arrived and the browser has its page, so the foreground is the only
    // thing the sign-in still waits for.
    test::pumpUntil(
        [&] { return own.phase() == SignInPhase::exchanging && !visits.empty() && visits.back()->closed(); });
    test::pumpFor(20ms);
    if (cancel) {
      own.cancel();
    } else {
      timers.advance(kAppleForegroundLimit);
    }
    try {
      running.value();
      ADD_FAILURE() << "the foreground wait passed";
    } catch (const SignInCancelledException& e) {
      EXPECT_EQ(e.timedOut(), !cancel);
    }
    // The code was not spent: the exchange starts only after the foreground wait.
    EXPECT_EQ(band.requestCount(kTokenPath), 0);
    // The wait runs on detached; a foreground that comes late ends it.
    never->finish();
    test::pumpFor(20ms);
  }
}

TEST_F(AppleSignInTest, ABlankRelayOrEndpointIsNotConfiguredAndOpensNothing) {
  EnvConfig env;
  env.appleRelayCallbackUrl = kRelay;
  env.appleAuthorizationBase = u"https://appleid.example"_s;
  env.bandServiceBaseUrl = band.baseUrl();
  // Blanks one setting at a time in a copy, so each is shown to be required by itself. The value
  // is a single space, which must count as blank although the string is not empty.
  for (QString EnvConfig::*blank : {&EnvConfig::appleRelayCallbackUrl, &EnvConfig::appleAuthorizationBase}) {
    EnvConfig c = env;
    c.*blank = u" "_s;
    try {
      test::runTask(appleSignInStrategy(c, browser)->credentialData(&cancellation));
      ADD_FAILURE() << "an unconfigured Apple sign-in ran";
    } catch (const StateError& e) {
      EXPECT_EQ(e.message(), u"Sign in with Apple is not configured for this build.");
    }
  }
  EXPECT_TRUE(browser.opened.isEmpty());
}

}  // namespace
}  // namespace qv
