/*
 * Runs one Firestore emulator for the whole test binary and makes the project ids and tokens that
 * tests use with it. The first shared() call finds the installed launcher, starts it on a free
 * port with the test rules and waits for its ready line; a timer then keeps its output pipes
 * empty. Tests share the process but not their data, since each derives a project id from its own
 * name.
 */
#include "support/firestore_emulator.h"
#include "support/test_paths.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <stdexcept>

namespace qv::test {
namespace {

// Lets the system choose a port by binding to port 0, then closes the socket so that the emulator
// can bind the same port.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("no free loopback port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

FirestoreEmulator* instance = nullptr;

}  // namespace

QString FirestoreEmulator::launcher() {
  QProcess dpkg;
  // Lists the files the package installed, one path to a line. Without the package, or without
  // dpkg itself, the output is empty and the search ends in the exception below.
  dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("google-cloud-cli-firestore-emulator")});
  dpkg.waitForFinished(30'000);
  const QStringList files = QString::fromLocal8Bit(dpkg.readAllStandardOutput()).split(QLatin1Char('\n'));
  for (const QString& file : files) {
    // The leading slash makes the whole file name match, not just its ending.
    if (file.endsWith(QStringLiteral("/cloud_firestore_emulator"))) return file;
  }
  throw std::runtime_error("Firestore emulator not installed (package google-cloud-cli-firestore-emulator)");
}

FirestoreEmulator::FirestoreEmulator() : port_(freeLoopbackPort()) {
  const QString rules = testSourceDir() + QStringLiteral("/tests/fixtures/firestore/test.rules");
  process_ = std::make_unique<ChildProcess>(
      launcher(), QStringList{QStringLiteral("start"), QStringLiteral("--host=127.0.0.1"),
                              QStringLiteral("--port=%1").arg(port_), QStringLiteral("--rules=") + rules});
  process_->start();
  process_->waitForOutput(QStringLiteral("Dev App Server is now running."), std::chrono::seconds(60));
  drain_ = std::make_unique<QTimer>();
  // Only the reading matters here; the returned text is dropped.
  QObject::connect(drain_.get(), &QTimer::timeout, [process = process_.get()] {
    process->standardOutput();
    process->standardError();
  });
  drain_->start(100);
}

FirestoreEmulator& FirestoreEmulator::shared() {
  if (!instance) {
    instance = new FirestoreEmulator();
    // Stopped with the application object, while timers still work.
    qAddPostRoutine([] {
      // No destructor is written out, so the members go in reverse order: first the timer, whose
      // callback points at the process, then the process, whose own destructor stops the child.
      delete instance;
      instance = nullptr;
    });
  }
  return *instance;
}

QString FirestoreEmulator::projectIdForCurrentTest() {
  // Null when no test is running; the name is then empty and every such call gives the same id.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  QString name = info ? QString::fromStdString(std::string(info->test_suite_name()) + "-" + info->name()) : QString();
  // The hash is taken after this step, so names that differ only in case or punctuation get the
  // same id.
  name = name.toLower().replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
  // Project ids hold at most 30 characters (a longer one is refused with
  // UNKNOWN): a short head of the name and a hash of all of it.
  const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(8);
  // 16 characters are what fits: 5 for "demo-", 16, 1 for the hyphen and 8 of hash make 30.
  // "StreamTest" and "EmitsOnce" give the head "streamtest-emits".
  QString head = name.left(16);
  while (head.endsWith(QLatin1Char('-'))) head.chop(1);
  return QStringLiteral("demo-") + head + QLatin1Char('-') + QString::fromLatin1(hash);
}

QString FirestoreEmulator::unsignedToken(const QString& uid) {
  const auto part = [](const QByteArray& json) {
    return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  // The uid is given both as the standard subject and as user_id, the claim Firebase's own tokens
  // carry.
  const QByteArray payload = QByteArrayLiteral("{\"sub\":\"") + uid.toUtf8() + QByteArrayLiteral("\",\"user_id\":\"") +
                             uid.toUtf8() + QByteArrayLiteral("\"}");
  return QString::fromLatin1(part(QByteArrayLiteral("{\"alg\":\"none\"}")) + '.' + part(payload) + '.');
}

}  // namespace qv::test
