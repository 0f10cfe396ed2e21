/*
 * Serves scripted HTTP answers on loopback, over plain TCP or TLS, from the event loop of the
 * thread that owns the server. Bytes from a socket gather in a buffer of its own until a whole
 * request is there; the request is then recorded, matched to a route and answered at once, after a
 * delay, in timed chunks or not at all. Because everything runs on events, a test has to keep the
 * loop turning while it waits for an answer.
 */
#include "fakes/loopback_http_server.h"

#include <QFile>
#include <QProcess>
#include <QSslServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <stdexcept>

namespace qv::test {
namespace {

QByteArray reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Clients go by the number, so a status without its own phrase, such as 503, is sent with this
    // filler word.
    default: return "Status";
  }
}

QByteArray readWhole(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return file.readAll();
}

// Both files are read into memory before `dir` goes out of scope and deletes them. The key is
// written without a passphrase (-nodes) so that it can be loaded directly, and the address is
// given as a subjectAltName because clients check an IP host against that entry.
LoopbackTlsIdentity makeIdentity() {
  QTemporaryDir dir;
  if (!dir.isValid()) throw std::runtime_error("no temporary folder for the TLS identity");
  const QString key = dir.filePath(QStringLiteral("key.pem"));
  const QString certificate = dir.filePath(QStringLiteral("cert.pem"));
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate, QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
  // waitForFinished also gives false when openssl could not be started or is still running after
  // 30 seconds.
  if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
    throw std::runtime_error("openssl could not make a certificate: " + openssl.readAllStandardError().toStdString());
  }
  LoopbackTlsIdentity identity{QSslKey(readWhole(key), QSsl::Ec), QSslCertificate(readWhole(certificate))};
  if (identity.key.isNull() || identity.certificate.isNull()) throw std::runtime_error("unreadable TLS identity");
  return identity;
}

}  // namespace

const LoopbackTlsIdentity& LoopbackTlsIdentity::throwAway() {
  // Made on the first call and shared afterwards. If makeIdentity throws, nothing is kept and the
  // next call tries again.
  static const LoopbackTlsIdentity identity = makeIdentity();
  return identity;
}

QSslConfiguration LoopbackTlsIdentity::trustingOnlyThis() const {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  // Replaces the default authorities instead of adding to them. The certificate is self-signed, so
  // it acts as its own authority.
  configuration.setCaCertificates({certificate});
  return configuration;
}

LoopbackHttpServer::Route LoopbackHttpServer::answering(int status, QByteArray body, QByteArray contentType) {
  Route route;
  route.status = status;
  route.body = std::move(body);
  route.contentType = std::move(contentType);
  return route;
}

LoopbackHttpServer::Route LoopbackHttpServer::stalling() {
  Route route;
  route.stall = true;
  return route;
}

LoopbackHttpServer::LoopbackHttpServer() : server_(std::make_unique<QTcpServer>()) { listen(); }

LoopbackHttpServer::LoopbackHttpServer(const LoopbackTlsIdentity& tls) : tls_(true) {
  auto server = std::make_unique<QSslServer>();
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(tls.certificate);
  configuration.setPrivateKey(tls.key);
  // Clients are not asked for a certificate of their own.
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  server->setSslConfiguration(configuration);
  server_ = std::move(server);
  listen();
}

void LoopbackHttpServer::listen() {
  // Port 0 lets the system pick a free port, which is why port_ is read only after listening.
  if (!server_->listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on loopback");
  port_ = server_->serverPort();
  // A TLS connection becomes pending only once its handshake is done, after
  // newConnection; taking both signals serves either kind.
  const auto takePending = [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      ++connections_;
      // As children of this object the sockets can be found by stop().
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        // The buffer is keyed by the socket's address, so it must go with the socket; a later
        // socket at the same address would otherwise start with old bytes.
        pending_.remove(socket);
        socket->deleteLater();
      });
    }
  };
  connect(server_.get(), &QTcpServer::newConnection, this, takePending);
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, takePending);
}

