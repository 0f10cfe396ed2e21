/*
 * Runs the client against a scripted local server and checks what goes out and how failures come
 * back: tokens and headers, the single retry after UNAUTHENTICATED, time budgets, decoding and
 * disposal. The fixture ties a fake auth service, fake timers and the server to one client. A test
 * sets answers on the auth service and the server, makes its calls, and then reads server.calls()
 * and auth->asked(). Scripted steps are used up in order, and Commit and GetDocument calls beyond
 * them succeed. Plain calls fail through their task, a listen through the error handler of its
 * responses.
 */
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "call_failures.h"
#include "fakes/fake_auth_service.h"
#include "fakes/fake_timers.h"
#include "fakes/scripted_firestore_server.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::codeOf;
using test::failureOf;
using test::FakeAuthService;
using test::kUnauthenticatedStatus;
using test::ScriptedFirestoreServer;
using Step = ScriptedFirestoreServer::Step;

constexpr int kDeadlineExceeded = 4;

// makeClient() reads auth, timers and the server's port, so client must stay declared after them;
// its handle is then also released first.
class ScriptedClient : public ::testing::Test {
 protected:
  std::shared_ptr<FirestoreGrpcClient> makeClient() {
    return std::make_shared<FirestoreGrpcClient>(auth, QStringLiteral("127.0.0.1"), server.port(),
                                                 QStringLiteral("demo-scripted"), false, FirestoreChannelOptions{},
                                                 timers);
  }
  QByteArray commitRequest() const {
    return encodeMergeCommit(client->database(), client->documentName(QStringLiteral("bands/b/songs/s")),
                             {{QStringLiteral("title"), Value(u"A")}});
  }

  ScriptedFirestoreServer server;
  test::FakeTimers timers;
  std::shared_ptr<FakeAuthService> auth = std::make_shared<FakeAuthService>();
  std::shared_ptr<FirestoreGrpcClient> client = makeClient();
};

TEST_F(ScriptedClient, EveryCallCarriesTheTokenAndTheRoutingHeaders) {
  test::runTask(client->commit(commitRequest()));
  test::runTask(client->getDocument(client->documentName(QStringLiteral("bands/b/songs/s"))));
  // A listen travels with the token its caller passes in, not with the one from auth; the distinct
  // listen-token makes that visible in the header.
  auto listen =
      client->listen(encodeAddQueryTarget(QStringLiteral("songs"), client->database(),
                                          client->documentName(QStringLiteral("bands/b")), std::nullopt, std::nullopt),
                     QStringLiteral("listen-token"));
  // The stream stays open, so there is no task to wait for. The call can be listed before its
  // first message is in, hence the second condition.
  test::pumpUntil([&] { return server.calls().size() == 3 && !server.calls()[2].requests.isEmpty(); });
  listen->cancel();
  const auto calls = server.calls();
  EXPECT_EQ(calls[0].method, u"Commit");
  EXPECT_EQ(calls[1].method, u"GetDocument");
  EXPECT_EQ(calls[2].method, u"Listen");
  for (const auto& call : calls) {
    EXPECT_EQ(call.metadata.value(QStringLiteral("authorization")),
              call.method == u"Listen" ? u"Bearer listen-token" : u"Bearer owner");
    EXPECT_EQ(call.metadata.value(QStringLiteral("google-cloud-resource-prefix")),
              u"projects/demo-scripted/databases/(default)");
    EXPECT_EQ(call.metadata.value(QStringLiteral("x-goog-request-params")),
              u"database=projects%2Fdemo-scripted%2Fdatabases%2F(default)");
  }
  EXPECT_EQ(calls[0].requests.value(0), commitRequest());
}

