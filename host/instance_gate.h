#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace qv::host {

class LaunchLinkSource;

// Bytes of the hand-over exchange: the second start pings, the running one
// answers; then one frame (a link, possibly empty, and a NUL; the desktop's
// activation token, possibly empty, and a NUL) and its acknowledgement.
inline constexpr char kPing = '\x01';
inline constexpr char kPong = '\x01';
inline constexpr char kFrameEnd = '\0';
inline constexpr char kAck = '\x06';
// Each step of the exchange, on both sides.
inline constexpr int kHandOverStepMs = 2000;

// One instance per data folder and login: a lock file and a local server,
// both named by the instance key inside a private runtime folder.
//
// States: new -> claimed (lock held; listen() then takes hand-overs) |
// held elsewhere | alone (the lock could not be made: runs without
// hand-over); claimed -> released at an orderly exit. A holder that was
// killed leaves both files; the next claim takes them over.
// Thread: the UI thread.
class InstanceGate final : public QObject {
  Q_OBJECT
 public:
  enum class Claim { Claimed, HeldElsewhere, Alone };

  // `runtimeFolder` must be the private folder of privateRuntimeDirectory.
  InstanceGate(QString key, QString runtimeFolder);
  ~InstanceGate() override;

  // Takes the lock. A lock whose holder is gone is taken over whatever its
  // age, also when its process id now names a process that started after
  // the lock was written. Any failure other than another holder logs one
  // line and gives Alone.
  Claim claim();

  // After Claimed: listens for hand-overs, replacing a socket file left by a
  // holder that is gone. Accepted links go to `links`; every completed
  // hand-over calls `bringForward` with its activation token (empty when it
  // brought none, or one that is not strict UTF-8 or over 4 KiB). Returns
  // false (and logs one line) when the server cannot listen.
  bool listen(LaunchLinkSource* links, std::function<void(const QString& activationToken)> bringForward);

  // Stops listening and gives the lock up, removing the socket file and the
  // lock file, so an orderly exit leaves no stale pair behind.
  void release();

  // The socket path the second start connects to.
  QString serverPath() const;

 private:
  void accept(QLocalSocket* socket);
  void read(QLocalSocket* socket);

  QString key_;
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
  LaunchLinkSource* links_ = nullptr;
  std::function<void(const QString& activationToken)> bringForward_;
};

}  // namespace qv::host
