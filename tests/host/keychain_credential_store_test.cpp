// The keyring store against a real Secret Service: a session bus and a
// gnome-keyring of this program's own, in a temporary HOME, started before
// its first test and stopped by their process ids after its last (Qt keeps
// one session bus connection per process, so one bus serves every test).
// Each test takes a keychain service no other test used, so its store starts
// empty. Every test skips, saying why, when the bus or keyring cannot start.
#include "vault/keychain_credential_store.h"
#include "auth_persistence_channel.h"
#include "credential_store_contract.h"

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

class PrivateSecretService final : public ::testing::Environment {
 public:
  void SetUp() override {
    unavailable_ = start();
    if (unavailable_.empty()) waitUntilItAnswers();
  }

  void TearDown() override {
    // The keyring library's bus connection, served by the keyring thread,
    // raises SIGTERM when the bus goes away (as at the end of a session,
    // which the program takes as an exit request); this process goes on.
    std::signal(SIGTERM, SIG_IGN);
    if (keyring_) keyring_->stop();
    if (busChild_ > 0) ::kill(busChild_, SIGTERM);
    if (bus_) {
      try {
        bus_->waitForExit(10s);
      } catch (const std::exception&) {
        bus_->stop();
      }
    }
  }

  // Empty while the service runs, else why it does not.
  const std::string& unavailable() const { return unavailable_; }

  // A store in a keychain service of its own.
  std::shared_ptr<vault::KeychainCredentialStore> freshStore(
      std::chrono::milliseconds timeLimit = vault::KeychainCredentialStore::kDefaultTimeLimit) {
    return std::make_shared<vault::KeychainCredentialStore>(u"Quorvella vault test %1"_s.arg(++services_), timeLimit);
  }

  // The keyring daemon's HOME, where it keeps its files.
  const QString& home() const { return home_.path(); }

  // Stops or resumes the keyring daemon (a stopped one never answers).
  void signalKeyring(int signal) { ::kill(keyring_->pid(), signal); }

 private:
  std::string start() {
    for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
        return std::string(tool) + " is not installed (scripts/setup installs it)";
      }
    }
    // The bus lives while its one child, a sleep, does; the child tells its
    // address and its process id.
    bus_ = std::make_unique<ChildProcess>(
        u"dbus-run-session"_s,
        QStringList{u"--"_s, u"sh"_s, u"-c"_s,
                    u"echo \"test-bus=$DBUS_SESSION_BUS_ADDRESS test-pid=$$\"; exec sleep 600"_s});
    bus_->start();
    try {
      bus_->waitForOutput(u" test-pid="_s, 10s);
    } catch (const std::exception&) {
      return "the session bus did not start: " + bus_->standardError().toStdString();
    }
    const auto match = QRegularExpression(u"test-bus=(\\S+) test-pid=(\\d+)"_s).match(bus_->standardOutput());
    if (!match.hasMatch()) return "the session bus gave no address";
    busChild_ = match.captured(2).toInt();
    // Before anything in this process talks to a bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", match.captured(1).toUtf8());

    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home_.path());
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, match.captured(1));
    env.remove(u"XDG_DATA_HOME"_s);
    env.remove(u"XDG_RUNTIME_DIR"_s);
    // --unlock reads the new login keyring's password from standard input.
    keyring_ = std::make_unique<ChildProcess>(
        u"/bin/sh"_s,
        QStringList{u"-c"_s,
                    u"exec gnome-keyring-daemon --unlock --components=secrets --foreground <<EOF\nsecret\nEOF\n"_s},
        env);
    keyring_->start();
    try {
      keyring_->waitForOutput(u"GNOME_KEYRING_CONTROL"_s, 10s);
    } catch (const std::exception&) {
      return "gnome-keyring-daemon did not start: " + keyring_->standardError().toStdString();
    }
    return {};
  }

  // The daemon may still be taking its name on the bus, for seconds on a
  // busy machine. A call to the name before it is taken makes the bus start
  // the system's own keyring daemon in its place (over the real HOME, whose
  // keyring nobody unlocks), so nothing calls it until it is owned. A keyring that never answers is no reason to skip:
  // the tests' own writes then fail.
  void waitUntilItAnswers() {
    QElapsedTimer clock;
    clock.start();
    const auto bus = QDBusConnection::sessionBus().interface();
    while (bus && !bus->isServiceRegistered(u"org.freedesktop.secrets"_s) && clock.elapsed() < 30000) {
      QThread::msleep(50);
    }
    const auto probe = freshStore();
    while (probe->write(u"probe"_s, 1, "probe") != 0 && clock.elapsed() < 30000) QThread::msleep(100);
    probe->remove(u"probe"_s, 1);
  }

  TempDir home_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> keyring_;
  pid_t busChild_ = -1;
  std::string unavailable_;
  int services_ = 0;
};

PrivateSecretService* const secretService =
    static_cast<PrivateSecretService*>(::testing::AddGlobalTestEnvironment(new PrivateSecretService));

INSTANTIATE_TEST_SUITE_P(, CredentialStoreContract,
                         ::testing::Values(CredentialStoreImplementation{
                             "Keychain",
                             [] {
                               if (!secretService->unavailable().empty()) {
                                 return CredentialStoreOrReason{nullptr, secretService->unavailable()};
                               }
                               return CredentialStoreOrReason{secretService->freshStore(), {}};
                             }}),
                         implementationName);

class SecretService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!secretService->unavailable().empty()) GTEST_SKIP() << secretService->unavailable();
  }
};

