/*
 * Runs one Firebase Auth emulator for the whole test binary and gives tests its addresses, custom
 * tokens and a way to empty it. The first shared() call picks the ports, writes a configuration
 * into a temporary folder, starts the child process and returns once it reports ready. A timer
 * then keeps reading its output until the application object is destroyed, which also ends the
 * emulator. Reading and clearing both depend on the Qt event loop.
 */
#include "support/firebase_auth_emulator.h"

#include "support/run_task.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <stdexcept>

namespace qv::test {
namespace {

// A port no one listens on now; held open until all three are chosen so
// that they differ.
class FreePorts {
 public:
  // Binding to port 0, which the zeroed address holds, lets the system choose a free port;
  // getsockname() then tells which one. The socket is bound but never listens.
  int take() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (fd >= 0) ::close(fd);
      throw std::runtime_error("no free loopback port");
    }
    fds_.push_back(fd);
    return ntohs(address.sin_port);
  }
  ~FreePorts() {
    for (int fd : fds_) ::close(fd);
  }

 private:
  std::vector<int> fds_;
};

FirebaseAuthEmulator* instance = nullptr;

}  // namespace

FirebaseAuthEmulator::FirebaseAuthEmulator() {
  const QString firebase = QStringLiteral(QV_TOOLS_DIR "/firebase-tools/node_modules/.bin/firebase");
  if (!QFileInfo(firebase).isExecutable()) {
    throw std::runtime_error("Firebase Auth emulator not installed (npm firebase-tools)");
  }
  if (!home_.isValid()) throw std::runtime_error("no temporary folder for the Firebase Auth emulator");
  int hub = 0, logging = 0;
  {
    // The block ends before the emulator starts, because the destructor of ports has to release
    // the three ports before the emulator can bind them.
    FreePorts ports;
    port_ = ports.take();
    hub = ports.take();
    logging = ports.take();
  }
  // Hashing the path of the executable gives each binary a project id that stays the same from run
  // to run: "demo-qv-" and 10 hex digits, 18 characters.
  const QByteArray hash =
      QCryptographicHash::hash(QCoreApplication::applicationFilePath().toUtf8(), QCryptographicHash::Sha256)
          .toHex()
          .left(10);
  projectId_ = QStringLiteral("demo-qv-") + QString::fromLatin1(hash);
  const QString config = home_.filePath(QStringLiteral("firebase.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write firebase.json");
  file.write(
      QStringLiteral(R"({"emulators":{"auth":{"host":"127.0.0.1","port":%1},"hub":{"host":"127.0.0.1","port":%2},)"
                     R"("logging":{"host":"127.0.0.1","port":%3},"ui":{"enabled":false},"singleProjectMode":true}})")
          .arg(port_)
          .arg(hub)
          .arg(logging)
          .toUtf8());
  file.close();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // With its home in the temporary folder, the tool neither reads nor changes the settings of the
  // user who runs the tests.
  environment.insert(QStringLiteral("HOME"), home_.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path());
  environment.insert(QStringLiteral("NO_UPDATE_NOTIFIER"), QStringLiteral("1"));
  // A value inherited from the shell would name some other emulator, not the one started here.
  environment.remove(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"));
  process_ = std::make_unique<ChildProcess>(
      firebase,
      QStringList{QStringLiteral("emulators:start"), QStringLiteral("--only"), QStringLiteral("auth"),
                  QStringLiteral("--project"), projectId_, QStringLiteral("--config"), config},
      environment);
  process_->start();
  // When this throws, the members already built are destroyed in reverse order: process_ stops the
  // child before home_ removes its folder.
  process_->waitForOutput(QStringLiteral("All emulators ready!"), std::chrono::seconds(90));
  drain_ = std::make_unique<QTimer>();
  // Called only for their effect of emptying the pipes; the returned text is dropped and stays in
  // the buffers of the child process.
  QObject::connect(drain_.get(), &QTimer::timeout, [process = process_.get()] {
    process->standardOutput();
    process->standardError();
  });
  drain_->start(100);
}

FirebaseAuthEmulator::~FirebaseAuthEmulator() {
  // The timer's callback holds a plain pointer to the process, so the timer goes first.
  drain_.reset();
  if (process_) process_->stop(std::chrono::seconds(10));
}

FirebaseAuthEmulator& FirebaseAuthEmulator::shared() {
  // The pointer is set only after the constructor succeeds, so a failed start leaves it null and
  // the next call tries again. The post routine runs when the application object is destroyed, and
  // resets the pointer so that nothing uses the deleted emulator.
  if (!instance) {
    instance = new FirebaseAuthEmulator();
    qAddPostRoutine([] {
      delete instance;
      instance = nullptr;
    });
  }
  return *instance;
}

QString FirebaseAuthEmulator::address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

QString FirebaseAuthEmulator::host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

QString FirebaseAuthEmulator::identityToolkitBase() const {
  return address() + QStringLiteral("/identitytoolkit.googleapis.com/v1");
}

QString FirebaseAuthEmulator::secureTokenBase() const {
  return address() + QStringLiteral("/securetoken.googleapis.com/v1");
}

QString FirebaseAuthEmulator::customTokenFor(const QString& uid) {
  // JWT parts are base64url without padding.
  const auto part = [](const QByteArray& json) {
    return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // The token is valid for 3600 seconds from now. The uid is filled in last, so a percent sign in
  // it is not taken for a placeholder.
  const QByteArray claims =
      QStringLiteral(
          R"({"aud":"https://identitytoolkit.googleapis.com/google.identity.identitytoolkit.v1.IdentityToolkit",)"
          R"("iat":%1,"exp":%2,"iss":"dev@example.com","sub":"dev@example.com","uid":"%3"})")
          .arg(now)
          .arg(now + 3600)
          .arg(uid)
          .toUtf8();
  // The closing dot stands before an empty signature, as "alg":"none" requires.
  return QString::fromLatin1(part(R"({"alg":"none","typ":"JWT"})") + '.' + part(claims) + '.');
}

void FirebaseAuthEmulator::clearAccounts() {
  QNetworkAccessManager network;
  QNetworkRequest request(
      QUrl(address() + QStringLiteral("/emulator/v1/projects/") + projectId_ + QStringLiteral("/accounts")));
  // The emulator accepts this fixed token as that of an administrator.
  request.setRawHeader("Authorization", "Bearer owner");
  std::unique_ptr<QNetworkReply> reply(network.deleteResource(request));
  // The reply finishes through the event loop, so the loop is pumped rather than blocked, for at
  // most 10 seconds.
  pumpUntil([&] { return reply->isFinished(); }, std::chrono::seconds(10));
  if (reply->error() != QNetworkReply::NoError) {
    throw std::runtime_error("could not clear the emulator's accounts: " + reply->errorString().toStdString());
  }
}

}  // namespace qv::test
