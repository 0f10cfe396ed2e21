// The sign-in service through the real start-up (the services that exist,
// landedNeighbours), its session in the host's vault channel over a
// credential store in memory that outlives a restart, against the Firebase
// Auth emulator.

#include "auth/cloud_app_started.h"
#include "auth/firebase_auth_service.h"
#include "auth/offline_auth_service.h"
#include "auth/raw_browser.h"
#include "auth/token_claims.h"
#include "auth/vault_channel.h"
#include "band/active_band_controller.h"
#include "band/pending_join_code.h"
#include "core/build_env.h"
#include "core/channel_registry.h"
#include "core/plain_value.h"
#include "core/process_state.h"
#include "db/app_database.h"
#include "fakes/fake_band_service.h"
#include "fakes/fake_url_launcher.h"
#include "fakes/host_vault.h"
#include "fakes/loopback_http_server.h"
#include "import/tour_library.h"
#include "keyboard/early_key_handlers.h"
#include "main/platform/host_channels.h"
#include "main/platform/launch_join_links.h"
#include "main/screens/startup_failure_screen.h"
#include "main/shell/app_home.h"
#include "main/shell/app_tab_shell.h"
#include "main/shell/startup_maintenance.h"
#include "main/startup/cloud_stores.h"
#include "main/startup/firebase_auth_start.h"
#include "main/startup/launch.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/startup_context.h"
#include "main_test_support.h"
#include "records/band.h"
#include "records/local_identity.h"
#include "records/membership.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "repositories/membership_repository.h"
#include "repositories/settings_repository.h"
#include "screens/band_hub/account_strip.h"
#include "screens/band_hub/band_name_dialog.h"
#include "screens/band_hub/band_screen.h"
#include "screens/songs/song_list_screen.h"
#include "support/captured_stderr.h"
#include "support/firebase_auth_emulator.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "sync/cloud_launch_guard.h"
#include "sync/remote/loading_cloud_stores.h"
#include "ui/dialog_text.h"
#include "ui/foundation/navigator.h"
#include "ui/launch_external_url.h"

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QFile>
#include <QTest>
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

