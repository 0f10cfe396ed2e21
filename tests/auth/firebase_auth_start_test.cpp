#include "auth/channel_session_vault.h"
#include "auth/cloud_app_started.h"
#include "auth/firebase_auth_service.h"
#include "auth/sign_in_crypto.h"

#include "auth/offline_auth_service.h"
#include "config/env_config.h"
#include "fakes/host_vault.h"
#include "fakes/loopback_http_server.h"
#include "support/captured_stderr.h"
#include "support/child_process.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSet>
#include <QVariantMap>

namespace qv {
namespace {

using test::CapturedStderr;

TEST(FirebaseAppNameTest, TheDataFolderNamesTheApp) {
  EXPECT_EQ(FirebaseAuthService::firebaseAppNameFor(std::nullopt, false), u"quorvella");
  EXPECT_EQ(FirebaseAuthService::firebaseAppNameFor(QString(), false), u"quorvella");
  // 64-bit FNV-1a over the UTF-16 units of "portable", worked out apart.
  EXPECT_EQ(FirebaseAuthService::firebaseAppNameFor(std::nullopt, true), u"quorvella-82823baa53a8b06a");
  EXPECT_EQ(FirebaseAuthService::firebaseAppNameFor(QString(), true), u"quorvella-82823baa53a8b06a");
  const QString custom = FirebaseAuthService::firebaseAppNameFor(QStringLiteral("/data/one"), true);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^quorvella-[1-9a-f][0-9a-f]*$")).match(custom).hasMatch());
  EXPECT_NE(custom, FirebaseAuthService::firebaseAppNameFor(QStringLiteral("/data/two"), true));
}

// The second process of IsTheSameInTwoProcesses: this program run again,
// handed a data folder and the name the first process gave it.
const char kSecondProcessFolder[] = "QV_TEST_APP_NAME_FOLDER";
const char kSecondProcessName[] = "QV_TEST_APP_NAME";

TEST(FirebaseAppNameTest, InTheSecondProcessTheFolderGetsTheFirstProcessName) {
  if (!qEnvironmentVariableIsSet(kSecondProcessFolder)) GTEST_SKIP() << "run by IsTheSameInTwoProcesses";
  EXPECT_EQ(FirebaseAuthService::firebaseAppNameFor(qEnvironmentVariable(kSecondProcessFolder), false).toStdString(),
            qEnvironmentVariable(kSecondProcessName).toStdString());
}

TEST(FirebaseAppNameTest, IsTheSameInTwoProcesses) {
  if (qEnvironmentVariableIsSet(kSecondProcessFolder)) GTEST_SKIP() << "the second process itself";
  // Units outside ASCII and a surrogate pair: every UTF-16 unit is hashed.
  const QString folder = QStringLiteral("/home/zo\u00eb/Quorvella \U0001F3B8 data");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kSecondProcessFolder), folder);
  environment.insert(QString::fromLatin1(kSecondProcessName), FirebaseAuthService::firebaseAppNameFor(folder, false));
  test::ChildProcess second(
      test::testBinDir() + QStringLiteral("/test_auth"),
      {QStringLiteral("--gtest_filter=FirebaseAppNameTest.InTheSecondProcessTheFolderGetsTheFirstProcessName")},
      environment);
  second.start();
  EXPECT_EQ(second.waitForExit(std::chrono::minutes(2)), 0) << second.standardOutput().toStdString();
  EXPECT_TRUE(second.standardOutput().contains(QStringLiteral("[  PASSED  ] 1 test")))
      << second.standardOutput().toStdString();
}

TEST(FirebaseAppNameTest, TheRestoreLineNamesItsSource) {
  const auto line = [](std::optional<QString> restored, bool timedOut, std::optional<QString> late) {
    return FirebaseAuthService::restoreDiagnostic(QStringLiteral("quorvella"), restored, timedOut, late,
                                                  QStringLiteral("google.com"));
  };
  EXPECT_EQ(line(QStringLiteral("abcdefghijk"), false, std::nullopt),
            u"Firebase auth restore: app=quorvella source=currentUser uid=abcdefgh provider=google.com");
  EXPECT_EQ(line(std::nullopt, false, QStringLiteral("abcde")),
            u"Firebase auth restore: app=quorvella source=authStateChanges uid=abcde provider=google.com");
  EXPECT_EQ(line(std::nullopt, true, std::nullopt),
            u"Firebase auth restore: app=quorvella source=timeout uid=none provider=google.com");
  EXPECT_EQ(
      FirebaseAuthService::restoreDiagnostic(QStringLiteral("a"), std::nullopt, false, std::nullopt, std::nullopt),
      u"Firebase auth restore: app=a source=none uid=none provider=none");
}

