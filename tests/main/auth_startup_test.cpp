// The sign-in service through the real start-up (the services that exist,
// landedNeighbours), its session in the host's vault channel over a
// credential store in memory that outlives a restart, against the Firebase
// Auth emulator.

#include "auth/cloud_app_started.h"
#include "auth/firebase_auth_service.h"
#include "auth/offline_auth_service.h"
#include "auth/vault_channel.h"
#include "core/channel_registry.h"
#include "core/plain_value.h"
#include "core/process_state.h"
#include "fakes/fake_url_launcher.h"
#include "fakes/host_vault.h"
#include "fakes/loopback_http_server.h"
#include "main/platform/host_channels.h"
#include "main/screens/startup_failure_screen.h"
#include "main/shell/app_home.h"
#include "main/shell/startup_maintenance.h"
#include "main/startup/cloud_stores.h"
#include "main/startup/firebase_auth_start.h"
#include "main/startup/launch.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/startup_context.h"
#include "main_test_support.h"
#include "records/local_identity.h"
#include "repositories/drift_repositories.h"
#include "support/captured_stderr.h"
#include "support/firebase_auth_emulator.h"
#include "support/run_task.h"
#include "sync/cloud_launch_guard.h"
#include "sync/remote/loading_cloud_stores.h"
#include "ui/launch_external_url.h"

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QFile>
#include <QUrl>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The program's own cloud sign-in start. The test build is no dev build, so
// the cloud module's document clients, which would read the build's
// configuration, are aimed at a loopback port that nobody serves (no band
// here syncs). `unproven`: whether the service
// held an unproven restored session as the start-up received it, before
// any of the program's services could ask it for a token.
QCoro::Task<std::shared_ptr<AuthService>> startedWithDocumentClient(CloudAuthStart start, bool* unproven) {
  QCoro::Task<std::shared_ptr<AuthService>> starting = start();
  std::shared_ptr<AuthService> auth = co_await std::move(starting);
  *unproven = auth->hasUnprovenRestoredSession();
  processCloudModule()->aimClientsAt({u"127.0.0.1"_s, 9, u"demo-quorvella"_s, false, std::nullopt});
  co_return auth;
}

class AuthStartup : public StartupFixture {
 protected:
  void SetUp() override {
    installDataFolder();
    installDatabaseProvider();
    window.resize(1024, 700);
    window.show();
    channels.setHandler(QStringView(kAuthPersistenceChannelName).toString(), vault.call());
    setHostChannels(&channels);
    setUrlLauncher(&browser);
  }
  void TearDown() override {
    pumpUntil([] { return runningStartupMaintenances() == 0; });
    settle();
    startup.reset();
    context = nullptr;
    setUrlLauncher(nullptr);
    setHostChannels(nullptr);
    restoreDatabaseProvider();
    FirebaseAuthService::resetInitializedForTesting();
    resetCloudAppStartedForTesting();
  }
  // The program started as it runs, its sign-in over `config`.
  void start(const EnvConfig& config) {
    StartupNeighbours neighbours = landedNeighbours();
    // The players' web views play no part here.
    neighbours.youtubePlayer = {};
    neighbours.spotifyPlayer = {};
    // Nor do bands, the cloud backup or the song artwork: their clients are
    // aimed at the build's own band and storage services, which nobody
    // serves here.
    neighbours.bandManager = {};
    neighbours.buildRestBackupStore = {};
    neighbours.blobTransport = {};
    StartupEnvironment environment = realEnvironment(std::move(neighbours));
    environment.hooks.cloudAuthStart = [this, start = firebaseAuthStart(config)] {
      return startedWithDocumentClient(start, &startedUnproven);
    };
    // The first-run marks are written first: no first-run library is seeded.
    environment.hooks.rootView = [this, build = environment.hooks.rootView](StartupContext& c) {
      context = &c;
      return seededBefore(build, &c);
    };
    startup = std::make_unique<QuorvellaStartup>(std::move(environment));
    runTask(startup->run(), 60s);
    auto* failed = qobject_cast<StartupFailureApp*>(window.centralWidget());
    ASSERT_EQ(startup->state(), QuorvellaStartup::State::Running)
        << (failed ? failed->failure().copyDetails().toStdString() : std::string());
    pumpUntil([&] { return home() && home()->phase() == qv::detail::AppHome::Phase::revealed; }, 30s);
  }
  // Lets the start-up maintenance, and the home view's and the launch
  // guard's database work, end before the program closes: a read queued
  // behind the latter on the one worker.
  void settle() {
    if (!context) return;
    for (int round = 0; round < 3; ++round) {
      drainEvents();
      pumpUntil([] { return runningStartupMaintenances() == 0; });
      runTask(context->repositories->settings().get(u"activeBandId"_s), 30s);
    }
  }
  // The launch guard decides on a sign-in, and writes.
  void settleSignIn() {
    pumpUntil([&] { return context->launchGuard->state() != CloudGuardState::undecided; }, 30s);
    settle();
  }
  // The program closed and started again over the same data folder and
  // vault. The closed program's views go before its services.
  void restart(const EnvConfig& config) {
    settle();
    delete window.centralWidget();
    TearDown();
    resetProcessStateForTesting();
    SetUp();
    start(config);
  }
  // The dev configuration aimed at the test's emulator.
  static EnvConfig devConfig() {
    EnvConfig config = EnvConfig::forEnv(Env::Dev);
    const QUrl emulator(FirebaseAuthEmulator::shared().identityToolkitBase());
    config.authEmulatorHost = emulator.host() + u':' + QString::number(emulator.port());
    return config;
  }
  qv::detail::AppHome* home() const { return content() ? content()->findChild<qv::detail::AppHome*>() : nullptr; }
  QString appName() const { return FirebaseAuthService::firebaseAppNameFor(dataDir, false); }

