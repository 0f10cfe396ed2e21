/*
 * Checks what the band service's client puts on the wire and what it makes of the answers. Each
 * test starts a FakeBandService and points a client at its base URL; some first script an answer
 * for a path. The call's task is then run to its result or its exception, and the requests the
 * service recorded are compared with the expected text. An answer given with answerNext() serves
 * one request, after which the service answers by itself again. The last two tests also replace
 * the process-wide buildInfoLoader(), and each sets its own before it makes a call.
 */
#include "band_service/join_api_client.h"

#include "config/build_info.h"
#include "fakes/fake_band_service.h"
#include "fakes/fake_timers.h"
#include "support/run_task.h"
#include "support/task_failure.h"

#include <gtest/gtest.h>
#include <QUrl>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;
using test::failureOf;
using test::FakeBandService;
using test::LoopbackHttpServer;
using test::runTask;

// Holds only what the caller supplies. The platform and the event name in the expected JSON are
// added by the client.
TelemetryPing samplePing() {
  return {.installId = QStringLiteral("id-1"),
          .osVersion = QStringLiteral("Windows 11"),
          .appVersion = QStringLiteral("2.3.0"),
          .clientTimestampMs = 1772877600000,
          .firstLaunch = true};
}

// The bodies are compared as text, so the order of the members counts as well as their values. The
// report must arrive just as it was handed in, with nothing added.
TEST(JoinApiClientTest, SendsThePingInItsOrderAndReportsAsGivenWithoutClientHeaders) {
  FakeBandService service;
  JoinApiClient client(service.baseUrl());
  runTask(client.pingTelemetry(samplePing()));
  ValueMap report;
  report.set(QStringLiteral("dropped"), 0);
  runTask(client.postDiagnostics(report));

  ASSERT_EQ(service.pings().size(), 1);
  EXPECT_EQ(writeJson(service.pings()[0]),
            uR"({"installId":"id-1","platform":"windows","osVersion":"Windows 11","appVersion":"2.3.0",)"
            uR"("event":"app_open","clientTimestamp":1772877600000,"firstLaunch":true})");
  EXPECT_EQ(writeJson(service.reports()[0]), u"{\"dropped\":0}");
  // Covers the ping and the report alike; the two client headers belong to the band list alone.
  for (const LoopbackHttpServer::Request& request : service.server().requests()) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_FALSE(request.headers.contains("x-qv-client"));
    EXPECT_FALSE(request.headers.contains("x-qv-device"));
  }
}

// Both answers are 2xx and still end in an exception that carries the status received. A call
// accepts its own success status and not the whole 2xx class.
TEST(JoinApiClientTest, OnlyTheCallsOwnSuccessStatusSucceeds) {
  FakeBandService service;
  service.answer(QStringLiteral("/v1/diagnostics"), 200);
  service.answer(QStringLiteral("/v1/telemetry"), 202);
  JoinApiClient client(service.baseUrl());
  EXPECT_EQ(failureOf<JoinApiException>(client.postDiagnostics({})).status(), 200);
  EXPECT_EQ(failureOf<JoinApiException>(client.pingTelemetry(samplePing())).status(), 202);
}

// The third body is valid JSON but no object, so it has no error member to read and counts as
// unknown like the empty and the HTML one. The last is sent as text/html too and its code is still
// found: the body decides, not the content type.
TEST(JoinApiClientTest, ErrorBodiesGiveTheirCodeAndAnythingElseUnknown) {
  const struct {
    QByteArray body;
    QString error;
  } cases[] = {
      {"", QStringLiteral("unknown")},
      {"<html><body>Bad gateway</body></html>", QStringLiteral("unknown")},
      {"[\"rate_limited\"]", QStringLiteral("unknown")},
      {"{\"error\":\"rate_limited\"}", QStringLiteral("rate_limited")},
  };
  FakeBandService service;
  JoinApiClient client(service.baseUrl());
  for (const auto& c : cases) {
    service.answer(QStringLiteral("/v1/diagnostics"), LoopbackHttpServer::answering(500, c.body, "text/html"));
    const JoinApiException e = failureOf<JoinApiException>(client.postDiagnostics({}));
    EXPECT_EQ(e.status(), 500) << c.body.constData();
    EXPECT_EQ(e.error(), c.error) << c.body.constData();
  }
  EXPECT_STREQ(JoinApiException(500, QStringLiteral("unknown")).what(), "JoinApiException(500 unknown)");
}

const QString kBands = QStringLiteral("/v1/me/bands");

