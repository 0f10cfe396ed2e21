/*
 * Drives the email code client against a loopback server whose answers are scripted per path, and
 * checks what the caller gets back: a token, or an exception with a status, an error code and a
 * friendly text. Tests route an answer first, run the call to its end, then look at the last
 * recorded request for the body and headers sent. Refusals made before sending are told apart by
 * the request count or by their own exception types. The timeout test swaps the system timers for
 * fake ones, so thirty seconds pass without waiting.
 */
#include "auth/email_code_auth_client.h"

#include "band_service/join_api_client.h"
#include "core/one_shot_timers.h"
#include "fakes/fake_timers.h"
#include "fakes/loopback_http_server.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::runTask;

const QString kSend = QStringLiteral("/auth/email-code/send");
const QString kVerify = QStringLiteral("/auth/email-code/verify");

// Runs the task and hands back the exception it ended with. Another exception type passes through
// and fails the test by itself. If nothing is thrown, the failure is recorded and a stand-out
// status of -1 is returned, so the caller's own checks can still run.
EmailCodeAuthException failureOf(QCoro::Task<QString> task) {
  try {
    runTask(std::move(task));
  } catch (const EmailCodeAuthException& e) {
    return e;
  }
  ADD_FAILURE() << "the call did not fail with EmailCodeAuthException";
  return EmailCodeAuthException(-1, QStringLiteral("none"));
}

TEST(EmailCodeAuthClientTest, WrongCodesCountTheTriesLeft) {
  LoopbackHttpServer server;
  EmailCodeAuthClient client(server.url({}), systemTimers());
  // The count joins the text only when it is a JSON number: 1 gives "1 try left", 2 gives "2 tries
  // left", while a missing count or the text "2" leaves the sentence without one.
  const struct {
    QByteArray body;
    QString message;
  } cases[] = {
      {R"({"error":"wrong_code","attemptsRemaining":1})", QStringLiteral("That code didn't match. 1 try left.")},
      {R"({"error":"wrong_code","attemptsRemaining":2})", QStringLiteral("That code didn't match. 2 tries left.")},
      {R"({"error":"wrong_code"})", QStringLiteral("That code didn't match.")},
      {R"({"error":"wrong_code","attemptsRemaining":"2"})", QStringLiteral("That code didn't match.")},
  };
  for (const auto& c : cases) {
    // Routing the same path again replaces the earlier answer, so one server serves all the rows.
    server.route(kVerify, LoopbackHttpServer::answering(400, c.body, "application/json"));
    const EmailCodeAuthException e =
        failureOf(client.verify(QStringLiteral("a@b.c"), QStringLiteral("123456"), std::nullopt));
    EXPECT_EQ(e.status(), 400);
    EXPECT_EQ(e.error(), u"wrong_code");
    EXPECT_EQ(e.friendlyMessage(), c.message) << c.body.constData();
    EXPECT_EQ(e.message(), u"EmailCodeAuthException(400 wrong_code)");
  }
}

TEST(EmailCodeAuthClientTest, EveryErrorCodeHasItsWording) {
  // These exceptions are built by hand with status 418 and no count of tries. The status shows up
  // only in the last row, where the unknown code falls back to the general server error text.
  const std::pair<const char16_t*, const char16_t*> table[] = {
      {u"invalid_email", u"Enter a valid email address."},
      {u"invalid_code_format", u"Enter the 6-digit code."},
      {u"wrong_code", u"That code didn't match."},
      {u"code_expired", u"That code expired. Send a new one."},
      {u"too_many_attempts", u"Too many wrong tries - that code is no longer valid. Send a new one."},
      {u"rate_limited", u"Too many attempts - wait a bit and try again."},
      {u"email_unavailable", u"Email sign-in isn't available right now. Try again later."},
      {u"email_send_failed", u"Couldn't send the code. Try again."},
      {u"email_quota_exceeded", u"Sign-in email is temporarily unavailable. Try again in a few minutes."},
      {u"account_deletion_pending",
       u"This account is being deleted. Try again in a few minutes, or use a different account."},
      {u"timeout", u"Server didn't respond in time - check your connection and try again."},
      {u"teapot", u"Server error (418: teapot)"},
  };
  for (const auto& [error, message] : table) {
    EXPECT_EQ(EmailCodeAuthException(418, QStringView(error).toString()).friendlyMessage(),
              QStringView(message).toString());
  }
}

