#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <chrono>
#include <functional>
#include <memory>

class QTcpSocket;

namespace qv::test {

// A throw-away private key and self-signed certificate for 127.0.0.1, made
// with the openssl command the first time a test asks, then kept for the
// process. Throws std::runtime_error when openssl fails.
struct LoopbackTlsIdentity {
  QSslKey key;
  QSslCertificate certificate;

  static const LoopbackTlsIdentity& throwAway();
  // TLS settings for a client that trust this certificate and no other.
  QSslConfiguration trustingOnlyThis() const;
};

// An HTTP/1.1 server on 127.0.0.1 and a free port, in the test's own
// process and event loop. Each route (a path) answers as scripted: status,
// headers, body, a delay before the answer, the body in slow chunks, or no
// answer at all. Unknown paths answer 404. Connections are kept alive.
// Every request is recorded; stop() closes the port, so later connections
// are refused. Built with a TLS identity it speaks HTTPS (QSslServer).
class LoopbackHttpServer : public QObject {
  Q_OBJECT
 public:
  struct Route {
    int status = 200;
    QByteArray body;
    // Empty: no Content-Type header.
    QByteArray contentType = "application/octet-stream";
    QMap<QByteArray, QByteArray> headers;
    std::chrono::milliseconds delay{0};
    // When set, the body goes out in chunks of this many bytes, one per
    // chunkInterval, with chunked transfer encoding.
    int chunkBytes = 0;
    std::chrono::milliseconds chunkInterval{0};
    bool stall = false;  // reads the request and never answers
  };
  struct Request {
    QByteArray method;
    QString path;                          // with its query
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
  };

  // A route that answers `status` with `body` at once.
  static Route answering(int status, QByteArray body, QByteArray contentType = "application/octet-stream");
  // A route that never answers.
  static Route stalling();
  // Makes the answer of a request no route names (by default 404).
  using Responder = std::function<Route(const Request&)>;

  LoopbackHttpServer();
  explicit LoopbackHttpServer(const LoopbackTlsIdentity& tls);
  ~LoopbackHttpServer() override;

  // "http://127.0.0.1:<port>" + path ("https://…" with TLS).
  QString url(const QString& path) const;
  quint16 port() const { return port_; }
  void route(const QString& path, Route route);
  // The next request of `path` is answered by `route`, before the ones
  // queued after it and the standing route of route().
  void routeNext(const QString& path, Route route);
  void respondWith(Responder responder) { responder_ = std::move(responder); }
  void stop();

  const QList<Request>& requests() const { return requests_; }
  // The requests of one path.
  int requestCount(const QString& path) const;
  // TCP connections accepted so far.
  int connectionCount() const { return connections_; }

 private:
  void serve(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const Route& route);

  void listen();

  std::unique_ptr<QTcpServer> server_;
  bool tls_ = false;
  quint16 port_ = 0;
  QHash<QString, Route> routes_;
  QHash<QString, QList<Route>> nextRoutes_;
  Responder responder_;
  QList<Request> requests_;
  QHash<QTcpSocket*, QByteArray> pending_;
  int connections_ = 0;
};

}  // namespace qv::test