TEST(FirebaseAuthEndpointsTest, TheAddressesComeFromTheEnvironmentAndDevGoesToALoopbackEmulator) {
  const EnvConfig prod = EnvConfig::addressesOf(Env::Prod);
  const FirebaseAuthEndpoints published = firebaseAuthEndpointsOf(prod, QStringLiteral("127.0.0.1:1"));
  EXPECT_EQ(published.identityToolkitBase, u"https://identitytoolkit.googleapis.com/v1");
  EXPECT_EQ(published.secureTokenBase, u"https://securetoken.googleapis.com/v1");
  EnvConfig plain = prod;
  plain.secureTokenBase = QStringLiteral("http://securetoken.example.com/v1");
  EXPECT_THROW(firebaseAuthEndpointsOf(plain, {}), ArgumentError);
  plain.secureTokenBase = QStringLiteral("http://127.0.0.1:4/v1");  // a test's loopback service
  EXPECT_EQ(firebaseAuthEndpointsOf(plain, {}).secureTokenBase, u"http://127.0.0.1:4/v1");

  const EnvConfig dev = EnvConfig::forEnv(Env::Dev);
  EXPECT_EQ(dev.authEmulatorHost, u"127.0.0.1:9099");
  EXPECT_EQ(firebaseAuthEndpointsOf(dev, {}).identityToolkitBase,
            u"http://127.0.0.1:9099/identitytoolkit.googleapis.com/v1");
  EXPECT_EQ(firebaseAuthEndpointsOf(dev, {}).secureTokenBase, u"http://127.0.0.1:9099/securetoken.googleapis.com/v1");
  EXPECT_EQ(firebaseAuthEndpointsOf(dev, QStringLiteral("localhost:9199")).secureTokenBase,
            u"http://localhost:9199/securetoken.googleapis.com/v1");
  for (const char* bad : {"auth.example.com:9099", "127.0.0.1", "10.0.0.2:9099", "127.0.0.1:9099/x"}) {
    EXPECT_THROW(firebaseAuthEndpointsOf(dev, QString::fromLatin1(bad)), ArgumentError) << bad;
  }
}