  HostVault vault;
  ChannelRegistry channels;
  FakeUrlLauncher browser;
  std::unique_ptr<QuorvellaStartup> startup;
  StartupContext* context = nullptr;
  bool startedUnproven = false;
};

TEST_F(AuthStartup, AGuestSignedInAfterTheFirstStartIsRestoredAtTheNextUnprovenUntilItsFirstToken) {
  FirebaseAuthEmulator::shared().clearAccounts();
  start(devConfig());
  auto* first = dynamic_cast<FirebaseAuthService*>(startup->authService().get());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(cloudAppStarted());
  EXPECT_EQ(first->firebaseAppName(), appName());
  EXPECT_EQ(vault.methods().value(0), u"prepare"_s);
  const QString uid = runTask(first->signInAnonymously()).uid;
  ASSERT_TRUE(vault.secret().has_value()) << "the sign-in is kept in the vault";
  settleSignIn();

  CapturedStderr log;
  restart(devConfig());
  auto* second = dynamic_cast<FirebaseAuthService*>(startup->authService().get());
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(second->currentUser().has_value());
  EXPECT_EQ(second->currentUser()->uid, uid);
  EXPECT_TRUE(second->currentUser()->isAnonymous);
  EXPECT_TRUE(startedUnproven);
  // The running program's local identity follows the restored sign-in.
  EXPECT_EQ(LocalIdentity::instance().uid(), uid);
  EXPECT_TRUE(LocalIdentity::instance().isAnonymous());
  const QString logged = log.finish();
  EXPECT_TRUE(logged.contains(u"Firebase auth restore: app="_s + appName() + u" source=currentUser uid="_s +
                              uid.left(8) + u" provider=anonymous"_s))
      << logged.toStdString();
  const std::optional<QString> token = runTask(second->getIdToken(), 30s);
  ASSERT_TRUE(token.has_value());
  EXPECT_FALSE(second->hasUnprovenRestoredSession());

  // No token in the log nor in any file of the data folder.
  const QString refresh = parseJson(QString::fromUtf8(*vault.secret())).member(u"refreshToken"_s)->toString();
  ASSERT_FALSE(refresh.isEmpty());
  QStringList texts{logged};
  QDirIterator files(dataDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (file.open(QIODevice::ReadOnly)) texts << QString::fromLatin1(file.readAll());
  }
  for (const QString& text : texts) {
    EXPECT_FALSE(text.contains(*token)) << "an ID token leaked";
    EXPECT_FALSE(text.contains(refresh)) << "the refresh token leaked";
  }
  settleSignIn();
}

TEST_F(AuthStartup, DevelopmentGoogleAndAppleSignInThroughTheStartedServiceOpenNoBrowser) {
  FirebaseAuthEmulator::shared().clearAccounts();
  start(devConfig());
  AuthService& auth = *startup->authService();
  EXPECT_TRUE(runTask(auth.signInWithGoogle(nullptr), 30s).signedInWithGoogle);
  EXPECT_FALSE(runTask(auth.signInWithApple(nullptr), 30s).signedInWithGoogle);
  EXPECT_TRUE(browser.opened.isEmpty());
  settleSignIn();
}

TEST_F(AuthStartup, AStaleStoredSignInWithoutTheTokenServiceStartsOffline) {
  LoopbackHttpServer closed;
  closed.stop();
  // Outside dev, where the guard runs: the sign-in services at a closed port.
  EnvConfig config = EnvConfig::addressesOf(Env::Stg);
  config.identityToolkitBase = closed.url(u"/v1"_s);
  config.secureTokenBase = closed.url(u"/v1"_s);
  vault.store.write(config.projectId + u".firebase.auth/"_s + appName(), 1,
                    R"({"uid":"u1","refreshToken":"r","idToken":"a.b.c","expiresAt":0,"isAnonymous":true,)"
                    R"("displayName":null,"email":null,"photoUrl":null,"providerIds":[]})");
  CapturedStderr log;
  start(config);
  const QString logged = log.finish();
  auto* offline = dynamic_cast<OfflineAuthService*>(startup->authService().get());
  ASSERT_NE(offline, nullptr);
  EXPECT_EQ(offline->form(), OfflineAuthService::Form::StartedOffline);
  EXPECT_FALSE(cloudAppStarted());
  EXPECT_TRUE(
      logged.contains(u"Stored sign-in is stale and the token service is unreachable; Firebase is skipped "
                      u"for this launch (issue #8427)."_s))
      << logged.toStdString();
}

}  // namespace
