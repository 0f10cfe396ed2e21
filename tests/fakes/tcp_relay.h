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
  // Once `bytes` more have been relayed towards the clients, passes no
  // more and drops every connection, once.
  void dropAfterBytes(qint64 bytes) { dropAfter_ = bytes; }
  // The same towards the server: once `bytes` more have gone up, the rest
  // of what the clients send is lost with every connection, once.
  void dropAfterBytesToServer(qint64 bytes) { dropUpAfter_ = bytes; }
  // While held, nothing passes either way: the bytes wait in the sockets,
  // and a call hangs without failing. Releasing passes what waited.
  void hold(bool holding);
  // Bytes relayed towards the clients so far.
  qint64 bytesToClients() const { return toClients_; }

 private:
  void accept();
  void relayToClient(QTcpSocket* client, QTcpSocket* upstream);
  void relayToServer(QTcpSocket* client, QTcpSocket* upstream);
  void cutSoon();

  struct Pair {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
  };
  quint16 targetPort_;
  bool refusing_ = false;
  qint64 dropAfter_ = -1;
  qint64 dropUpAfter_ = -1;
  bool holding_ = false;
  qint64 toClients_ = 0;
  bool cutting_ = false;
  QTcpServer server_;
  std::vector<Pair> pairs_;
};

}  // namespace qv::test