TEST(SignInCryptoTest, NoncesAreThirtyTwoCharactersOfTheAlphabetAndDigestsLowerHex) {
  const QRegularExpression alphabet(QStringLiteral("^[0-9A-VX-Za-z._-]{32}$"));
  QSet<QString> seen;
  for (int i = 0; i < 50; ++i) {
    const QString nonce = generateNonce();
    EXPECT_TRUE(alphabet.match(nonce).hasMatch()) << nonce.toStdString();
    seen.insert(nonce);
  }
  EXPECT_EQ(seen.size(), 50);
  EXPECT_EQ(sha256OfString(QStringLiteral("abc")), u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(AppleDisplayNameTest, OnlyANamelessUserGetsTheTrimmedNamesThatAreThere) {
  const auto name = [](std::optional<QString> current, std::optional<QString> given, std::optional<QString> family) {
    return appleDisplayNameToSet(
        current,
        AppleCredentialData{
            .idToken = QStringLiteral("t"), .rawNonce = QStringLiteral("n"), .givenName = given, .familyName = family});
  };
  EXPECT_EQ(name(std::nullopt, QStringLiteral(" Ann "), QStringLiteral("Lee")), u"Ann Lee");
  EXPECT_EQ(name(QStringLiteral("  "), std::nullopt, QStringLiteral("Lee")), u"Lee");
  EXPECT_EQ(name(QStringLiteral("Known"), QStringLiteral("Ann"), QStringLiteral("Lee")), std::nullopt);
  EXPECT_EQ(name(std::nullopt, QStringLiteral(" "), std::nullopt), std::nullopt);  // the web relay's case
}

// The project the start-up tests key the vault by.
const QString kVaultProject = QStringLiteral("demo-qv");
const QString kDefaultKey = kVaultProject + QStringLiteral(".firebase.auth/quorvella");

TEST(ChannelSessionVaultTest, TheSecretGoesToTheHostAndFailuresAreLoggedWithoutIt) {
  test::HostVault host;
  prepareWindowsAuthPersistence(QStringLiteral("quorvella"), QStringLiteral("quorvella-p"), kVaultProject, host.call());
  ChannelSessionVault vault(host.call());
  EXPECT_EQ(vault.load(), std::nullopt);
  vault.store("secret-1");
  EXPECT_EQ(host.store.read(kDefaultKey, 1), "secret-1");
  EXPECT_EQ(vault.load(), "secret-1");
  vault.clear();
  EXPECT_EQ(host.store.read(kDefaultKey, 1), std::nullopt);
  EXPECT_FALSE(vault.inMemoryOnly());

  host.store.failWritesWith(1312);
  CapturedStderr log;
  vault.store("secret-2");
  host.store.failWritesWith(0);
  vault.store("secret-3");
  host.store.failRemovalOf(kDefaultKey);
  vault.clear();
  const QString logged = log.finish();
  EXPECT_TRUE(logged.contains(u"Firebase auth persistence: store failed win32Error=1312")) << logged.toStdString();
  EXPECT_TRUE(logged.contains(u"Firebase auth persistence: clear failed win32Error=5")) << logged.toStdString();
  EXPECT_FALSE(logged.contains(u"secret-"));
  EXPECT_EQ(vault.load(), "secret-3");  // what could not be deleted is still there
}

TEST(ChannelSessionVaultTest, WithoutTheHostTheSessionLivesInMemoryForThisLaunch) {
  for (const ChannelReply& absent :
       {missingHandlerReply(QStringView(kAuthPersistenceChannelName).toString()), ChannelReply{}}) {
    int calls = 0;
    ChannelSessionVault vault([&](const QString&, const QVariant&) {
      ++calls;
      return absent;
    });
    EXPECT_EQ(vault.load(), std::nullopt);
    vault.store("secret-1");
    EXPECT_EQ(vault.load(), "secret-1");
    EXPECT_TRUE(vault.inMemoryOnly());
    EXPECT_EQ(calls, 1);  // asked once, then memory only
    vault.clear();
    EXPECT_EQ(vault.load(), std::nullopt);
  }
}

// A start outside dev over `vault`, its sign-in services at `base`.
FirebaseAuthStartup nonDevStartup(const QString& base, const QString& data, test::HostVault& vault) {
  FirebaseAuthStartup startup;
  startup.config.endpoints = {QStringLiteral("key"), base + QStringLiteral("/identitytoolkit.googleapis.com/v1"),
                              base + QStringLiteral("/securetoken.googleapis.com/v1")};
  startup.config.emailCodeBaseUrl = base;
  startup.dataDirectory = data;
  startup.projectId = kVaultProject;
  startup.vaultChannel = vault.call();
  return startup;
}

TEST(StaleSessionStartTest, AStoredSessionWithoutAFreshExpiryAndNoTokenServiceStartsOffline) {
  const QByteArray secret = R"({"uid":"u1","refreshToken":"r","idToken":"a.b.c","expiresAt":0,"isAnonymous":true,)"
                            R"("displayName":null,"email":null,"photoUrl":null,"providerIds":[]})";
  test::LoopbackHttpServer closed;
  closed.stop();
  test::TempDir data;
  test::HostVault empty;
  test::HostVault stored;
  stored.store.write(kDefaultKey, 1, secret);
  try {
    test::runTask(FirebaseAuthService::initialize(nonDevStartup(closed.url({}), data.path(), stored)));
    ADD_FAILURE() << "started over a stale session";
  } catch (const WindowsStaleSessionOffline& e) {
    EXPECT_EQ(e.message(),
              u"Stored sign-in is stale and the token service is unreachable; Firebase is skipped for "
              u"this launch (issue #8427).");
  }
  // Nothing stored: no probe, the start goes on.
  auto started = test::runTask(FirebaseAuthService::initialize(nonDevStartup(closed.url({}), data.path(), empty)));
  EXPECT_EQ(started->currentUser(), std::nullopt);
  // A reachable token service: the stored session is restored.
  test::LoopbackHttpServer tokenService;
  auto restored =
      test::runTask(FirebaseAuthService::initialize(nonDevStartup(tokenService.url({}), data.path(), stored)));
  EXPECT_EQ(restored->currentUser()->uid, u"u1");
  FirebaseAuthService::resetInitializedForTesting();
  resetCloudAppStartedForTesting();
}

}  // namespace
}  // namespace qv
