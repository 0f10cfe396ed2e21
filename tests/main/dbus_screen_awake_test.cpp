// The screen-awake lock against a private session bus started here, on
// which the test serves its own org.freedesktop.ScreenSaver.

#include "main/platform/dbus_screen_awake.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The screen saver as the desktop serves it: it hands out cookies and
// notes each call.
class RecordingScreenSaver final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  QStringList calls;

 public Q_SLOTS:
  // The fixed cookie 41 lets the test recognise it when it comes back through UnInhibit.
  uint Inhibit(const QString& application, const QString& reason) {
    calls << u"Inhibit %1: %2"_s.arg(application, reason);
    return 41;
  }
  void UnInhibit(uint cookie) { calls << u"UnInhibit %1"_s.arg(cookie); }
};

// Gives each test a bus of its own, so that no screen saver of the real desktop can answer or be
// inhibited.
class DbusScreenAwakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QProcess daemon;
    // With --fork the launched process exits once the bus runs in the background, so
    // waitForFinished returns while the bus stays up. Address and pid are printed on one line
    // each, in that order.
    daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--print-address=1"_s, u"--print-pid=1"_s, u"--fork"_s});
    ASSERT_TRUE(daemon.waitForFinished(10000));
    const QStringList lines = QString::fromUtf8(daemon.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    address = lines.at(0).trimmed();
    pid = lines.at(1).trimmed().toLongLong();
  }
  void TearDown() override {
    // Connections are registered by name for the whole process, so the names are freed for the
    // next test.
    QDBusConnection::disconnectFromBus(u"stage-awake-service"_s);
    QDBusConnection::disconnectFromBus(u"stage-awake-client"_s);
    // A pid of 0 would make kill signal the test's own process group, hence the check.
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
  }

  QString address;
  qint64 pid = 0;
};

TEST_F(DbusScreenAwakeTest, InhibitsOnTheSessionBusAndUninhibitsWithTheCookie) {
  QDBusConnection service = QDBusConnection::connectToBus(address, u"stage-awake-service"_s);
  ASSERT_TRUE(service.isConnected());
  RecordingScreenSaver saver;
  ASSERT_TRUE(service.registerObject(u"/org/freedesktop/ScreenSaver"_s, &saver, QDBusConnection::ExportAllSlots));
  // The name is claimed after the object is registered, so a client that finds the service also
  // finds the object.
  ASSERT_TRUE(service.registerService(u"org.freedesktop.ScreenSaver"_s));

  QDBusConnection client = QDBusConnection::connectToBus(address, u"stage-awake-client"_s);
  DbusScreenAwake awake(client);
  awake.acquire();
  awake.acquire();
  pumpUntil([&] { return !saver.calls.isEmpty(); });
  // Gives a second Inhibit time to arrive; two acquires must lead to a single call.
  drainEvents();
  EXPECT_EQ(saver.calls, QStringList{u"Inhibit Quorvella: Performing a song"_s});
  awake.release();
  pumpUntil([&] { return saver.calls.size() == 2; });
  EXPECT_EQ(saver.calls.last(), u"UnInhibit 41"_s);
  // The lock is already released, so this sends nothing and the count stays at 2.
  awake.release();
  drainEvents();
  EXPECT_EQ(saver.calls.size(), 2);
}

TEST_F(DbusScreenAwakeTest, WithoutAScreenSaverEveryCallIsIgnored) {
  QDBusConnection client = QDBusConnection::connectToBus(address, u"stage-awake-client"_s);
  DbusScreenAwake awake(client);
  awake.acquire();
  drainEvents();
  awake.release();
  drainEvents();
  // Naming a connection that was never made yields an unconnected one, so these calls have no bus
  // to go to.
  DbusScreenAwake unconnected(QDBusConnection(u"no-such-connection"_s));
  unconnected.acquire();
  unconnected.release();
  SUCCEED();
}

}  // namespace

#include "dbus_screen_awake_test.moc"
