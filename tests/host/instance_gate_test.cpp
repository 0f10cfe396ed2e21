// The lock-file gate, its private folder and the hand-over over the socket.
#include "instance_gate.h"
#include "hand_over.h"
#include "launch_link.h"
#include "launch_link_source.h"
#include "runtime_directory.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <future>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The tests use this as a file name too: the lock is this name plus ".lock" and the socket is the
// bare name, so either can be put in place beforehand.
const QString kKey = u"Quorvella-0123456789abcdef"_s;

// The rwx bits of `path` for owner, group and others.
int permissionsOf(const QString& path) {
  struct stat info {};
  ::stat(path.toLocal8Bit().constData(), &info);
  // The mask drops the file type bits, so a folder whose mode is 040700 compares equal to 0700.
  return static_cast<int>(info.st_mode & 0777);
}

// Turns this thread's event loop until `done` is ready.
template <typename T>
T await(std::future<T>& done) {
  while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QCoreApplication::processEvents();
  // The gate answers from this thread's event loop, so calling get() before the result is ready
  // would leave the client waiting for an answer that cannot come.
  return done.get();
}

TEST(RuntimeDirectory, IsMadePrivateAndRefusedWhenNotOurs) {
  test::TempDir dir;
  const auto folder = host::privateRuntimeDirectory(dir.path(), {});
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, dir.file(u"quorvella"_s));
  EXPECT_EQ(permissionsOf(*folder), 0700);
  // A link in place of the folder is not ours to trust.
  ASSERT_TRUE(QDir().mkpath(dir.file(u"linked"_s)));
  // The link leads to a real folder, so a check that follows links would accept it; the refusal
  // depends on looking at the link itself.
  ASSERT_TRUE(QFile::link(u"/tmp"_s, dir.file(u"linked/quorvella"_s)));
  EXPECT_FALSE(host::privateRuntimeDirectory(dir.file(u"linked"_s), {}).has_value());
  // With no runtime directory the second argument serves as the parent, and the folder's name gets
  // a suffix after "quorvella-".
  const auto inTemp = host::privateRuntimeDirectory({}, dir.path());
  ASSERT_TRUE(inTemp.has_value());
  EXPECT_TRUE(inTemp->startsWith(dir.file(u"quorvella-"_s)));
}

TEST(InstanceGate, OneHolderPerKeyAndRuntimeFolder) {
  test::TempDir a, b;
  host::InstanceGate first(kKey, a.path());
  // Both gates live in one process, so the lock has to tell gate objects apart, not only
  // processes.
  host::InstanceGate second(kKey, a.path());
  host::InstanceGate otherLogin(kKey, b.path());
  EXPECT_EQ(first.claim(), host::InstanceGate::Claim::Claimed);
  EXPECT_EQ(second.claim(), host::InstanceGate::Claim::HeldElsewhere);
  EXPECT_EQ(otherLogin.claim(), host::InstanceGate::Claim::Claimed);
  // The folder "missing" is never created, so no lock file can be made there. The gate then
  // reports Alone, which differs from finding another holder.
  host::InstanceGate unmakeable(kKey, a.file(u"missing"_s));
  EXPECT_EQ(unmakeable.claim(), host::InstanceGate::Claim::Alone);
}

TEST(InstanceGate, TakesOverAStaleLockAndItsSocketFile) {
  test::TempDir dir;
  // A lock left by a holder that is gone, and its socket file.
  dir.write(kKey + u".lock"_s, "999999999\nquorvella\n" + QHostInfo::localHostName().toUtf8() + "\n");
  // An ordinary file at the socket's path makes a plain bind fail, so listen() succeeds only if
  // the leftover is cleared first.
  dir.write(kKey, "");
  host::InstanceGate gate(kKey, dir.path());
  ASSERT_EQ(gate.claim(), host::InstanceGate::Claim::Claimed);
  host::LaunchLinkSource links;
  ASSERT_TRUE(gate.listen(&links, {}));
  // The mask 077 keeps the group and other bits; zero means only the owner has access to the
  // socket.
  EXPECT_EQ(permissionsOf(gate.serverPath()) & 077, 0);
}