TEST_F(SecretService, WritesListsAndRemovesEntriesThroughTheStore) {
  const auto store = secretService->freshStore();
  const QString first = u"proj.firebase.auth/app"_s;
  const QString second = u"proj.firebase.auth/app[1]"_s;
  ASSERT_EQ(store->write(first, 1, "one"), 0);
  ASSERT_EQ(store->write(second, 1, "second"), 0);

  const vault::CredentialListing listing = store->enumerate(u"proj.firebase.auth/"_s);
  ASSERT_EQ(listing.error, 0);
  ASSERT_EQ(listing.entries.size(), 2u);
  EXPECT_EQ(listing.entries[0].target, first);
  EXPECT_EQ(listing.entries[0].blobSize, 3);
  EXPECT_EQ(listing.entries[1].target, second);
  EXPECT_EQ(listing.entries[1].blobSize, 6);
  EXPECT_GT(listing.entries[0].lastWritten, 0);
  EXPECT_EQ(store->read(second, 1), QByteArray("second"));
  EXPECT_TRUE(store->enumerate(u"other."_s).entries.empty());

  EXPECT_TRUE(store->remove(first, 1));
  EXPECT_TRUE(store->remove(second, 1));
  EXPECT_TRUE(store->enumerate(u"proj.firebase.auth/"_s).entries.empty());
  EXPECT_EQ(store->read(first, 1), std::nullopt);
}

TEST_F(SecretService, AKeyringThatNeverAnswersFailsWithinTheLimitWithoutRunningTheCallersLoop) {
  using Store = vault::KeychainCredentialStore;
  const auto store = secretService->freshStore(500ms);
  ASSERT_EQ(store->write(u"proj.firebase.auth/app"_s, 1, "one"), 0);

  secretService->signalKeyring(SIGSTOP);
  bool callersLoopRan = false;
  // Tied to this test's scope: the shot left pending must not fire after it.
  QObject scope;
  QTimer::singleShot(0, &scope, [&] { callersLoopRan = true; });
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(store->write(u"proj.firebase.auth/app[1]"_s, 1, "second"), Store::kTimedOut);
  EXPECT_GE(clock.elapsed(), 450);
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_FALSE(callersLoopRan);
  // While that request is unanswered, every call fails at once.
  clock.restart();
  EXPECT_EQ(store->enumerate(u"proj."_s).error, Store::kTimedOut);
  EXPECT_EQ(store->read(u"proj.firebase.auth/app"_s, 1), std::nullopt);
  EXPECT_FALSE(store->remove(u"proj.firebase.auth/app"_s, 1));
  EXPECT_LT(clock.elapsed(), 200);

  // Answering again, the store works on.
  secretService->signalKeyring(SIGCONT);
  QElapsedTimer wait;
  wait.start();
  vault::CredentialListing listing;
  do {
    QThread::msleep(50);
    listing = store->enumerate(u"proj."_s);
  } while (listing.error == Store::kTimedOut && wait.elapsed() < 30000);
  ASSERT_EQ(listing.error, 0);
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].target, u"proj.firebase.auth/app"_s);
  EXPECT_EQ(store->read(u"proj.firebase.auth/app"_s, 1), QByteArray("one"));
}

// Files under `folder` whose bytes hold `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle) {
  QStringList found;
  QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) found << file.fileName();
  }
  return found;
}

TEST_F(SecretService, TheChannelKeepsTheSessionAcrossLaunchesInTheKeyringOnly) {
  const QString service = u"Quorvella vault channel test"_s;
  const QVariantMap prepareArgs{{u"projectId"_s, u"proj"_s},
                                {u"appName"_s, u"quorvella"_s},
                                {u"retainedAppNames"_s, QVariantList{u"quorvella"_s}},
                                {u"purgeAfterDays"_s, 30}};
  // Longer than one credential blob of other platforms' vaults.
  const QByteArray marker = "refresh-token-4f1c9e";
  const QByteArray secret =
      R"({"uid":"u1","refreshToken":")" + marker + R"(","idToken":")" + QByteArray(6000, 'a') + R"("})";
  {
    vault::KeychainCredentialStore store(service);
    host::AuthPersistenceChannel channel(store, vault::currentFileTime);
    channel.handle(u"prepare"_s, prepareArgs);
    const ChannelReply stored = channel.handle(u"store"_s, QVariantMap{{u"secret"_s, secret}});
    ASSERT_EQ(stored.kind, ChannelReply::Kind::Value);
    ASSERT_EQ(stored.value.toMap(), QVariantMap{});
  }
  // The next launch: a store and channel of its own over the same keyring.
  vault::KeychainCredentialStore store(service);
  host::AuthPersistenceChannel channel(store, vault::currentFileTime);
  const QVariantMap prepared = channel.handle(u"prepare"_s, prepareArgs).value.toMap();
  EXPECT_EQ(prepared.value(u"succeeded"_s), QVariant(true));
  EXPECT_EQ(prepared.value(u"blobSize"_s).value<qint64>(), secret.size());
  EXPECT_EQ(channel.handle(u"load"_s, {}).value.toMap(), (QVariantMap{{u"secret"_s, secret}}));
  EXPECT_EQ(filesHolding(secretService->home(), marker), QStringList{});

  EXPECT_EQ(channel.handle(u"clear"_s, {}).value.toMap(), QVariantMap{});
  EXPECT_EQ(channel.handle(u"load"_s, {}).value.toMap(), QVariantMap{});
  EXPECT_TRUE(store.enumerate({}).entries.empty());
}

}  // namespace
}  // namespace qv::test