// Runs on fake timers, so the test needn't wait for the real limit. One millisecond before the
// limit the call must still be open, and the next millisecond must end it.
TEST(JoinApiClientTest, AStallEndsAtTheLimitAsTheTimeOut) {
  FakeBandService service;
  service.answer(kBands, LoopbackHttpServer::stalling());
  test::FakeTimers timers;
  JoinApiClient client(service.baseUrl(), kJoinApiDefaultTimeout, {}, timers);
  // Shared between the test and the coroutine, and empty until the call fails.
  auto out = std::make_shared<std::optional<JoinApiException>>();
  // Everything goes in as a parameter because a coroutine keeps its parameters in its own frame.
  // Captures would live in the lambda object, which is gone at the end of this statement while the
  // coroutine is still waiting.
  auto watcher = [](QCoro::Task<QList<ServerBandEntry>> task,
                    std::shared_ptr<std::optional<JoinApiException>> out) -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (const JoinApiException& e) {
      out->emplace(e);
    }
  }(client.myBands(FakeBandService::testToken(QStringLiteral("u1"))), out);
  // The time may move only once the request has reached the server; otherwise the test could end a
  // call that was never sent.
  test::pumpUntil([&] { return service.requestCount(kBands) == 1; });
  timers.advance(kJoinApiDefaultTimeout - std::chrono::milliseconds(1));
  // Gives a timer that fired too early the chance to show its effect before the check.
  test::drainEvents();
  EXPECT_FALSE(out->has_value()) << "ended before its limit";
  timers.advance(std::chrono::milliseconds(1));
  test::pumpUntil([&] { return out->has_value(); });
  // No HTTP answer came, so the status is 0 and the error code is the client's own.
  EXPECT_EQ((*out)->status(), 0);
  EXPECT_EQ((*out)->error(), u"timeout");
  EXPECT_EQ((*out)->message(), u"Server didn't respond in time - check your connection and try again.");
  EXPECT_EQ((*out)->text(), u"JoinApiException(0 timeout)");
}

TEST(JoinApiClientTest, ErrorAnswersGiveTheUsersWording) {
  // Builds the refusal for a full band, with or without the member limit. The band name is sent
  // either way, so the two cases below differ in the limit alone.
  const auto full = [](std::optional<qint64> limit) {
    ValueMap extra;
    extra.set(QStringLiteral("bandName"), u"The Dukes");
    if (limit) extra.set(QStringLiteral("memberLimit"), *limit);
    extra.set(QStringLiteral("reason"), u"seats");
    extra.set(QStringLiteral("slotCount"), 3);
    return FakeBandService::refusal(409, QStringLiteral("band_full"), extra);
  };
  // Each row pairs an answer with the sentence the user reads. A known code picks its own wording,
  // and two codes may share one, as the two for a running deletion do. Any other code falls back
  // to the status and the code, so 403 with not_leader reads "Server error (403: not_leader)". A
  // full band without a limit gets the general sentence, even though its name is known.
  const struct {
    const char* name;
    LoopbackHttpServer::Route route;
    QString message;
  } cases[] = {
      {"empty body", LoopbackHttpServer::answering(503, ""), u"Server error (503: unknown)"_s},
      {"HTML body", LoopbackHttpServer::answering(503, "<html><h1>Unavailable</h1></html>", "text/html"),
       u"Server error (503: unknown)"_s},
      {"full with limit", full(8),
       u"\"The Dukes\" is full. A band holds up to 8 members. Ask the band's Manager to make room."_s},
      {"full without limit", full(std::nullopt), u"That band is full. Ask the band's Manager to make room."_s},
      {"invalid code", FakeBandService::refusal(400, u"invalid_code"_s),
       u"That band code is not valid - check it and try again."_s},
      {"rate limited", FakeBandService::refusal(429, u"rate_limited"_s),
       u"Too many attempts - wait a few minutes and try again."_s},
      {"timeout code", FakeBandService::refusal(504, u"timeout"_s),
       u"Server didn't respond in time - check your connection and try again."_s},
      {"deletion pending", FakeBandService::refusal(409, u"account_deletion_pending"_s),
       u"This account is already being deleted - nothing more to do here."_s},
      {"deletion in progress", FakeBandService::refusal(409, u"deletion_in_progress"_s),
       u"This account is already being deleted - nothing more to do here."_s},
      {"owned bands changed", FakeBandService::refusal(409, u"owned_bands_changed"_s),
       u"Your bands changed since that preview - start Delete account again."_s},
      {"deletion conflict", FakeBandService::refusal(409, u"deletion_conflict"_s),
       u"Your account is busy with another change - try again in a moment."_s},
      {"another code", FakeBandService::refusal(403, u"not_leader"_s), u"Server error (403: not_leader)"_s},
  };
  FakeBandService service;
  JoinApiClient client(service.baseUrl());
  for (const auto& c : cases) {
    service.answerNext(u"/v1/join"_s, c.route);
    const JoinApiException e =
        failureOf<JoinApiException>(client.join(u"K7MPQ4"_s, u"Ann"_s, FakeBandService::testToken(u"u1"_s)));
    EXPECT_EQ(e.message(), c.message) << c.name;
  }
  // The same refusal once more, now for the single values: each getter must return the member that
  // full() put in the body.
  service.answerNext(u"/v1/join"_s, full(8));
  const JoinApiException e =
      failureOf<JoinApiException>(client.join(u"K7MPQ4"_s, u"Ann"_s, FakeBandService::testToken(u"u1"_s)));
  EXPECT_EQ(e.status(), 409);
  EXPECT_EQ(e.reason(), u"seats"_s);
  EXPECT_EQ(e.bandName(), u"The Dukes"_s);
  EXPECT_EQ(e.slotCount(), 3);
  EXPECT_EQ(e.memberLimit(), 8);
  EXPECT_EQ(e.text(), u"JoinApiException(409 band_full)");
}

