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
    connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] {
      if (upstream->state() == QAbstractSocket::ConnectedState) upstream->write(client->readAll());
    });
    connect(upstream, &QTcpSocket::connected, client, [client, upstream] { upstream->write(client->readAll()); });
    connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] { relayToClient(client, upstream); });
    const auto close = [client, upstream] {
      client->disconnectFromHost();
      upstream->disconnectFromHost();
    };
    connect(client, &QTcpSocket::disconnected, upstream, close);
    connect(upstream, &QTcpSocket::disconnected, client, close);
    connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->abort(); });
    upstream->connectToHost(QHostAddress::LocalHost, targetPort_);
    pairs_.push_back({client, upstream});
  }
}

void TcpRelay::relayToClient(QTcpSocket* client, QTcpSocket* upstream) {
  QByteArray bytes = upstream->readAll();
  if (cutting_) return;  // the drop is on its way
  if (dropAfter_ >= 0 && bytes.size() >= dropAfter_) {
    client->write(bytes.left(dropAfter_));
    client->flush();
    toClients_ += dropAfter_;
    dropAfter_ = -1;
    cutting_ = true;
    // Not from inside the sockets' own signal.
    QMetaObject::invokeMethod(
        this,
        [this] {
          dropConnections();
          cutting_ = false;
        },
        Qt::QueuedConnection);
    return;
  }
  if (dropAfter_ >= 0) dropAfter_ -= bytes.size();
  toClients_ += bytes.size();
  client->write(bytes);
}

void TcpRelay::dropConnections() {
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