// The untouched sample library of a first run with its sample band active
// and marked as the first run's default, as the home view leaves them,
// before the root view is built.
QCoro::Task<> sampleLibraryBefore(StartupSlot build, StartupContext* context) {
  const FirstRunBands seeded = co_await seedFirstRunBands(*context->repositories, u"local-user"_s);
  SettingsMap marks;
  marks.set(u"first_run_tour_seeded"_s, u"true"_s);
  marks.set(u"first_run_tour_seed_version"_s, u"5"_s);
  marks.set(QString::fromUtf16(kActiveBandIdKey), seeded.sampleBand.id);
  marks.set(QString::fromUtf16(kFirstRunDefaultBandIdKey), seeded.sampleBand.id);
  co_await context->repositories->settings().setAll(std::move(marks));
  context->activeBand->activateFirstRunDefault(seeded.sampleBand.id);
  co_await build(*context);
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
    // The views go first, so that no screen starts more library work while
    // the last of it settles.
    delete window.centralWidget();
    settle();
    // Library work still on its way (the hub's merge check) can resume after
    // the startup has gone. At the program's exit it finds the database
    // closed; here the database is closed the same way and kept for the rest
    // of the run, so that such work, resuming in a later case, never reads a
    // freed one.
    if (context && context->database) {
      runTask(context->database->close(), 30s);
      static auto* closedDatabases = new std::vector<std::shared_ptr<AppDatabase>>();
      closedDatabases->push_back(context->database);
    }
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
    // Nor do the cloud backup or the song artwork: their clients are aimed
    // at the build's own storage service, which nobody serves here. Bands
    // only where the case asks for them, over the loopback band service.
    if (withBands) {
      neighbours.bandServiceBaseUrl = bandService.baseUrl();
    } else {
      neighbours.bandManager = {};
    }
    neighbours.buildRestBackupStore = {};
    neighbours.blobTransport = {};
    StartupEnvironment environment = realEnvironment(std::move(neighbours));
    environment.hooks.cloudAuthStart = [this, start = firebaseAuthStart(config)] {
      return startedWithDocumentClient(start, &startedUnproven);
    };
    // The first-run marks are written first: no first-run library is
    // seeded, unless the case asks for the sample library.
    environment.hooks.rootView = [this, build = environment.hooks.rootView](StartupContext& c) {
      context = &c;
      return std::exchange(sampleLibrary, false) ? sampleLibraryBefore(build, &c) : seededBefore(build, &c);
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
    // A sign-in's band requests ask for the device id, whose first load
    // stores it; it ends before the database closes.
    if (context->deviceIdentity) runTask(context->deviceIdentity->id(), 30s);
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
  // The running bootstrap ends (a new one runs when none did), then the
  // sign-in settles: no run of the manager outlives its start-up.
  void settleBands() {
    runTask(context->bandManager->bootstrapFromCloud(), 30s);
    settleSignIn();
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
  // Ctrl+B on the shown library, and the hub it pushes with its strip.
  BandScreen* hubByCtrlB() {
    pumpUntil([&] {
      auto* songs = content()->findChild<SongListScreen*>();
      return songs && songs->isVisible();
    });
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(focus, Qt::Key_B, Qt::ControlModifier);
    BandScreen* hub = nullptr;
    pumpUntil([&] {
      hub = navigator() ? qobject_cast<BandScreen*>(navigator()->currentRoute()) : nullptr;
      return hub && hub->isVisible() && hub->accountStrip();
    });
    return hub;
  }
  qv::detail::AppHome* home() const { return content() ? content()->findChild<qv::detail::AppHome*>() : nullptr; }
  QString appName() const { return FirebaseAuthService::firebaseAppNameFor(dataDir, false); }

  FakeBandService bandService;
  HostVault vault;
  ChannelRegistry channels;
  FakeUrlLauncher browser;
  std::unique_ptr<QuorvellaStartup> startup;
  StartupContext* context = nullptr;
  bool startedUnproven = false;
  // The band manager, over bandService.
  bool withBands = false;
  // The next start begins with the sample library of a first run.
  bool sampleLibrary = false;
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

// Another member added the guest to a band after the first start: at the
// next start the auth listener's bootstrap adopts it from the band service,
// it takes over from the untouched sample band as the active band and the
// home view shows its tab shell. A join link that a second start hands
// over then opens the band hub with its code.
TEST_F(AuthStartup, AGuestsBandOnTheBandServiceBecomesActiveAndASecondStartsJoinLinkReachesTheHub) {
  FirebaseAuthEmulator::shared().clearAccounts();
  withBands = true;
  sampleLibrary = true;
  start(devConfig());
  const std::optional<QString> sample = context->activeBand->value();
  ASSERT_TRUE(sample.has_value());
  QString uid;
  {
    CapturedStderr firstStart;
    uid = runTask(startup->authService()->signInAnonymously()).uid;
    // The sign-in's bootstrap finds no band of the guest's yet.
    pumpUntil([&] { return firstStart.text().contains(u"Band bootstrap: 0 band(s) returned for uid"_s); }, 30s);
  }
  settleBands();
  bandService.addBand(u"band-dukes"_s, u"The Dukes"_s, u"K7MPQ4"_s, u"leader-1"_s);
  bandService.addMember(u"band-dukes"_s, uid, u"member"_s, u"Guest"_s);

  restart(devConfig());
  pumpUntil([&] { return context->activeBand->value() == u"band-dukes"_s; }, 30s);
  EXPECT_TRUE(runTask(context->repositories->bands().getById(*sample)).has_value()) << "the sample band stays";
  const std::optional<Band> band = runTask(context->repositories->bands().getById(u"band-dukes"_s));
  ASSERT_TRUE(band.has_value());
  EXPECT_EQ(band->name, u"The Dukes"_s);
  EXPECT_EQ(band->bandCode, u"K7MPQ4"_s);
  const QList<Membership> members = runTask(context->repositories->memberships().getAll(u"band-dukes"_s));
  ASSERT_EQ(members.size(), 1);
  EXPECT_EQ(members.front().userId, uid);
  EXPECT_EQ(members.front().role, MembershipRole::Member) << "the service's role";
  qv::detail::AppTabShell* shell = nullptr;
  pumpUntil(
      [&] {
        shell = home() ? qobject_cast<qv::detail::AppTabShell*>(home()->currentTabShell()) : nullptr;
        return shell && shell->isVisible() && shell->bandId() == u"band-dukes"_s;
      },
      30s);
  drainEvents();
  writeTestImage(window.grab().toImage(), u"main"_s, u"startup_guest_band_adopted"_s);

  HandedOverLinks handedOver;
  const QvHostContext host{.version = QV_APP_ENTRY_VERSION,
                           .window = &window,
                           .argc = 0,
                           .argv = nullptr,
                           .channels = &channels,
                           .launchLinks = &handedOver,
                           .hostWindow = nullptr,
                           .openedFileCount = 0,
                           .openedFiles = nullptr};
  takeJoinLinks(host);
  ASSERT_TRUE(handedOver.links);
  handedOver.links(u"https://"_s + EnvConfig::addressesOf(buildEnv()).joinLinkPrimaryHost + u"/join/ab12cd"_s);
  BandScreen* hub = nullptr;
  pumpUntil(
      [&] {
        hub = navigator() ? qobject_cast<BandScreen*>(navigator()->currentRoute()) : nullptr;
        return hub && hub->isVisible();
      },
      30s);
  EXPECT_EQ(hub->initialJoinCode(), u"AB12CD"_s);
  EXPECT_FALSE(PendingJoinCode::instance().value().has_value()) << "the hub took the code";
  drainEvents();
  writeTestImage(window.grab().toImage(), u"main"_s, u"startup_join_link_hub"_s);
  navigator()->pop();
  settleBands();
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

// Google's token endpoint: an ID token of account nine that the emulator
// takes unsigned. The browser (`browser`) follows the authorisation address
// back to its loopback redirect with a code and the state it was given.
class GoogleThroughTheBrowser {
 public:
  explicit GoogleThroughTheBrowser(FakeUrlLauncher& browser) {
    google.respondWith([](const LoopbackHttpServer::Request&) {
      ValueMap claims;
      claims.set(u"sub"_s, u"google-account-9"_s);
      claims.set(u"email"_s, u"nine@example.com"_s);
      claims.set(u"email_verified"_s, true);
      return LoopbackHttpServer::answering(
          200, R"({"id_token":")" + unsignedDevelopmentToken(claims).toLatin1() + "\"}", "application/json");
    });
    browser.browse = [this](const QUrl& address) {
      const quint16 port = QUrl(queryValue(address, u"redirect_uri"_s)).port();
      visits.push_back(visit(port, "/?code=c&state=" + QUrl::toPercentEncoding(queryValue(address, u"state"_s))));
    };
  }
  // A build outside dev: identity toolkit on the emulator, Google here.
  EnvConfig config() const {
    EnvConfig config = EnvConfig::addressesOf(Env::Stg);
    config.identityToolkitBase = FirebaseAuthEmulator::shared().identityToolkitBase();
    config.secureTokenBase = FirebaseAuthEmulator::shared().secureTokenBase();
    config.googleDesktopClientId = u"417025963318-qzrwnvbtkdyxmeugahsoicp3l2j6x4ta.apps.example"_s;
    config.googleAuthorizationBase = u"https://accounts.example"_s;
    config.googleTokenBase = google.url({});
    return config;
  }

  LoopbackHttpServer google;
  std::vector<std::unique_ptr<RawVisit>> visits;
};

TEST_F(AuthStartup, OutsideDevCtrlBThenGSignsInThroughTheBrowserAndTheHubsStripShowsTheAccount) {
  FirebaseAuthEmulator::shared().clearAccounts();
  installEarlyKeyDispatcher();
  GoogleThroughTheBrowser google(browser);
  start(google.config());
  BandScreen* hub = hubByCtrlB();
  ASSERT_EQ(hub->accountStrip()->form(), qv::detail::AccountStrip::Form::signedOut);
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : hub, Qt::Key_G);
  pumpUntil(
      [&] { return hub->accountStrip() && hub->accountStrip()->form() == qv::detail::AccountStrip::Form::signedIn; },
      30s);
  ASSERT_EQ(browser.opened.size(), 1);
  EXPECT_EQ(browser.opened[0].path(), u"/o/oauth2/v2/auth"_s);
  auto* label = hub->accountStrip()->findChild<DialogElidedLabel*>(u"account-strip-label"_s);
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->fullText().contains(u"nine@example.com"_s)) << label->fullText().toStdString();
  writeTestImage(window.grab().toImage(), u"band_hub", u"started_program_signed_in_with_google");
  settleSignIn();
}

// From the running program: Ctrl+B, a Google sign-in through the browser,
// a new band created on the hub, and Sync & invite, which makes it a band of
// the band service whose code the detail pane shows.
TEST_F(AuthStartup, OnTheHubANewBandIsCreatedThenSyncedAndInvitedAndItsCodeShows) {
  FirebaseAuthEmulator::shared().clearAccounts();
  installEarlyKeyDispatcher();
  withBands = true;
  GoogleThroughTheBrowser google(browser);
  start(google.config());
  BandScreen* hub = hubByCtrlB();
  ASSERT_NE(hub, nullptr);
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : hub, Qt::Key_G);
  pumpUntil(
      [&] { return hub->accountStrip() && hub->accountStrip()->form() == qv::detail::AccountStrip::Form::signedIn; },
      30s);
  settleBands();

  ASSERT_TRUE(hub->actions().newBand);
  hub->actions().newBand();
  qv::detail::BandAndNamePromptDialog* dialog = nullptr;
  pumpUntil([&] { return (dialog = window.findChild<qv::detail::BandAndNamePromptDialog*>()) != nullptr; });
  ASSERT_NE(dialog, nullptr);
  for (const auto& [field, text] :
       {std::pair{dialog->firstField(), u"Night Shift"_s}, {dialog->nameField(), u"Robin"_s}}) {
    field->setFocus();
    QTest::keyClicks(field, text);
  }
  dialog->confirm();
  std::optional<Band> created;
  pumpUntil(
      [&] {
        created = hub->selectedBand();
        return created && created->name == u"Night Shift"_s && context->activeBand->value() == created->id;
      },
      30s);
  ASSERT_TRUE(created.has_value());
  EXPECT_FALSE(isServerBacked(*created));

  hub->invite();
  QWidget* code = nullptr;
  pumpUntil(
      [&] {
        code = hub->findChild<QWidget*>(u"band-invite-code"_s);
        return code && code->isVisible() && !hub->state().inviting;
      },
      30s);
  ASSERT_NE(code, nullptr);
  const std::optional<Band> synced = runTask(context->repositories->bands().getById(created->id));
  ASSERT_TRUE(synced.has_value());
  EXPECT_TRUE(isServerBacked(*synced)) << "the same band, now in the cloud";
  EXPECT_EQ(code->accessibleName(), synced->bandCode);
  ASSERT_NE(bandService.band(created->id), nullptr);
  EXPECT_EQ(bandService.band(created->id)->code, synced->bandCode);
  drainEvents();
  writeTestImage(window.grab().toImage(), u"band_hub", u"started_program_band_invited");
  settleBands();
}

TEST_F(AuthStartup, OutsideDevGoogleSignsInThroughTheUsersBrowserOnce) {
  FirebaseAuthEmulator::shared().clearAccounts();
  GoogleThroughTheBrowser google(browser);
  start(google.config());
  const AuthUser user = runTask(startup->authService()->signInWithGoogle(nullptr), 30s);
  EXPECT_TRUE(user.signedInWithGoogle);
  EXPECT_EQ(user.email, u"nine@example.com"_s);
  ASSERT_EQ(browser.opened.size(), 1);
  EXPECT_EQ(browser.opened[0].path(), u"/o/oauth2/v2/auth"_s);
  EXPECT_EQ(google.google.requestCount(u"/token"_s), 1);
  settleSignIn();
}

}  // namespace