TEST(EmailCodeAuthClientTest, AnswersOfEveryShape) {
  LoopbackHttpServer server;
  EmailCodeAuthClient client(server.url({}), systemTimers());

  // A body that is not JSON still keeps its HTTP status; only the error code falls back to
  // "unknown".
  server.route(kVerify, LoopbackHttpServer::answering(500, "<html>Internal</html>", "text/html"));
  const EmailCodeAuthException html =
      failureOf(client.verify(QStringLiteral("a@b.c"), QStringLiteral("123456"), std::nullopt));
  EXPECT_EQ(html.error(), u"unknown");
  EXPECT_EQ(html.friendlyMessage(), u"Server error (500: unknown)");

  // A null error is treated like a missing one, even when the rest of the object is well formed.
  server.route(kVerify, LoopbackHttpServer::answering(500, R"({"error":null,"attemptsRemaining":1})"));
  EXPECT_EQ(failureOf(client.verify(QStringLiteral("a@b.c"), QStringLiteral("1"), std::nullopt)).error(), u"unknown");

  // Sending needs no content in the answer, so an empty 200 is a success.
  server.route(kSend, LoopbackHttpServer::answering(200, ""));
  EXPECT_NO_THROW(runTask(client.send(QStringLiteral("a@b.c"))));
  EXPECT_EQ(server.requests().last().body, R"({"email":"a@b.c"})");
  EXPECT_EQ(server.requests().last().headers.value("content-type"), "application/json");

  // A 200 without a custom token, or with a body that is no object, is a malformed answer.
  for (const QByteArray& body : {QByteArray(R"({"customToken":5})"), QByteArray("[1]"), QByteArray("{}")}) {
    // These fail as FormatError rather than EmailCodeAuthException, because the server reported
    // success and only the shape of its answer is wrong.
    server.route(kVerify, LoopbackHttpServer::answering(200, body, "application/json"));
    EXPECT_THROW(runTask(client.verify(QStringLiteral("a@b.c"), QStringLiteral("123456"), std::nullopt)), FormatError)
        << body.constData();
  }
}

TEST(EmailCodeAuthClientTest, TheGuestTokenGoesAsABearerHeaderOnlyWhenGivenAndPrintable) {
  LoopbackHttpServer server;
  EmailCodeAuthClient client(server.url({}), systemTimers());
  server.route(kVerify, LoopbackHttpServer::answering(200, R"({"customToken":"ct-1"})", "application/json"));

  // The guest token travels in the header alone; the body holds just the address and the code.
  EXPECT_EQ(runTask(client.verify(QStringLiteral("a@b.c"), QStringLiteral("123456"), QStringLiteral("guest.tok"))),
            u"ct-1");
  EXPECT_EQ(server.requests().last().headers.value("authorization"), "Bearer guest.tok");
  EXPECT_EQ(server.requests().last().body, R"({"email":"a@b.c","code":"123456"})");

  runTask(client.verify(QStringLiteral("a@b.c"), QStringLiteral("123456"), std::nullopt));
  EXPECT_FALSE(server.requests().last().headers.contains("authorization"));

  // Line breaks would end the header early, and the other two are a non-ASCII and an empty token.
  // An empty string is a given token, unlike nullopt, so it is refused too. The unchanged count
  // shows that the check runs before a request goes out.
  const int before = server.requestCount(kVerify);
  for (const QString& bad : {QStringLiteral("tok\r\nX-Evil: 1"), QStringLiteral("t\u00f6k"), QString()}) {
    EXPECT_THROW(runTask(client.verify(QStringLiteral("a@b.c"), QStringLiteral("1"), bad)), ArgumentError);
  }
  EXPECT_EQ(server.requestCount(kVerify), before);
}

TEST(EmailCodeAuthClientTest, AStalledAnswerTimesOutAfterThirtySeconds) {
  LoopbackHttpServer server;
  server.route(kVerify, LoopbackHttpServer::stalling());
  test::FakeTimers timers;
  EmailCodeAuthClient client(server.url({}), timers);
  auto outcome = std::make_shared<std::optional<EmailCodeAuthException>>();
  // The lambda captures nothing and takes what it needs as parameters, since those live in the
  // coroutine's frame while captures would go with the lambda object. The outcome is shared so
  // that the test can read it while the call is still suspended.
  auto verifying = [](EmailCodeAuthClient& c,
                      std::shared_ptr<std::optional<EmailCodeAuthException>> out) -> QCoro::Task<> {
    try {
      QCoro::Task<QString> verify = c.verify(QStringLiteral("a@b.c"), QStringLiteral("123456"), std::nullopt);
      co_await std::move(verify);
    } catch (const EmailCodeAuthException& e) {
      out->emplace(e);
    }
  }(client, outcome);
  // The clock moves only after the request has arrived, so the time counts against a call that is
  // really waiting for its answer.
  test::pumpUntil([&] { return server.requestCount(kVerify) == 1; });
  // One millisecond short of the limit nothing may have failed: 29,999 ms have passed here, and
  // the 1 ms below makes it 30,000.
  timers.advance(29'999ms);
  test::drainEvents();
  EXPECT_FALSE(outcome->has_value());
  timers.advance(1ms);
  test::pumpUntil([&] { return outcome->has_value(); });
  // No HTTP answer came, so the status is 0 rather than a server's code.
  EXPECT_EQ((*outcome)->status(), 0);
  EXPECT_EQ((*outcome)->error(), u"timeout");
}

TEST(EmailCodeAuthClientTest, RefusesPlainHttpToAnyHostButLoopback) {
  // The constructor accepts the address; the refusal comes when a call is run.
  EmailCodeAuthClient client(QStringLiteral("http://band.example.com"), systemTimers());
  EXPECT_THROW(runTask(client.send(QStringLiteral("a@b.c"))), UnsafeServiceAddressError);
}

}  // namespace
}  // namespace qv
