#include "band_service/join_api_client.h"

#include "fakes/fake_band_service.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeBandService;
using test::LoopbackHttpServer;
using test::runTask;

TelemetryPing samplePing() {
  return {.installId = QStringLiteral("id-1"),
          .osVersion = QStringLiteral("Windows 11"),
          .appVersion = QStringLiteral("2.3.0"),
          .clientTimestampMs = 1772877600000,
          .firstLaunch = true};
}

// The failure of one call, as the exception the test expects.
template <class E>
E failureOf(QCoro::Task<> task) {
  try {
    runTask(std::move(task));
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "the call did not fail as expected";
  throw std::logic_error("no failure");
}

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
  for (const LoopbackHttpServer::Request& request : service.server().requests()) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_FALSE(request.headers.contains("x-qv-client"));
    EXPECT_FALSE(request.headers.contains("x-qv-device"));
  }
}

TEST(JoinApiClientTest, OnlyTheCallsOwnSuccessStatusSucceeds) {
  FakeBandService service;
  service.answer(QStringLiteral("/v1/diagnostics"), 200);
  service.answer(QStringLiteral("/v1/telemetry"), 202);
  JoinApiClient client(service.baseUrl());
  EXPECT_EQ(failureOf<JoinApiException>(client.postDiagnostics({})).status(), 200);
  EXPECT_EQ(failureOf<JoinApiException>(client.pingTelemetry(samplePing())).status(), 202);
}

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

TEST(JoinApiClientTest, TheLimitGivesStatusZeroTimeout) {
  FakeBandService service;
  service.answer(QStringLiteral("/v1/telemetry"), LoopbackHttpServer::stalling());
  JoinApiClient client(service.baseUrl(), 200ms);
  const JoinApiException e = failureOf<JoinApiException>(client.pingTelemetry(samplePing()));
  EXPECT_EQ(e.status(), 0);
  EXPECT_EQ(e.error(), u"timeout");
}

TEST(JoinApiClientTest, ARefusedConnectionPassesTheTransportErrorOn) {
  FakeBandService service;
  const QString address = service.baseUrl();
  service.stop();
  JoinApiClient client(address);
  const NetworkTransportError e = failureOf<NetworkTransportError>(client.postDiagnostics({}));
  EXPECT_TRUE(e.message().contains(u"refused", Qt::CaseInsensitive)) << e.what();
}

TEST(JoinApiClientTest, RefusesPlainHttpOffLoopbackAndEmptyAddressesWithoutSending) {
  for (const QString& address :
       {QString(), QStringLiteral("http://bands.example.com"), QStringLiteral("ftp://127.0.0.1:1")}) {
    JoinApiClient client(address);
    failureOf<UnsafeServiceAddressError>(client.postDiagnostics({}));
  }
}

}  // namespace
}  // namespace qv