// Aborting the sockets here lets their disconnected handlers, which use pending_, run while the
// members still exist.
LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

QString LoopbackHttpServer::url(const QString& path) const {
  return QStringLiteral("%1://127.0.0.1:%2%3").arg(tls_ ? u"https" : u"http").arg(port_).arg(path);
}

void LoopbackHttpServer::route(const QString& path, Route route) { routes_.insert(path, std::move(route)); }

void LoopbackHttpServer::routeNext(const QString& path, Route route) { nextRoutes_[path].append(std::move(route)); }

void LoopbackHttpServer::stop() {
  // Closing only ends the listening; connections already accepted stay open until they are aborted
  // one by one.
  server_->close();
  for (QTcpSocket* socket : findChildren<QTcpSocket*>()) socket->abort();
}

int LoopbackHttpServer::requestCount(const QString& path) const {
  int count = 0;
  // Compares the path with its query, so "/a" does not count a request for "/a?x=1", although both
  // are answered by the route "/a".
  for (const Request& request : requests_) count += request.path == path;
  return count;
}

// Takes every whole request that has arrived on `socket` and answers it.
void LoopbackHttpServer::serve(QTcpSocket* socket) {
  QByteArray& buffer = pending_[socket];
  buffer += socket->readAll();
  for (;;) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // An incomplete head stays in the buffer until the next readyRead brings more.
    if (headerEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = start.value(0);
    request.path = QString::fromUtf8(start.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0)
        request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's "\r\n\r\n". With the head ending at 40 and a length of 10, the
    // request is whole at 54 bytes; anything beyond belongs to the next request, which the loop
    // takes up.
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    requests_.append(request);
    const QString path = QUrl(request.path).path();
    Route route;
    // Routes are looked up without the query. A queued route is used up by one request, then the
    // standing route applies, then the responder, then 404.
    if (QList<Route>& queued = nextRoutes_[path]; !queued.isEmpty()) {
      route = queued.takeFirst();
    } else if (routes_.contains(path)) {
      route = routes_.value(path);
    } else if (responder_) {
      route = responder_(request);
    } else {
      route.status = 404;
      route.body = "not found";
    }
    if (route.stall) continue;
    // The client may disconnect during the delay, and the socket is then deleted; the guard turns
    // null and the answer is dropped.
    QPointer<QTcpSocket> guard(socket);
    if (route.delay.count() > 0) {
      QTimer::singleShot(route.delay, this, [this, guard, route] {
        if (guard) answer(guard, route);
      });
    } else {
      answer(socket, route);
    }
  }
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const Route& route) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reason(route.status) + "\r\n";
  if (!route.contentType.isEmpty()) head += "Content-Type: " + route.contentType + "\r\n";
  for (auto it = route.headers.begin(); it != route.headers.end(); ++it) head += it.key() + ": " + it.value() + "\r\n";
  if (route.chunkBytes <= 0) {
    head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n\r\n";
    socket->write(head + route.body);
    return;
  }
  socket->write(head + "Transfer-Encoding: chunked\r\n\r\n");
  auto offset = std::make_shared<qsizetype>(0);
  // Owned by the socket, so a client that leaves also ends the sending. The first chunk goes out
  // after one interval, not at once.
  auto timer = new QTimer(socket);
  timer->setInterval(route.chunkInterval);
  QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, offset, route] {
    const QByteArray chunk = route.body.mid(*offset, route.chunkBytes);
    *offset += chunk.size();
    // Sizes are in hexadecimal, as chunked encoding demands. A body of 10 bytes with chunkBytes 4
    // goes out as 4, 4 and 2, the end mark following in the same tick as the last. An empty chunk
    // is skipped because size 0 is itself the end mark.
    if (!chunk.isEmpty()) socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    if (*offset >= route.body.size()) {
      socket->write("0\r\n\r\n");
      timer->deleteLater();
    }
  });
  timer->start();
}

}  // namespace qv::test
