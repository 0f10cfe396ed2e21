/*
 * Plays the browser's side of a redirect with a plain TCP socket, so tests can send exact bytes,
 * broken or unfinished ones included, and see what comes back. Everything happens through socket
 * signals, so the event loop has to run before the response and the flags change.
 */
#include "raw_browser.h"

#include <QHostAddress>
#include <QTcpServer>

namespace qv::test {

// The bytes wait in pending_ until the connection stands. With none given, the connection opens
// and stays silent.
RawVisit::RawVisit(quint16 port, QByteArray bytes) : pending_(std::move(bytes)) {
  connect(&socket_, &QTcpSocket::connected, this, [this] {
    if (!pending_.isEmpty()) socket_.write(pending_);
    pending_.clear();
  });
  connect(&socket_, &QTcpSocket::readyRead, this, [this] { response_ += socket_.readAll(); });
  connect(&socket_, &QTcpSocket::disconnected, this, [this] { closed_ = true; });
  connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::ConnectionRefusedError) refused_ = true;
    // A refused connection was never established and so emits no disconnected signal; without this
    // line a test waiting for closed() would not see it end.
    if (socket_.state() != QAbstractSocket::ConnectedState) closed_ = true;
  });
  socket_.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
}

void RawVisit::send(const QByteArray& bytes) { socket_.write(bytes); }

// Empty until the blank line after the headers has arrived; the 4 skips that separator.
QByteArray RawVisit::body() const {
  const qsizetype end = response_.indexOf("\r\n\r\n");
  return end < 0 ? QByteArray() : response_.mid(end + 4);
}

std::unique_ptr<RawVisit> visit(quint16 port, const QByteArray& target) {
  return std::make_unique<RawVisit>(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                                              "\r\nUser-Agent: test-browser\r\nAccept: text/html\r\n\r\n");
}

// The probe stops listening when it goes out of scope, so the check does not keep the port itself.
bool portIsFree(quint16 port) {
  QTcpServer probe;
  return probe.listen(QHostAddress(QHostAddress::LocalHost), port);
}

}  // namespace qv::test