TEST(JoinApiClientTest, RetryAfterInSecondsOnlyAndEachCallsOwnSuccessStatus) {
  FakeBandService service;
  JoinApiClient client(service.baseUrl());
  const QString token = FakeBandService::testToken(u"u1"_s);
  // HTTP allows Retry-After as a number of seconds or as a date. Only the number is taken: "120"
  // gives 120, while the date gives no value rather than an error.
  for (const auto& [value, expected] :
       {std::pair<QByteArray, std::optional<qint64>>{"120", 120}, {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt}}) {
    LoopbackHttpServer::Route limited = FakeBandService::refusal(429, u"rate_limited"_s);
    limited.headers.insert("Retry-After", value);
    service.answerNext(u"/v1/join"_s, limited);
    EXPECT_EQ(failureOf<JoinApiException>(client.join(u"K7MPQ4"_s, u"Ann"_s, token)).retryAfterSeconds(), expected)
        << value.constData();
  }
  // A plain 200 is scripted once for two calls that succeed with another status, so both throw and
  // report 200.
  service.answerNext(u"/v1/diagnostics"_s, 200);
  service.answerNext(u"/v1/me/delete-account"_s, FakeBandService::json(200, {}));
  EXPECT_EQ(failureOf<JoinApiException>(client.postDiagnostics({})).status(), 200);
  EXPECT_EQ(failureOf<JoinApiException>(client.requestAccountDeletion(token, u"op"_s, {}, u"r"_s)).status(), 200);
  // The scripted 200 is used up, so the service answers this request by itself and the call
  // succeeds.
  EXPECT_EQ(runTask(client.requestAccountDeletion(token, u"op 1"_s, {u"b1"_s}, u"r"_s)).size(), 2);
  // Takes the last body, because the refused request before it was recorded as well.
  EXPECT_EQ(writeJson(service.bodies(u"/v1/me/delete-account"_s).back()),
            uR"({"operationId":"op 1","receipt":"r","ownedBandIds":["b1"]})");
}

// The id and the receipt hold characters with a meaning of their own in a query. A space becomes a
// plus, so a real plus must be escaped: "op 1&x" goes out as op+1%26x and "r+1" as r%2B1.
// Unescaped, the ampersand would end the id early and the plus would be read as a space.
TEST(JoinApiClientTest, TheDeletionStatusGoesWithoutTokenAndItsQueryEncoded) {
  FakeBandService service;
  service.setDeletionStatus(u"done"_s);
  JoinApiClient client(service.baseUrl());
  runTask(client.requestAccountDeletion(FakeBandService::testToken(u"u1"_s), u"op 1&x"_s, {}, u"r+1"_s));
  EXPECT_EQ(runTask(client.accountDeletionStatus(u"op 1&x"_s, u"r+1"_s)), u"done");
  const LoopbackHttpServer::Request request = service.requests(u"/v1/me/delete-account/status"_s).back();
  EXPECT_EQ(request.path, u"/v1/me/delete-account/status?operationId=op+1%26x&receipt=r%2B1");
  EXPECT_FALSE(request.headers.contains("authorization"));
  // An answer without a status reads as pending, not as an error and not as done.
  service.answerNext(u"/v1/me/delete-account/status"_s, FakeBandService::json(200, {}));
  EXPECT_EQ(runTask(client.accountDeletionStatus(u"op"_s, u"r"_s)), u"pending");
}