TEST_F(ScriptedClient, WithoutATokenNothingIsSent) {
  // One answer comes without a token, the other never comes; the caller must see the same error
  // for both.
  for (const auto& answer : {FakeAuthService::none(), FakeAuthService::never()}) {
    auth->setAnswers({answer});
    const bool never = answer.kind == FakeAuthService::Answer::Kind::Never;
    for (int call = 0; call < 2; ++call) {
      // Both branches need the type QCoro::Task<>, so the read is wrapped and its document
      // dropped. The client is a parameter, not a capture: the coroutine frame keeps parameters,
      // while the lambda object is gone after this statement.
      auto task = call == 0 ? client->commit(commitRequest()) : [](auto c) -> QCoro::Task<> {
        auto reading = c->getDocument(c->documentName(QStringLiteral("bands/b/songs/s")));
        co_await reading;
      }(client);
      auto out = std::make_shared<std::exception_ptr>();
      auto done = std::make_shared<bool>(false);
      // Collects the outcome without blocking. runTask() would wait for an end that, in the never
      // case, comes only after this test has moved the timers. The result and the flag are shared
      // with the coroutine, so they live as long as either side needs them.
      auto watcher = [](QCoro::Task<> t, std::shared_ptr<std::exception_ptr> o,
                        std::shared_ptr<bool> d) -> QCoro::Task<> {
        try {
          co_await std::move(t);
        } catch (...) {
          *o = std::current_exception();
        }
        *d = true;
      }(std::move(task), out, done);
      // Lets the call reach its wait for the token before the timers move; a wait begun after the
      // advance would not be ended by it.
      test::drainEvents();
      if (never) {
        EXPECT_FALSE(*done);
        timers.advance(kFirestoreTokenWait);
      }
      test::pumpUntil([&] { return *done; });
      ASSERT_TRUE(holds<FirestoreAuthUnavailable>(*out));
      EXPECT_EQ(describeException(*out), u"FirestoreAuthUnavailable: no ID token available");
    }
  }
  EXPECT_TRUE(server.calls().isEmpty());
}

TEST_F(ScriptedClient, UnauthenticatedOnceIsSentAgainWithAFreshToken) {
  auth->setAnswers({FakeAuthService::token(QStringLiteral("stale")), FakeAuthService::token(QStringLiteral("fresh"))});
  // One scripted refusal: the first attempt uses it up, and the second, with the next token,
  // succeeds.
  server.script(QStringLiteral("Commit"), {Step::fail(kUnauthenticatedStatus, QStringLiteral("expired"))});
  test::runTask(client->commit(commitRequest()));
  const auto calls = server.calls();
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0].metadata.value(QStringLiteral("authorization")), u"Bearer stale");
  EXPECT_EQ(calls[1].metadata.value(QStringLiteral("authorization")), u"Bearer fresh");

  // Two refusals in a row: there is no third attempt, and the caller gets the second error.
  server.script(QStringLiteral("GetDocument"), {Step::fail(kUnauthenticatedStatus, QStringLiteral("one")),
                                                Step::fail(kUnauthenticatedStatus, QStringLiteral("two"))});
  const auto error = failureOf(client->getDocument(client->documentName(QStringLiteral("bands/b/songs/s"))));
  EXPECT_EQ(codeOf(error), kUnauthenticatedStatus);
  EXPECT_EQ(describeException(error), u"gRPC error (code: 16, UNAUTHENTICATED): two");
  // Two for the commit and two for the read: each asked once at first and once after the refusal.
  EXPECT_EQ(auth->asked(), 4);
}

TEST_F(ScriptedClient, ABudgetRefusesBeforeSendingAndBoundsTheCall) {
  EXPECT_TRUE(holds<EraseRefused>(failureOf(client->commit(commitRequest(), 0ms))));
  EXPECT_EQ(auth->asked(), 0);

  auth->setAnswers({FakeAuthService::none()});
  // With a budget, a missing token is reported as EraseRefused, not as the
  // FirestoreAuthUnavailable of a call without one.
  EXPECT_TRUE(holds<EraseRefused>(failureOf(client->commit(commitRequest(), 5000ms))));

  auth->setAnswers({FakeAuthService::token(QStringLiteral("owner"))});
  const int askedBefore = auth->asked();
  // The refusal is held back for 1000 ms and the budget is 200 ms, so the deadline comes first.
  server.script(QStringLiteral("Commit"), {Step::fail(kUnauthenticatedStatus, {}, 1000ms)});
  EXPECT_EQ(codeOf(failureOf(client->commit(commitRequest(), 200ms))), kDeadlineExceeded);
  EXPECT_EQ(auth->asked(), askedBefore + 1) << "no re-authentication on the budgeted path";
}

