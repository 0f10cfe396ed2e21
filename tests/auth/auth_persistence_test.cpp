/*
 * Checks how the Windows vault is prepared, observed and used to carry a Firebase session from one
 * launch to the next. Requests and replies cross a channel as variant maps; HostVault plays the
 * host's end, and AuthPersistenceResult decodes what comes back. Outcomes are logged to stderr, so
 * many checks read captured lines. The fixture tests start the whole FirebaseAuthService over such
 * a channel, with a loopback server in place of the online services, and there the vault has to be
 * prepared before the session is loaded.
 */
#include "auth/auth_persistence.h"

#include "auth/cloud_app_started.h"
#include "auth/firebase_auth_service.h"
#include "auth/token_claims.h"
#include "fakes/host_vault.h"
#include "fakes/loopback_http_server.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QFile>
#include <QVariantList>
#include <QVariantMap>

namespace qv {
namespace {

using test::CapturedStderr;
using test::HostVault;

const QString kProject = QStringLiteral("demo-qv");
// Vault entries are named by this prefix plus the app name, such as
// "demo-qv.firebase.auth/quorvella". It is built from kProject, which must stay above it to be
// initialised first.
const QString kPrefix = kProject + QStringLiteral(".firebase.auth/");
const QString kPortable = FirebaseAuthService::firebaseAppNameFor(std::nullopt, true);
// A day in the 100-nanosecond units of a Windows FILETIME: 86,400 seconds times 10,000,000.
constexpr std::int64_t kFileTimeDay = 864000000000LL;

// The smallest reply that decodes. The tests copy it and then add, drop or replace keys, and the
// two optional keys are left out on purpose.
QVariantMap checkpointReply() {
  return {{QStringLiteral("succeeded"), true},
          {QStringLiteral("store"), QStringLiteral("vault")},
          {QStringLiteral("blobSize"), QVariant::fromValue<qint64>(412)}};
}

TEST(AuthPersistenceResultTest, ARepliedMapDecodesAndWhatDoesNotFitFails) {
  const AuthPersistenceResult plain = AuthPersistenceResult::fromMap(checkpointReply());
  EXPECT_EQ(plain, (AuthPersistenceResult{.succeeded = true, .store = QStringLiteral("vault"), .blobSize = 412}));
  // The optional keys have different defaults: a missing error code stays empty and is logged as
  // "none", while a missing purge count becomes 0.
  EXPECT_EQ(plain.win32Error, std::nullopt);
  EXPECT_EQ(plain.purgedEntries, 0);
  EXPECT_EQ(authPersistenceDiagnostic(plain),
            u"Firebase auth persistence: store=vault credential=present "
            u"win32Error=none errorSource=credential-enumeration blobSize=412");
  QVariantMap withCodes = checkpointReply();
  withCodes[QStringLiteral("succeeded")] = false;
  withCodes[QStringLiteral("win32Error")] = 1168;
  withCodes[QStringLiteral("purgedEntries")] = 3;
  const AuthPersistenceResult coded = AuthPersistenceResult::fromMap(withCodes);
  EXPECT_EQ(coded.win32Error, 1168);
  EXPECT_EQ(coded.purgedEntries, 3);
  EXPECT_TRUE(authPersistenceDiagnostic(coded).contains(u" credential=unavailable win32Error=1168 "));

  // Both helpers start from a fresh reply, so each row below has exactly one thing wrong with it.
  const auto without = [](const char* key) {
    QVariantMap map = checkpointReply();
    map.remove(QString::fromLatin1(key));
    return QVariant(map);
  };
  const auto with = [](const char* key, QVariant value) {
    QVariantMap map = checkpointReply();
    map[QString::fromLatin1(key)] = std::move(value);
    return QVariant(map);
  };
  // Types must match without conversion. QVariant could turn "412" or 412.0 into an integer and 1
  // into true, so the decoder has to check the stored type before it reads a value.
  const std::pair<const char*, QVariant> unfit[] = {
      {"no map", QVariant(QVariantList{true})},
      {"null", QVariant()},
      {"no blobSize", without("blobSize")},
      {"no succeeded", without("succeeded")},
      {"no store", without("store")},
      {"succeeded as a number", with("succeeded", 1)},
      {"store as a number", with("store", 1)},
      {"blobSize as a text", with("blobSize", QStringLiteral("412"))},
      {"blobSize as a real", with("blobSize", 412.0)},
      {"win32Error as a text", with("win32Error", QStringLiteral("5"))},
      {"purgedEntries as a real", with("purgedEntries", 1.5)},
  };
  for (const auto& [name, reply] : unfit) EXPECT_THROW(AuthPersistenceResult::fromMap(reply), FormatError) << name;
}

TEST(AuthPersistencePrepareTest, PrepareKeepsTheThreeNamesAndLogsOnlyAPurge) {
  HostVault host;
  // One day past the 30-day limit that prepare sends; quorvella-4 below is 29 days old and so
  // stays.
  const std::int64_t monthOld = host.now - 31 * kFileTimeDay;
  // These three are old and not retained, which makes up the removed=3 in the log. The name with
  // an index suffix is purged like the others.
  for (const char* other : {"quorvella-1", "quorvella-2", "quorvella-3[1]"}) {
    host.store.plant(kPrefix + QString::fromLatin1(other), monthOld, 4);
  }
  // Just as old as the purged entries, but this name and plain "quorvella" are on the retained
  // list.
  host.store.plant(kPrefix + kPortable, monthOld, 4);
  host.store.plant(kPrefix + QStringLiteral("quorvella"), monthOld, 4);
  host.store.plant(kPrefix + QStringLiteral("quorvella-4"), host.now - 29 * kFileTimeDay, 4);

  CapturedStderr log;
  auto store = prepareWindowsAuthPersistence(QStringLiteral("quorvella-5"), kPortable, kProject, host.call());
  const QString logged = log.finish();
  EXPECT_TRUE(logged.contains(u"Firebase auth persistence purge: removed=3\n")) << logged.toStdString();
  // The running app's name comes first, followed by the default name and the portable one.
  // Dropping one from the list would let the purge delete that app's session once it is old
  // enough.
  EXPECT_EQ(host.lastPrepare(),
            (QVariantMap{{QStringLiteral("projectId"), kProject},
                         {QStringLiteral("appName"), QStringLiteral("quorvella-5")},
                         {QStringLiteral("retainedAppNames"),
                          QVariantList{QStringLiteral("quorvella-5"), QStringLiteral("quorvella"), kPortable}},
                         {QStringLiteral("purgeAfterDays"), 30}}));
  QStringList left;
  for (const auto& entry : host.store.enumerate({}).entries) left << entry.target.mid(kPrefix.size());
  // Sorting makes the check independent of the listing order. The expected list is in sorted order
  // too, so kPortable has to sort after "quorvella-4".
  left.sort();
  EXPECT_EQ(left, (QStringList{QStringLiteral("quorvella"), QStringLiteral("quorvella-4"), kPortable}));
  // The current key holds nothing yet.
  EXPECT_FALSE(store->checkpoint().succeeded);
  EXPECT_FALSE(storedCredentialPresent(store.get()));
  // The store object is the same as before, so the changed answer shows that presence is read from
  // the vault on each call and not remembered from prepare.
  host.store.plant(kPrefix + QStringLiteral("quorvella-5"), host.now, 9);
  EXPECT_TRUE(storedCredentialPresent(store.get()));

  CapturedStderr quiet;
  // What is left is either retained or too young, so nothing is removed and no purge line may
  // appear.
  prepareWindowsAuthPersistence(QStringLiteral("quorvella-5"), kPortable, kProject, host.call());
  EXPECT_FALSE(quiet.finish().contains(u"purge"));
}

TEST(AuthPersistencePrepareTest, ObservingLogsTheCheckpointWhileSignedInAndABridgeErrorWhenItFails) {
  HostVault host;
  auto store = prepareWindowsAuthPersistence(QStringLiteral("quorvella"), kPortable, kProject, host.call());
  host.store.plant(kPrefix + QStringLiteral("quorvella"), host.now, 100);
  // An index suffix marks a further piece of the same entry, so the checkpoint adds both up: 100 +
  // 20 gives the blobSize=120 expected below.
  host.store.plant(kPrefix + QStringLiteral("quorvella[1]"), host.now, 20);
  CapturedStderr log;
  // Signed out, nothing is logged, which is why four calls to observe leave three lines.
  observeWindowsAuthPersistence(false, *store);
  observeWindowsAuthPersistence(true, *store);
  // The host still replies when listing fails, so this is logged as an ordinary diagnostic with
  // the error code and size 0. Only a call that gets no usable reply, as with the absent handler
  // below, is logged as a bridge-error.
  host.store.failListingWith(1312);
  observeWindowsAuthPersistence(true, *store);
  MethodChannelWindowsAuthPersistence absent(
      [](const QString&, const QVariant&) { return missingHandlerReply(QStringLiteral("x")); });
  observeWindowsAuthPersistence(true, absent);
  EXPECT_TRUE(storedCredentialPresent(&absent));  // a failing checkpoint counts as present
  // With no store to ask, the answer is also "present", so a caller goes on as if a session may
  // exist.
  EXPECT_TRUE(storedCredentialPresent(nullptr));
  const QStringList lines = log.finish().split(u'\n', Qt::SkipEmptyParts);
  // Has to stop the test on a mismatch, because the lines are indexed right after it.
  ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
  EXPECT_EQ(lines[0],
            u"Firebase auth persistence: store=vault credential=present win32Error=none "
            u"errorSource=credential-enumeration blobSize=120");
  EXPECT_EQ(lines[1],
            u"Firebase auth persistence: store=vault credential=unavailable win32Error=1312 "
            u"errorSource=credential-enumeration blobSize=0");
  EXPECT_TRUE(lines[2].startsWith(u"Firebase auth persistence: bridge-error=")) << lines[2].toStdString();
  EXPECT_TRUE(lines[2].contains(u"missing-handler"));
}

// A stored session whose ID token is good for another `seconds`.
QByteArray sessionSecret(const QString& uid, qint64 seconds) {
  ValueMap claims;
  // The claim counts in seconds and the record's expiresAt in milliseconds, hence the factor of
  // 1000 below; both name the same moment.
  claims.set(QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + seconds);
  claims.set(QStringLiteral("user_id"), uid);
  // The first arg() call fills %1 and %2 together, and the second then fills %3, the lowest place
  // left. Swapping the calls would put the values in the wrong fields.
  return QStringLiteral(R"({"uid":"%1","refreshToken":"r","idToken":"%2","expiresAt":%3,"isAnonymous":true,)"
                        R"("displayName":null,"email":null,"photoUrl":null,"providerIds":[]})")
      .arg(uid, unsignedDevelopmentToken(claims))
      .arg((QDateTime::currentSecsSinceEpoch() + seconds) * 1000)
      .toUtf8();
}

class PersistenceStartTest : public ::testing::Test {
 protected:
  // Both resets act on static state that outlives the service object, so a start in one test would
  // otherwise be felt by the next.
  void TearDown() override {
    FirebaseAuthService::resetInitializedForTesting();
    resetCloudAppStartedForTesting();
  }
  // Points the identity, token and email-code URLs at the loopback server and the data at a
  // temporary directory, so a start stays on this machine. An empty call stands for a host without
  // the channel.
  FirebaseAuthStartup startup(VaultChannelCall call) {
    FirebaseAuthStartup s;
    const QString base = tokenService.url({});
    s.config.endpoints = {QStringLiteral("key"), base + QStringLiteral("/identitytoolkit.googleapis.com/v1"),
                          base + QStringLiteral("/securetoken.googleapis.com/v1")};
    s.config.emailCodeBaseUrl = base;
    s.dataDirectory = data.path();
    s.projectId = kProject;
    s.vaultChannel = std::move(call);
    return s;
  }
  test::LoopbackHttpServer tokenService;
  test::TempDir data;
};

TEST_F(PersistenceStartTest, TheVaultIsPreparedBeforeItsFirstLoadAndTheSessionOutlivesTheLaunch) {
  HostVault host;
  // The planted token is good for another hour, and no refresh reply is set up on the loopback
  // server.
  host.store.write(kPrefix + QStringLiteral("quorvella"), 1, sessionSecret(QStringLiteral("user-one-long"), 3600));
  CapturedStderr log;
  auto first = test::runTask(FirebaseAuthService::initialize(startup(host.call())));
  ASSERT_GE(host.methods().size(), 2);
  EXPECT_EQ(host.methods().first(), u"prepare");
  // Equal first and last positions mean that load was not called a second time.
  EXPECT_EQ(host.methods().indexOf(QStringLiteral("load")), host.methods().lastIndexOf(QStringLiteral("load")));
  EXPECT_EQ(first->currentUser()->uid, u"user-one-long");
  EXPECT_TRUE(first->hasUnprovenRestoredSession());
  const QString logged = log.finish();
  // The restored user's checkpoint, as every ID-token change while signed in.
  EXPECT_TRUE(logged.contains(u"Firebase auth persistence: store=vault credential=present win32Error=none"))
      << logged.toStdString();
  EXPECT_FALSE(logged.contains(u"bridge-error"));
  // The first service is destroyed before the static state is cleared and the second one starts,
  // as it would be when a process ends. The vault in host is what remains between the two.
  first.reset();
  FirebaseAuthService::resetInitializedForTesting();

  // The next launch over the same vault.
  auto second = test::runTask(FirebaseAuthService::initialize(startup(host.call())));
  EXPECT_EQ(second->currentUser()->uid, u"user-one-long");
  test::runTask(second->signOut());
  // Signing out has to remove the stored entry itself, or the next launch would restore the user.
  EXPECT_EQ(host.secret(), std::nullopt);
  EXPECT_TRUE(host.store.enumerate(kPrefix).entries.empty());
}

TEST_F(PersistenceStartTest, ADamagedStoredSessionStartsSignedOutAndIsCleared) {
  // In turn: not JSON, a uid of the wrong type, a missing refresh token, and JSON that is not an
  // object.
  for (const QByteArray& damaged : {QByteArray("not json"), QByteArray(R"({"uid":7,"refreshToken":"r"})"),
                                    QByteArray(R"({"uid":"u1"})"), QByteArray("[]")}) {
    HostVault host;
    host.store.write(kPrefix + QStringLiteral("quorvella"), 1, damaged);
    auto service = test::runTask(FirebaseAuthService::initialize(startup(host.call())));
    EXPECT_EQ(service->currentUser(), std::nullopt) << damaged.constData();
    // Removing the damaged entry keeps later launches from meeting it again.
    EXPECT_TRUE(host.store.enumerate(kPrefix).entries.empty()) << damaged.constData();
    // TearDown runs only after the whole loop, so each round has to clean up before the next
    // start.
    service.reset();
    FirebaseAuthService::resetInitializedForTesting();
  }
}

TEST_F(PersistenceStartTest, AHostWithoutTheChannelStartsWithTheSessionInMemoryAndAnUnfitReplyFailsTheStart) {
  CapturedStderr log;
  auto service = test::runTask(FirebaseAuthService::initialize(startup({})));
  EXPECT_EQ(service->currentUser(), std::nullopt);
  const QString logged = log.finish();
  EXPECT_TRUE(logged.contains(u"Firebase auth persistence: prepare bridge-error=missing-handler"))
      << logged.toStdString();
  // Without a vault to ask, the guard took a credential as present and
  // probed the token service.
  EXPECT_FALSE(tokenService.requests().isEmpty());
  service.reset();

  // An error reply and an empty one are both logged, and the start still completes with no
  // exception.
  const ChannelReply refusals[] = {
      ChannelReply::ofError(QStringLiteral("invalid-arguments"), QStringLiteral("purgeAfterDays must be positive.")),
      ChannelReply{}};
  for (const ChannelReply& refusal : refusals) {
    CapturedStderr refused;
    auto started = test::runTask(
        FirebaseAuthService::initialize(startup([&](const QString&, const QVariant&) { return refusal; })));
    EXPECT_TRUE(refused.finish().contains(u"Firebase auth persistence: prepare bridge-error="));
  }

  // A reply that arrives but lacks a required field is handled differently from a refusal: the
  // FormatError leaves initialize and the start fails.
  QVariantMap unfit = checkpointReply();
  unfit.remove(QStringLiteral("blobSize"));
  EXPECT_THROW(test::runTask(FirebaseAuthService::initialize(
                   startup([&](const QString&, const QVariant&) { return ChannelReply::ofValue(unfit); }))),
               FormatError);
}

}  // namespace
}  // namespace qv
