/*
 * Pairs a client with a socket to the target port and copies bytes between them as Qt signals
 * arrive, all on one event loop. Holding leaves the bytes unread in the sockets. A byte limit lets
 * its last bytes through and then queues a drop of all connections; until that drop runs, whatever
 * is read is thrown away.
 */
#include "fakes/tcp_relay.h"

#include <QHostAddress>
#include <QMetaObject>
#include <stdexcept>

namespace qv::test {

TcpRelay::TcpRelay(quint16 targetPort) : targetPort_(targetPort) {
  if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("the relay could not listen");
  connect(&server_, &QTcpServer::newConnection, this, &TcpRelay::accept);
}

TcpRelay::~TcpRelay() { dropConnections(); }

void TcpRelay::accept() {
  while (QTcpSocket* client = server_.nextPendingConnection()) {
    client->setParent(this);
    if (refusing_) {
      client->abort();
      client->deleteLater();
      continue;
    }
    auto* upstream = new QTcpSocket(this);
    // Bytes from either side wait in the socket until the other is ready.
    connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] { relayToServer(client, upstream); });
    // Passes on what the client sent before the upstream was connected, which relayToServer had
    // left unread.
    connect(upstream, &QTcpSocket::connected, client, [this, client, upstream] { relayToServer(client, upstream); });
    connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] { relayToClient(client, upstream); });
    const auto close = [client, upstream] {
      client->disconnectFromHost();
      upstream->disconnectFromHost();
    };
    connect(client, &QTcpSocket::disconnected, upstream, close);
    connect(upstream, &QTcpSocket::disconnected, client, close);
    // A refused connection to the target emits no disconnected signal, so the client is cut here.
    connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->abort(); });
    upstream->connectToHost(QHostAddress::LocalHost, targetPort_);
    pairs_.push_back({client, upstream});
  }
}

void TcpRelay::hold(bool holding) {
  holding_ = holding;
  if (holding) return;
  const std::vector<Pair> pairs = pairs_;
  for (const Pair& pair : pairs) {
    if (!pair.client || !pair.upstream) continue;
    relayToServer(pair.client, pair.upstream);
    relayToClient(pair.client, pair.upstream);
  }
}

void TcpRelay::cutSoon() {
  cutting_ = true;
  // Not from inside the sockets' own signal.
  QMetaObject::invokeMethod(
      this,
      [this] {
        dropConnections();
        cutting_ = false;
      },
      Qt::QueuedConnection);
}

void TcpRelay::relayToServer(QTcpSocket* client, QTcpSocket* upstream) {
  if (holding_ || upstream->state() != QAbstractSocket::ConnectedState) return;
  QByteArray bytes = client->readAll();
  if (cutting_) return;
  // With a limit of 100, a chunk of 60 passes and leaves 40; of a next chunk of 70, 40 bytes pass
  // and the rest is lost.
  if (dropUpAfter_ >= 0 && bytes.size() >= dropUpAfter_) {
    upstream->write(bytes.left(dropUpAfter_));
    upstream->flush();
    dropUpAfter_ = -1;
    cutSoon();
    return;
  }
  if (dropUpAfter_ >= 0) dropUpAfter_ -= bytes.size();
  upstream->write(bytes);
}

void TcpRelay::relayToClient(QTcpSocket* client, QTcpSocket* upstream) {
  if (holding_) return;
  QByteArray bytes = upstream->readAll();
  if (cutting_) return;  // the drop is on its way
  if (dropAfter_ >= 0 && bytes.size() >= dropAfter_) {
    client->write(bytes.left(dropAfter_));
    // The later abort discards unsent bytes, so the last allowed ones are pushed out first.
    client->flush();
    toClients_ += dropAfter_;
    dropAfter_ = -1;
    cutSoon();
    return;
  }
  if (dropAfter_ >= 0) dropAfter_ -= bytes.size();
  toClients_ += bytes.size();
  client->write(bytes);
}

void TcpRelay::dropConnections() {
  // An abort can emit disconnected at once and so run the close handler on both sockets;
  // deleteLater puts off their deletion until the event loop runs. The QPointers are null for
  // sockets already deleted.
  for (auto& pair : pairs_) {
    if (pair.client) {
      pair.client->abort();
      pair.client->deleteLater();
    }
    if (pair.upstream) {
      pair.upstream->abort();
      pair.upstream->deleteLater();
    }
  }
  pairs_.clear();
}

}  // namespace qv::test