TEST_F(ScriptedClient, AnswersAreDecodedAndDamagedOnesFailTheCall) {
  FirestoreDocument doc;
  doc.name = client->documentName(QStringLiteral("bands/b/songs/s"));
  doc.fields.set(QStringLiteral("title"), Value(u"A"));
  // Microseconds since the epoch; the final 1 would be lost if the time passed through
  // milliseconds on its way.
  doc.updateTime = 1'700'000'000'000'001;
  ProtoWriter encoded;
  writeDocument(encoded, doc);
  // One step for each read below: a document, a NOT_FOUND that becomes an empty result, and a
  // field that announces five bytes with three following.
  server.script(QStringLiteral("GetDocument"), {Step::answer(encoded.toBytes()), Step::fail(kGrpcNotFound),
                                                Step::answer(QByteArray::fromHex("0a05616263"))});
  const auto got = test::runTask(client->getDocument(doc.name));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->stampedFields(), (ValueMap{{QStringLiteral("title"), Value(u"A")},
                                            {QStringLiteral("__updateTime"), Value(qint64{1'700'000'000'000'001})}}));
  EXPECT_FALSE(test::runTask(client->getDocument(doc.name)));
  EXPECT_TRUE(holds<RangeError>(failureOf(client->getDocument(doc.name))));
}

TEST_F(ScriptedClient, ADisposedClientRefusesNewCallsWithUnavailable) {
  client->dispose();
  EXPECT_EQ(codeOf(failureOf(client->commit(commitRequest()))), kGrpcUnavailable);
  EXPECT_TRUE(server.calls().isEmpty());
}

TEST_F(ScriptedClient, TheSharedClientIsKeptPerAuthServiceObject) {
  const auto make = [this](std::shared_ptr<AuthService> a) {
    return std::make_shared<FirestoreGrpcClient>(std::move(a), QStringLiteral("127.0.0.1"), server.port(),
                                                 QStringLiteral("demo-shared"), false);
  };
  const auto first = sharedFirestoreGrpcClient(auth, make);
  EXPECT_EQ(sharedFirestoreGrpcClient(auth, make), first);
  // A second auth object with the same default answers still counts as another one, and asking for
  // its client disposes the first.
  const auto second = sharedFirestoreGrpcClient(std::make_shared<FakeAuthService>(), make);
  EXPECT_NE(second, first);
  EXPECT_EQ(codeOf(failureOf(first->commit(commitRequest()))), kGrpcUnavailable);
  test::runTask(second->commit(commitRequest()));
}

TEST_F(ScriptedClient, ATokenThatCannotTravelAsAHeaderCountsAsNoToken) {
  // gRPC aborts the process on a header value outside printable ASCII.
  for (const QString& token : {QStringLiteral("ab\ncd"), QStringLiteral("t\u00e9"), QString(QChar(0x7F))}) {
    auth->setAnswers({FakeAuthService::token(token), FakeAuthService::token(token)});
    const auto error = failureOf(client->commit(commitRequest()));
    EXPECT_EQ(describeException(error), u"FirestoreAuthUnavailable: no ID token available");
    // A listen reports the refusal through its stream, as there is no task that could throw.
    std::exception_ptr listenError;
    auto listen = client->listen(QByteArray(), token);
    auto sub = listen->responses().listen([](const ListenResponse&) {}, [&](std::exception_ptr e) { listenError = e; });
    test::pumpUntil([&] { return listenError != nullptr; });
    EXPECT_EQ(describeException(listenError), u"FirestoreAuthUnavailable: no ID token available");
  }
  EXPECT_TRUE(server.calls().isEmpty());
}

TEST_F(ScriptedClient, NoTokenReachesStandardErrorOrAnErrorText) {
  auth->setAnswers({FakeAuthService::token(QStringLiteral("secret-token-1"))});
  server.script(QStringLiteral("Commit"), {Step::fail(kGrpcPermissionDenied, QStringLiteral("no"))});
  server.script(QStringLiteral("Listen"), {Step::stream({}, true, kGrpcUnavailable, QStringLiteral("gone"))});
  testing::internal::CaptureStderr();
  const auto error = failureOf(client->commit(commitRequest()));
  auto listen = client->listen(QByteArray(), QStringLiteral("secret-token-1"));
  std::exception_ptr listenError;
  auto sub = listen->responses().listen([](const ListenResponse&) {}, [&](std::exception_ptr e) { listenError = e; });
  test::pumpUntil([&] { return listenError != nullptr; });
  const std::string stderrText = testing::internal::GetCapturedStderr();
  // Searched without the -1, so that a token cut short at its end would be found too.
  EXPECT_EQ(stderrText.find("secret-token"), std::string::npos);
  EXPECT_FALSE(describeException(error).contains(u"secret-token"));
  EXPECT_FALSE(describeException(listenError).contains(u"secret-token"));
  // Shows that the listen ended with the scripted status of the server and was not refused locally
  // for its token.
  EXPECT_EQ(codeOf(listenError), kGrpcUnavailable);
}

}  // namespace
}  // namespace qv