// Draws the line between what may be missing and what may not. No bands member means an empty
// list, and an unusable logoRev is dropped while its entry stays. A wrong type for the list or an
// entry, or a missing or mistyped required member, fails the whole call.
TEST(JoinApiClientTest, TheBandListReadsItsEntriesAndRefusesHostileOnes) {
  FakeBandService service;
  service.addBand(u"b1"_s, u"The Dukes"_s, u"K7MPQ4"_s, u"u1"_s, 3);
  JoinApiClient client(service.baseUrl());
  const QString token = FakeBandService::testToken(u"u1"_s);
  EXPECT_EQ(runTask(client.myBands(token)),
            (QList<ServerBandEntry>{{u"b1"_s, u"The Dukes"_s, u"leader"_s, u"K7MPQ4"_s, 3}}));
  EXPECT_EQ(service.requests(kBands).back().headers.value("authorization"), "Bearer " + token.toUtf8());

  service.answerNext(kBands, FakeBandService::json(200, {}));
  EXPECT_TRUE(runTask(client.myBands(token)).isEmpty());
  // The revision is the text "7" and not a number, so it is read as absent; the rest of the entry
  // is still good.
  service.answerNext(kBands,
                     LoopbackHttpServer::answering(
                         200, R"({"bands":[{"bandId":"b2","name":"N","role":"x","bandCode":"C","logoRev":"7"}]})"));
  const QList<ServerBandEntry> textRev = runTask(client.myBands(token));
  ASSERT_EQ(textRev.size(), 1);
  EXPECT_EQ(textRev[0].logoRev, std::nullopt);

  // In order: an array instead of an object, no JSON at all, bands as an object, an entry that is
  // a string, a numeric bandId and a missing name. All come with status 200, so the failure is a
  // FormatError and not a JoinApiException.
  for (const QByteArray& body :
       {QByteArray("[]"), QByteArray("<html></html>"), QByteArray(R"({"bands":{}})"), QByteArray(R"({"bands":["b1"]})"),
        QByteArray(R"({"bands":[{"bandId":7,"name":"N","role":"x","bandCode":"C"}]})"),
        QByteArray(R"({"bands":[{"bandId":"b","role":"x","bandCode":"C"}]})")}) {
    service.answerNext(kBands, LoopbackHttpServer::answering(200, body, "application/json"));
    failureOf<FormatError>(client.myBands(token));
  }
  // Unlike the band list, a join can't do without its members, so the same empty object is an
  // error here.
  service.answerNext(u"/v1/join"_s, FakeBandService::json(200, {}));
  failureOf<FormatError>(client.join(u"C"_s, u"Ann"_s, token));
}

// The steps build on each other: the band made first supplies the code for both joins, and it is
// then given a new code, renamed and deleted. The order therefore matters, and a new step on b1
// must come before its deletion.
TEST(JoinApiClientTest, SendsEachOperationsMembersInOrder) {
  FakeBandService service;
  JoinApiClient client(service.baseUrl());
  const QString token = FakeBandService::testToken(u"u1"_s);
  const CreateBandResult made = runTask(client.createBand(u"b1"_s, u"Ann"_s, token, u"The Dukes"_s));
  EXPECT_EQ(made.bandId, u"b1");
  EXPECT_EQ(made.code.size(), 6);
  EXPECT_EQ(writeJson(service.bodies(u"/v1/bands"_s)[0]), uR"({"bandId":"b1","name":"The Dukes","displayName":"Ann"})");

  const JoinResult joined = runTask(client.join(made.code, u"Bo"_s, FakeBandService::testToken(u"u2"_s)));
  EXPECT_EQ(joined.bandId, u"b1");
  EXPECT_EQ(joined.role, u"member");
  EXPECT_EQ(joined.carriedOverUid, std::nullopt);
  EXPECT_EQ(writeJson(service.bodies(u"/v1/join"_s)[0]),
            QStringLiteral(R"({"code":"%1","displayName":"Bo"})").arg(made.code));
  // The fourth argument is the token of the user's former account, u2. It adds a third member to
  // the body, and the answer names the account that was carried over.
  const JoinResult carried = runTask(
      client.join(made.code, u"Bo"_s, FakeBandService::testToken(u"u3"_s), FakeBandService::testToken(u"u2"_s)));
  EXPECT_EQ(carried.carriedOverUid, u"u2"_s);
  EXPECT_EQ(service.bodies(u"/v1/join"_s)[1].toMap().size(), 3);

  const QString code = runTask(client.rotateCode(u"b1"_s, token));
  EXPECT_NE(code, made.code);
  runTask(client.renameBand(u"b1"_s, token, u"Dukes II"_s));
  EXPECT_EQ(writeJson(service.bodies(u"/v1/bands/rename"_s)[0]), uR"({"bandId":"b1","name":"Dukes II"})");
  runTask(client.deleteBand(u"b1"_s, token));
  EXPECT_EQ(writeJson(service.bodies(u"/v1/bands/delete"_s)[0]), uR"({"bandId":"b1"})");
  // The band is gone by now, so a second deletion is refused with 404.
  EXPECT_EQ(failureOf<JoinApiException>(client.deleteBand(u"b1"_s, token)).status(), 404);

  EXPECT_EQ(runTask(client.exchangeAppleCode(u"abc"_s)), u"apple-id-token-for-abc");
  EXPECT_FALSE(service.requests(u"/v1/auth/apple/token"_s)[0].headers.contains("authorization"));
  EXPECT_TRUE(runTask(client.deleteAccountPreview(token)).contains(u"ownedBands"_s));
}

