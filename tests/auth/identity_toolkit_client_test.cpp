/*
 * Runs the Identity Toolkit client's lookup against an HTTP server on loopback and checks how each
 * answer turns into a profile or an exception. Every test builds its own Toolkit, whose client
 * takes its base address from the server beside it. A test sets the reply with answer(), runs the
 * lookup to its end, and then looks at the result, the exception or the request the server
 * recorded. The route and the client's base have to share the same path prefix, or the prepared
 * reply is not the one the client gets.
 */
#include "auth/identity_toolkit_client.h"

#include "core/one_shot_timers.h"
#include "fakes/loopback_http_server.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::LoopbackHttpServer;
using test::runTask;

const QString kLookup = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:lookup");

// The order of the members matters: client is initialised from server.url(), so server has to be
// constructed first.
struct Toolkit {
  LoopbackHttpServer server;
  IdentityToolkitClient client{QStringLiteral("web-key"),
                               server.url(QStringLiteral("/identitytoolkit.googleapis.com/v1")), systemTimers()};

  void answer(int status, QByteArray body) {
    server.route(kLookup, LoopbackHttpServer::answering(status, std::move(body), "application/json"));
  }
  // A lookup that succeeds records a test failure but still returns an exception with empty texts,
  // so the caller's comparisons run on. Any other exception type passes through to the test.
  IdentityToolkitException failure() {
    try {
      runTask(client.lookup(QStringLiteral("id-token")));
    } catch (const IdentityToolkitException& e) {
      return e;
    }
    ADD_FAILURE() << "the lookup did not fail with IdentityToolkitException";
    return IdentityToolkitException({}, {});
  }
};

TEST(IdentityToolkitClientTest, ErrorAnswersGiveTheServicesCodeAndMessage) {
  Toolkit toolkit;
  // The service's text is cut at its first " : " only, so "INVALID_ID_TOKEN : The token is bad :
  // really" keeps the second separator in the message. Without a separator the trimmed text is
  // both code and message. A 200 without a usable list of users, an empty body included, counts as
  // no such user and not as a malformed answer.
  const struct {
    int status;
    QByteArray body;
    QString code;
    QString message;
  } cases[] = {
      {400, R"({"error":{"code":400,"message":"INVALID_ID_TOKEN : The token is bad : really"}})",
       QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("The token is bad : really")},
      {400, R"({"error":{"message":" USER_DISABLED "}})", QStringLiteral("USER_DISABLED"),
       QStringLiteral("USER_DISABLED")},
      {403, R"({"error":"forbidden"})", QStringLiteral("HTTP 403"), QStringLiteral("HTTP 403")},
      {502, "<html>Bad gateway</html>", QStringLiteral("network-request-failed"),
       QStringLiteral("Unexpected non-JSON response (HTTP 502)")},
      {200, R"({"users":[]})", QStringLiteral("USER_NOT_FOUND"), QStringLiteral("No such user.")},
      {200, "", QStringLiteral("USER_NOT_FOUND"), QStringLiteral("No such user.")},
      {200, R"({"users":{"localId":"u1"}})", QStringLiteral("USER_NOT_FOUND"), QStringLiteral("No such user.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.constData());
    toolkit.answer(c.status, c.body);
    const IdentityToolkitException e = toolkit.failure();
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.serviceMessage(), c.message);
    EXPECT_EQ(e.message(), QStringLiteral("IdentityToolkitException(%1: %2)").arg(c.code, c.message));
  }
  // With the server stopped there is no HTTP answer at all, and the failure has the same code as
  // the 502 page that is not JSON.
  toolkit.server.stop();
  EXPECT_EQ(toolkit.failure().code(), u"network-request-failed");
}

TEST(IdentityToolkitClientTest, EveryRequestCarriesTheKeyAndReturnSecureToken) {
  Toolkit toolkit;
  toolkit.answer(200, R"({"users":[{"localId":"u1"}]})");
  runTask(toolkit.client.lookup(QStringLiteral("id-token")));
  const LoopbackHttpServer::Request& request = toolkit.server.requests().last();
  EXPECT_EQ(request.path, kLookup + QStringLiteral("?key=web-key"));
  // The body is compared as bytes, so the order of the members and the lack of spaces are part of
  // what is checked.
  EXPECT_EQ(request.body, R"({"idToken":"id-token","returnSecureToken":true})");
  EXPECT_EQ(request.headers.value("content-type"), "application/json");
}

TEST(IdentityToolkitClientTest, AProfileReadsItsProvidersAndIsAnonymousOnlyWithoutAnyWayToSignIn) {
  Toolkit toolkit;
  // A phone number alone makes the account not anonymous, although the expected profile holds
  // nothing else from it. Optional members of the wrong type are dropped without failing the
  // lookup: photoUrl 7 is left out, and of the four provider entries only the two with a text id
  // remain, in their order.
  const struct {
    QByteArray user;
    IdentityProfile profile;
  } cases[] = {
      {R"({"localId":"u1"})", {.isAnonymous = true}},
      {R"({"localId":"u1","phoneNumber":"+15550100"})", {.isAnonymous = false}},
      {R"({"localId":"u1","email":"a@b.c","displayName":"Ann","photoUrl":7})",
       {.isAnonymous = false, .email = QStringLiteral("a@b.c"), .displayName = QStringLiteral("Ann")}},
      {R"({"localId":"u1","providerUserInfo":[{"providerId":"google.com"},{"providerId":3},"x",{"providerId":"apple.com"}]})",
       {.isAnonymous = false, .providerIds = {QStringLiteral("google.com"), QStringLiteral("apple.com")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user.constData());
    toolkit.answer(200, R"({"users":[)" + c.user + "]}");
    EXPECT_EQ(runTask(toolkit.client.lookup(QStringLiteral("id-token"))), c.profile);
  }
  // The localId is not optional: a user without one, with a number in its place, or that is no
  // object at all fails the whole lookup.
  for (const QByteArray& user : {QByteArray(R"({"email":"a@b.c"})"), QByteArray(R"({"localId":1})"), QByteArray("3")}) {
    toolkit.answer(200, R"({"users":[)" + user + "]}");
    EXPECT_THROW(runTask(toolkit.client.lookup(QStringLiteral("id-token"))), FormatError) << user.constData();
  }
}

}  // namespace
}  // namespace qv
