#include "instance_gate.h"

#include "launch_link.h"
#include "launch_link_source.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace qv::host {
namespace {

const char* kPongSent = "qvPongSent";

void logLine(const QString& line) {
  std::fprintf(stderr, "host: %s\n", line.toUtf8().constData());
  std::fflush(stderr);
}

bool peerIsThisUser(const QLocalSocket& socket) {
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  const auto fd = static_cast<int>(socket.socketDescriptor());
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid();
}

// When the process started, in seconds since the epoch, from /proc; none
// when it cannot be told.
std::optional<qint64> processStart(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  QFile system(QStringLiteral("/proc/stat"));
  if (!stat.open(QIODevice::ReadOnly) || !system.open(QIODevice::ReadOnly)) return std::nullopt;
  // The name in parentheses may hold anything; the start time is the 20th
  // field after it, in clock ticks since the boot.
  const QByteArray line = stat.readAll();
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
  if (fields.size() < 20) return std::nullopt;
  bool ok = false;
  const qint64 ticks = fields.at(19).toLongLong(&ok);
  if (!ok) return std::nullopt;
  for (const QByteArray& entry : system.readAll().split('\n')) {
    if (entry.startsWith("btime ")) {
      const qint64 boot = entry.mid(6).trimmed().toLongLong(&ok);
      if (ok) return boot + ticks / ::sysconf(_SC_CLK_TCK);
    }
  }
  return std::nullopt;
}

// QLockFile takes a lock for held while its process id names a live process
// of the same program. When that process started after the lock was written,
// the holder is gone and the id was reused (by an instance of another data
// folder, say), which would otherwise keep this start waiting for an answer
// that never comes. Seconds of leeway cover the rounding of the two clocks.
bool heldByReusedProcessId(const QLockFile& lock) {
  qint64 pid = 0;
  QString hostName;
  QString appName;
  if (!lock.getLockInfo(&pid, &hostName, &appName) || pid <= 0) return false;
  const auto started = processStart(pid);
  const QDateTime written = QFileInfo(lock.fileName()).lastModified();
  return started && written.isValid() && *started > written.toSecsSinceEpoch() + 2;
}

}  // namespace

InstanceGate::InstanceGate(QString key, QString runtimeFolder)
    : key_(std::move(key)), folder_(std::move(runtimeFolder)) {}

InstanceGate::~InstanceGate() = default;

QString InstanceGate::serverPath() const { return folder_ + u'/' + key_; }

InstanceGate::Claim InstanceGate::claim() {
  lock_ = std::make_unique<QLockFile>(serverPath() + QStringLiteral(".lock"));
  // Stale only when its holder is gone, never by its age.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return Claim::Claimed;
  if (lock_->error() == QLockFile::LockFailedError) {
    if (!heldByReusedProcessId(*lock_) || !lock_->removeStaleLockFile() || !lock_->tryLock(0)) {
      return Claim::HeldElsewhere;
    }
    logLine(QStringLiteral("the instance lock %1 named a process that started after it; taken over")
                .arg(lock_->fileName()));
    return Claim::Claimed;
  }
  logLine(QStringLiteral("the instance lock %1 cannot be made; running without hand-over").arg(lock_->fileName()));
  lock_.reset();
  return Claim::Alone;
}

bool InstanceGate::listen(LaunchLinkSource* links, std::function<void(const QString& activationToken)> bringForward) {
  links_ = links;
  bringForward_ = std::move(bringForward);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // We hold the lock, so a socket file there belongs to a holder that is gone.
  QLocalServer::removeServer(serverPath());
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) accept(socket);
  });
  if (server_->listen(serverPath())) return true;
  logLine(QStringLiteral("the hand-over socket %1 cannot listen: %2").arg(serverPath(), server_->errorString()));
  return false;
}

void InstanceGate::release() {
  // Closing the server removes its socket file; unlocking removes the lock file.
  if (server_) server_->close();
  if (lock_) lock_->unlock();
}

void InstanceGate::accept(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  if (!peerIsThisUser(*socket)) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  // A silent or slow peer does not keep its connection.
  QTimer::singleShot(kHandOverStepMs, socket, [socket] { socket->abort(); });
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
  if (socket->bytesAvailable() > 0) read(socket);
}

void InstanceGate::read(QLocalSocket* socket) {
  if (!socket->property(kPongSent).toBool()) {
    char first = 0;
    if (!socket->getChar(&first) || first != kPing) {
      socket->abort();
      return;
    }
    socket->setProperty(kPongSent, true);
    socket->putChar(kPong);
    socket->flush();
  }
  // The frame: the link (or the files' kind byte and their URIs), a NUL,
  // the activation token, a NUL. A frame that outgrows its cap is never
  // read whole.
  const QByteArray pending = socket->peek(kMaxHandOverFrameBytes);
  const bool files = !pending.isEmpty() && pending.front() == kOpenedFilesKind;
  const qsizetype partCap = files ? kMaxFilesFrameBytes : kMaxLinkFrameBytes;
  const qsizetype linkEnd = pending.indexOf(kFrameEnd);
  const qsizetype tokenEnd = linkEnd < 0 ? -1 : pending.indexOf(kFrameEnd, linkEnd + 1);
  const bool overCap = linkEnd < 0 ? pending.size() >= partCap
                                   : linkEnd + 1 > partCap || (tokenEnd < 0 ? pending.size() : tokenEnd) - linkEnd - 1 >
                                                                  kMaxActivationTokenBytes;
  if (overCap) {
    socket->abort();
    return;
  }
  if (tokenEnd < 0) return;
  const QByteArray frame = socket->read(tokenEnd + 1);
  const QByteArray link = frame.first(linkEnd);
  if (files) {
    if (const auto accepted = acceptedFiles(link.sliced(1)); accepted && links_) links_->deliverFiles(*accepted);
  } else if (!link.isEmpty()) {
    if (const auto accepted = acceptedLink(link); accepted && links_) links_->deliver(*accepted);
  }
  const QByteArray token = frame.sliced(linkEnd + 1, tokenEnd - linkEnd - 1);
  if (bringForward_) bringForward_(acceptedActivationToken(token).value_or(QString()));
  socket->putChar(kAck);
  socket->flush();
  socket->disconnectFromServer();
}

}  // namespace qv::host