TEST(InstanceGate, TakesOverALockWhoseProcessIdWasReusedAtOnce) {
  test::TempDir dir;
  // This process is alive and of the lock's program, as another instance
  // (of another data folder) that got the gone holder's id would be.
  const QByteArray info = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                          QCoreApplication::applicationFilePath().toUtf8() + '\n' +
                          QHostInfo::localHostName().toUtf8() + '\n';
  // The lock's content is the same in both rounds and only its age differs. Written just now, it
  // may belong to this live process, so it counts as held. Dated 3600 seconds back, it is older
  // than this process, so its writer must be gone and the id reused.
  for (const bool writtenBeforeThisProcess : {false, true}) {
    SCOPED_TRACE(writtenBeforeThisProcess);
    const QString lock = dir.write(kKey + u".lock"_s, info);
    if (writtenBeforeThisProcess) {
      QFile file(lock);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    host::InstanceGate gate(kKey, dir.path());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(gate.claim(),
              writtenBeforeThisProcess ? host::InstanceGate::Claim::Claimed : host::InstanceGate::Claim::HeldElsewhere);
    // Either answer must come from looking at the lock, not from waiting for it to grow old.
    EXPECT_LT(clock.elapsed(), 1000);
    gate.release();
  }
}

// The gate runs on the test's thread and the client on another, because the client blocks while it
// waits. The callbacks fill received_ and forwards_ from the loop that await() turns, so a test
// reads them after the call without locking.
class HandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(gate_.claim(), host::InstanceGate::Claim::Claimed);
    links_.setListener([this](const QString& link) { received_ << link; });
    ASSERT_TRUE(gate_.listen(&links_, [this](const QString& token) { forwards_ << token; }));
  }
  bool handOver(std::optional<QByteArray> link, std::optional<QByteArray> token = std::nullopt) {
    auto done = std::async(std::launch::async, [this, link, token] {
      return host::handOverToRunningInstance(gate_.serverPath(), link, token);
    });
    return await(done);
  }
  // Sends raw bytes and reports whether the gate closed without an ack.
  bool closedWithoutAck(const QByteArray& bytes) {
    auto done = std::async(std::launch::async, [this, bytes] {
      QLocalSocket socket;
      socket.connectToServer(gate_.serverPath());
      if (!socket.waitForConnected(2000)) return false;
      socket.write(bytes);
      socket.waitForBytesWritten(2000);
      QByteArray answer;
      // Reads until the gate disconnects or 3 seconds pass without data, which is longer than the
      // gate's own limit of about 2 seconds.
      while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(3000))
        answer += socket.readAll();
      // Bytes that arrived together with the close are still buffered after the loop ends.
      answer += socket.readAll();
      return !answer.contains(host::kAck);
    });
    return await(done);
  }

  test::TempDir dir_;
  // Built from dir_, so it must be declared after it; members are destroyed in reverse, so the
  // gate also goes before its folder does.
  host::InstanceGate gate_{kKey, dir_.path()};
  host::LaunchLinkSource links_;
  QStringList received_;
  QStringList forwards_;  // the activation token of each
};

// A frame is the ping byte, the link, a zero byte, the token and a zero byte. An empty token still
// has its terminator, so frame("abc:def", {}) ends in two zero bytes.
QByteArray frame(const QByteArray& link, const QByteArray& token) {
  return QByteArray(1, host::kPing) + link + QByteArray(1, '\0') + token + QByteArray(1, '\0');
}

TEST_F(HandOver, DeliversTheLinkOnceAndBringsTheWindowForwardWithTheActivationToken) {
  EXPECT_TRUE(handOver("abc:def", "kwin-42_TIME123"));
  EXPECT_EQ(received_, QStringList{u"abc:def"_s});
  EXPECT_EQ(forwards_, QStringList{u"kwin-42_TIME123"_s});
  // Without a link or token the window still comes forward: received_ stays at one entry and
  // forwards_ gains an empty string.
  EXPECT_TRUE(handOver(std::nullopt));
  EXPECT_EQ(received_.size(), 1);
  EXPECT_EQ(forwards_, (QStringList{u"kwin-42_TIME123"_s, u""_s}));
}

