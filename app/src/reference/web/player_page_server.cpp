/*
 * Runs a minimal HTTP server for one page held in memory. Each accepted socket becomes a child of
 * the server object and keeps its partial request and answered flag as dynamic properties, so no
 * table of connections is needed. open_ goes up in accept and down on disconnected, however the
 * connection ends.
 */
#include "reference/web/player_page_server.h"

#include "core/errors.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace qv {
namespace {

constexpr qint64 kPageServerRequestLimit = 16 * 1024;
constexpr int kPageServerReadMs = 5000;
constexpr int kPageServerConnectionLimit = 8;

}  // namespace

PlayerPageServer::PlayerPageServer(QByteArray page, QObject* parent)
    : QObject(parent), page_(std::move(page)), server_(new QTcpServer(this)) {
  if (!server_->listen(QHostAddress::LocalHost, 0))
    throw std::runtime_error("Could not serve the player page: " + server_->errorString().toStdString());
  port_ = server_->serverPort();
  connect(server_, &QTcpServer::newConnection, this, &PlayerPageServer::accept);
}

PlayerPageServer::~PlayerPageServer() = default;

QString PlayerPageServer::address() const { return QStringLiteral("http://127.0.0.1:%1/player.html").arg(port_); }

void PlayerPageServer::close() {
  server_->close();
  // Finds the accepted sockets because accept made them children of this object.
  for (QTcpSocket* socket : findChildren<QTcpSocket*>()) socket->abort();
}

void PlayerPageServer::accept() {
  // One newConnection signal may stand for several pending connections, so the queue is drained.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    if (open_ >= kPageServerConnectionLimit) {
      // Refused before open_ is raised and before disconnected is connected, so the count stays
      // right.
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++open_;
    socket->setParent(this);
    socket->setReadBufferSize(kPageServerRequestLimit);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      --open_;
      socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    // Runs from acceptance and is not restarted by new data. The socket as context cancels it when
    // the socket is deleted.
    QTimer::singleShot(kPageServerReadMs, socket, [socket] { socket->abort(); });
  }
}

void PlayerPageServer::read(QTcpSocket* socket) {
  if (socket->property("qvAnswered").toBool()) {
    // Later bytes are discarded, so a connection is answered once.
    socket->readAll();
    return;
  }
  // Joined with the earlier part first, since the blank line may be split: "\r\n\r" in one read,
  // "\n" in the next.
  QByteArray request = socket->property("qvRequest").toByteArray() + socket->readAll();
  const bool complete = request.contains("\r\n\r\n") || request.contains("\n\n");
  if (!complete && request.size() < kPageServerRequestLimit) {
    socket->setProperty("qvRequest", request);
    return;
  }
  // The limit was reached without a blank line: dropped with no answer.
  if (!complete) {
    socket->abort();
    return;
  }
  socket->setProperty("qvAnswered", true);
  socket->setProperty("qvRequest", QVariant());
  socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                QByteArray::number(page_.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page_);
  // Closes only after the pending bytes are written; abort here would cut the page off.
  socket->disconnectFromHost();
}

}  // namespace qv
