#include "auth/auth_state_announcements.h"
#include "auth/firebase_auth_service.h"
#include "auth/loopback_redirect.h"
#include "auth/token_claims.h"
#include "core/one_shot_timers.h"
#include "fakes/host_vault.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

using qv::bench::run;

// A stored session whose ID token is good for an hour: what a restart finds.
QByteArray storedSession() {
  qv::ValueMap claims;
  claims.set(QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + 3600);
  claims.set(QStringLiteral("user_id"), QStringLiteral("bench-user"));
  const QString idToken = qv::unsignedDevelopmentToken(claims);
  return QStringLiteral(R"({"uid":"bench-user","refreshToken":"r","idToken":"%1","expiresAt":%2,)"
                        R"("isAnonymous":false,"displayName":"Bench","email":"b@example.com","photoUrl":null,)"
                        R"("providerIds":["google.com"]})")
      .arg(idToken)
      .arg((QDateTime::currentSecsSinceEpoch() + 3600) * 1000)
      .toUtf8();
}

// The host's vault channel over a credential store in memory, holding
// `secret` under the default app's key.
std::unique_ptr<qv::test::HostVault> vaultHolding(const QByteArray& secret) {
  auto vault = std::make_unique<qv::test::HostVault>();
  vault->store.write(QStringLiteral("demo-qv.firebase.auth/quorvella"), 1, secret);
  return vault;
}

qv::FirebaseAuthStartup startupOver(const QString& dataDirectory, qv::test::HostVault& vault) {
  qv::FirebaseAuthStartup startup;
  // Loopback addresses nobody serves: a restored start makes no request.
  startup.config.endpoints = {QStringLiteral("key"),
                              QStringLiteral("http://127.0.0.1:9/identitytoolkit.googleapis.com/v1"),
                              QStringLiteral("http://127.0.0.1:9/securetoken.googleapis.com/v1")};
  startup.config.emailCodeBaseUrl = QStringLiteral("http://127.0.0.1:9");
  startup.dataDirectory = dataDirectory;
  startup.projectId = QStringLiteral("demo-qv");
  startup.vaultChannel = vault.call();
  return startup;
}

// A data folder whose recorded token expiry is 30 minutes ahead, so that the
// stale-session guard goes on without probing the network.
void recordFreshExpiry(const QTemporaryDir& data) {
  QFile file(data.filePath(QStringLiteral("auth_token_expiry.json")));
  if (!file.open(QIODevice::WriteOnly)) qv::bench::failRun(QStringLiteral("cannot write the expiry file"));
  file.write("{\"exp\":" + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 1800) + "}");
}

// The UI thread's share of a start with a restored session; aim under 10 ms.
void BM_InitializeWithARestoredSession(benchmark::State& state) {
  QTemporaryDir data;
  recordFreshExpiry(data);
  auto vault = vaultHolding(storedSession());
  for (auto _ : state) {
    auto service = run(qv::FirebaseAuthService::initialize(startupOver(data.path(), *vault)));
    benchmark::DoNotOptimize(service.get());
  }
}
QV_BENCHMARK(BM_InitializeWithARestoredSession);

// A cached ID token; aim under 50 us.
void BM_GetIdTokenCached(benchmark::State& state) {
  QTemporaryDir data;
  recordFreshExpiry(data);
  auto vault = vaultHolding(storedSession());
  auto service = run(qv::FirebaseAuthService::initialize(startupOver(data.path(), *vault)));
  for (auto _ : state) benchmark::DoNotOptimize(run(service->getIdToken()));
}
QV_BENCHMARK(BM_GetIdTokenCached);

// One announcement reaching 20 open streams; aim under 100 us.
void BM_AnnounceToTwentyStreams(benchmark::State& state) {
  qv::AuthStateAnnouncements announcements;
  qv::StreamController<std::optional<qv::AuthUser>> source;
  std::vector<qv::Subscription> listening;
  int delivered = 0;
  for (int i = 0; i < 20; ++i) {
    listening.push_back(announcements.authStateChanges(source.stream()).listen([&](const auto&) { ++delivered; }));
  }
  const qv::AuthUser a{.uid = QStringLiteral("a")};
  const qv::AuthUser b{.uid = QStringLiteral("b")};
  bool flip = false;
  for (auto _ : state) {
    announcements.announceIdentity((flip = !flip) ? a : b);
  }
  benchmark::DoNotOptimize(delivered);
}
BENCHMARK(BM_AnnounceToTwentyStreams);

// The redirect server's whole share of a sign-in: the first request taken,
// the success page sent, the port closed.
QCoro::Task<> serveOneRedirect(qv::LoopbackRedirectServer& server) {
  QCoro::Task<qv::RedirectParams> waiting = server.waitForRequest();
  co_await std::move(waiting);
  QCoro::Task<> answering = server.answer(qv::redirectSuccessPage());
  co_await std::move(answering);
  server.close();
}

// One browser redirect, from the connection to the closed port, on a
// server already bound; aim under 5 ms.
void BM_RedirectAnsweredToTheSuccessPage(benchmark::State& state) {
  const QByteArray redirect =
      "GET /?code=4%2F0AbCdEf&state=Zq8vRt2mWx9LpN4cYb7HdK3s&scope=email+profile HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\nUser-Agent: Mozilla/5.0\r\nAccept: text/html\r\n\r\n";
  for (auto _ : state) {
    state.PauseTiming();
    auto server = std::make_unique<qv::LoopbackRedirectServer>(qv::systemTimers());
    QTcpSocket browser;
    state.ResumeTiming();
    browser.connectToHost(QHostAddress(QHostAddress::LocalHost), server->port());
    browser.write(redirect);
    run(serveOneRedirect(*server));
    state.PauseTiming();
    server.reset();
    browser.abort();
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_RedirectAnsweredToTheSuccessPage);

}  // namespace