TEST_F(HandOver, DropsFramesThatAreNotLinksAndTokensThatAreNotUtf8) {
  EXPECT_TRUE(closedWithoutAck(QByteArray(1, host::kPing) + QByteArray(host::kMaxLinkFrameBytes + 10, 'a')));
  // This frame and the next are well formed, so they are acknowledged, but their content is not a
  // link: one holds a byte that is not UTF-8, the other is a plain path.
  EXPECT_FALSE(closedWithoutAck(frame("abc:\xFF", {})));
  EXPECT_FALSE(closedWithoutAck(frame("/home/a.cho", {})));
  EXPECT_TRUE(received_.isEmpty());
  // A token that is not UTF-8 is dropped; the link still arrives.
  EXPECT_FALSE(closedWithoutAck(frame("abc:def", "\xFF\xFEtoken")));
  EXPECT_EQ(received_, QStringList{u"abc:def"_s});
  // Two frames with dropped links and one with a dropped token each brought the window forward;
  // the oversized first frame did not.
  EXPECT_EQ(forwards_.size(), 3);
  EXPECT_EQ(forwards_.last(), u""_s);
  // A token over 4 KiB breaks the frame's cap, even before its end arrives.
  EXPECT_TRUE(closedWithoutAck(frame("abc:def", QByteArray(host::kMaxActivationTokenBytes + 1, 't'))));
  EXPECT_TRUE(closedWithoutAck(QByteArray(1, host::kPing) + "abc:def" + QByteArray(1, '\0') +
                               QByteArray(host::kMaxActivationTokenBytes + 1, 't')));
  EXPECT_EQ(received_.size(), 1);
  EXPECT_EQ(forwards_.size(), 3);
}

TEST_F(HandOver, ClosesASilentConnectionAfterTheStepLimit) {
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(closedWithoutAck({}));
  // The 100 ms below 2 seconds leaves room for timer rounding.
  EXPECT_GE(clock.elapsed(), 1900);
  EXPECT_LT(clock.elapsed(), 4000);
}

TEST(HandOverClient, AFrozenInstanceIsNotRespondingAfterTheStepLimit) {
  test::TempDir dir;
  QLocalServer frozen;  // listens, and this thread never answers while the client waits
  ASSERT_TRUE(frozen.listen(dir.file(u"frozen"_s)));
  QElapsedTimer clock;
  clock.start();
  // The system completes the connection from the listen queue although nobody accepts it, so the
  // failure comes from the missing answer and not from connecting.
  EXPECT_FALSE(host::handOverToRunningInstance(dir.file(u"frozen"_s), "abc:def", std::nullopt));
  EXPECT_GE(clock.elapsed(), 1900);
  EXPECT_LT(clock.elapsed(), 5000);
}

TEST(HandOverClient, PollsAnInstanceStillStarting) {
  test::TempDir dir;
  const QString path = dir.file(kKey);
  {
    // None appears within the polls.
    const host::HandOverLimits limits{50, 4, 2000};
    EXPECT_FALSE(host::handOverToRunningInstance(path, std::nullopt, std::nullopt, limits));
  }
  host::InstanceGate gate(kKey, dir.path());
  // Claiming takes only the lock; there is no socket to connect to until listen() runs below.
  ASSERT_EQ(gate.claim(), host::InstanceGate::Claim::Claimed);
  host::LaunchLinkSource links;
  QStringList received;
  links.setListener([&](const QString& link) { received << link; });
  auto done =
      std::async(std::launch::async, [path] { return host::handOverToRunningInstance(path, "ab:", std::nullopt); });
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) QCoreApplication::processEvents();
  // The client has been running for about 300 ms without a socket to reach, so it succeeds only by
  // trying again.
  ASSERT_TRUE(gate.listen(&links, {}));
  EXPECT_TRUE(await(done));
  EXPECT_EQ(received, QStringList{u"ab:"_s});
}

}  // namespace