QCoro::Task<BuildInfo> failingBuild() {
  throw StateError(u"no build information"_s);
  // Never reached, but it makes the function a coroutine. Without it the exception would leave the
  // call itself instead of being stored in the task and thrown when that is awaited.
  co_return BuildInfo{};
}

// The first client makes one band list call and two others, the second makes a list call only. So
// two list requests are expected, the first with both headers and the second without the device,
// and the rest must carry neither.
TEST(JoinApiClientTest, TheClientHeadersGoOnlyOnTheBandList) {
  buildInfoLoader() = []() -> QCoro::Task<BuildInfo> {
    BuildInfo info;
    info.version = u"2.3.0"_s;
    co_return info;
  };
  FakeBandService service;
  service.addBand(u"b1"_s, u"The Dukes"_s, u"K7MPQ4"_s, u"u1"_s);
  const QString token = FakeBandService::testToken(u"u1"_s);
  JoinApiClient withDevice(service.baseUrl(), kJoinApiDefaultTimeout,
                           []() -> QCoro::Task<QString> { co_return u"device-7"_s; });
  runTask(withDevice.myBands(token));
  runTask(withDevice.rotateCode(u"b1"_s, token));
  runTask(withDevice.deleteAccountPreview(token));
  // A device id that can't be read costs only its own header: the request still goes out and still
  // names the client version.
  JoinApiClient unreadableDevice(service.baseUrl(), kJoinApiDefaultTimeout, []() -> QCoro::Task<QString> {
    throw StateError(u"no device id"_s);
    co_return QString();
  });
  runTask(unreadableDevice.myBands(token));

  const QList<LoopbackHttpServer::Request> lists = service.requests(kBands);
  ASSERT_EQ(lists.size(), 2);
  EXPECT_EQ(lists[0].headers.value("x-qv-client"), "windows/2.3.0");
  EXPECT_EQ(lists[0].headers.value("x-qv-device"), "device-7");
  EXPECT_EQ(lists[1].headers.value("x-qv-client"), "windows/2.3.0");
  EXPECT_FALSE(lists[1].headers.contains("x-qv-device"));
  for (const LoopbackHttpServer::Request& request : service.server().requests()) {
    // The recorded path can include a query, so only its path part is compared.
    if (QUrl(request.path).path() == kBands) continue;
    EXPECT_FALSE(request.headers.contains("x-qv-client")) << qPrintable(request.path);
    EXPECT_FALSE(request.headers.contains("x-qv-device")) << qPrintable(request.path);
  }
}

// Here the device id is readable, and yet neither header goes out: without a version the device
// header is left off too. The reverse does not hold, as the test above shows, where a missing
// device id leaves the client header in place.
TEST(JoinApiClientTest, WithoutBuildInformationTheBandListGoesWithoutClientHeaders) {
  buildInfoLoader() = failingBuild;
  FakeBandService service;
  JoinApiClient client(service.baseUrl(), kJoinApiDefaultTimeout,
                       []() -> QCoro::Task<QString> { co_return u"device-7"_s; });
  runTask(client.myBands(FakeBandService::testToken(u"u1"_s)));
  const LoopbackHttpServer::Request request = service.requests(kBands).back();
  EXPECT_FALSE(request.headers.contains("x-qv-client"));
  EXPECT_FALSE(request.headers.contains("x-qv-device"));
}

}  // namespace
}  // namespace qv
