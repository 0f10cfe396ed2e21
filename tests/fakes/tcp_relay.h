#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <vector>

namespace qv::test {

// A TCP relay on 127.0.0.1 (a port of its own) to a loopback port, in the
// test's own event loop: it can cut every open connection and refuse new
// ones, which a server process cannot be made to do on cue.
class TcpRelay final : public QObject {
 public:
  explicit TcpRelay(quint16 targetPort);
  ~TcpRelay() override;

  quint16 port() const { return server_.serverPort(); }
  // Aborts every relayed connection, both ends.
  void dropConnections();
  // While refusing, a new connection is closed at once.
  void refuse(bool refusing) { refusing_ = refusing; }

 private:
  void accept();

  struct Pair {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
  };
  quint16 targetPort_;
  bool refusing_ = false;
  QTcpServer server_;
  std::vector<Pair> pairs_;
};

}  // namespace qv::test
