#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace qv::test {

// Cloud object storage's JSON API (v0) for one bucket, on 127.0.0.1 and a
// free port, in the test's own event loop, written from the service's
// documented form:
//   GET    /v0/b/<bucket>/o/<name>?alt=media              the object's bytes
//   POST   /v0/b/<bucket>/o?uploadType=media&name=<name>  stores the body
//   PATCH  /v0/b/<bucket>/o/<name>   {"metadata": {...}}  sets custom metadata
//   DELETE /v0/b/<bucket>/o/<name>                        204, no body
// <name> is the object name percent-encoded as one component. Uploads and
// metadata updates answer the object's metadata resource (name, bucket,
// contentType, size as text, metadata). Every request must carry
// "Authorization: Bearer <token>"; without one it is refused with 403.
// Unknown objects answer 404; errors carry {"error": {"code": N, "message":
// "…"}}. HTTP/1.1 with keep-alive; one request at a time per connection.
//
// Any request can be scripted (status, delay, silence, a drop after N body
// bytes, a body over a size), and every request is recorded with its raw
// request line and headers.
class FakeCloudStorage : public QObject {
  Q_OBJECT
 public:
  struct Object {
    QByteArray bytes;
    QByteArray contentType;
    QMap<QString, QString> metadata;
  };
  // What one scripted request does instead of its normal answer. Fields may
  // be combined: a delay before any of the others.
  struct Script {
    std::optional<int> status{};  // answer this status (an error body unless `body` is set)
    std::optional<QByteArray> body{};
    std::chrono::milliseconds delay{0};
    bool silent = false;                // reads the request and never answers
    std::optional<qint64> dropAfter{};  // announces the whole object, sends this many body bytes, closes
    std::optional<qint64> bodyBytes{};  // answers 200 with this many filler bytes
  };
  struct Request {
    QByteArray method;
    QByteArray requestLine;                // "GET /v0/b/…?alt=media HTTP/1.1"
    QByteArray target;                     // the raw path with its query
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    QString objectName;  // decoded; empty when the path names none
  };

  explicit FakeCloudStorage(QString bucket = QStringLiteral("demo-quorvella-snapshots"));
  ~FakeCloudStorage() override;

  // "http://127.0.0.1:<port>"
  QString baseUrl() const;
  // "127.0.0.1:<port>", as the emulator-host variable holds it.
  QString hostAndPort() const;
  const QString& bucket() const { return bucket_; }

  void putObject(const QString& name, QByteArray bytes, QByteArray contentType = "application/octet-stream");
  std::optional<Object> object(const QString& name) const;
  bool has(const QString& name) const { return objects_.contains(name); }
  void removeObject(const QString& name) { objects_.remove(name); }
  QStringList objectNames() const;

  // The next request of `method` ("GET", "POST", "PATCH", "DELETE") for
  // `objectName` (any object when empty) does what `script` says; scripts
  // queue in the order given and each is used once.
  void script(QByteArray method, Script script, QString objectName = {});
  // Every answer waits this long first (latency of a remote service).
  void setLatency(std::chrono::milliseconds latency) { latency_ = latency; }

  const QList<Request>& requests() const { return requests_; }
  int count(const QByteArray& method) const;
  // Requests received and not yet answered, and the most there ever were.
  int open() const { return open_; }
  int mostOpen() const { return mostOpen_; }
  // Closes the port; later connections are refused.
  void stop();

 private:
  struct Scripted {
    QByteArray method;
    QString objectName;
    Script script;
  };
  void serve(QTcpSocket* socket);
  void handle(QTcpSocket* socket, Request request);
  void respond(QTcpSocket* socket, const Request& request, const std::optional<Script>& script);
  void send(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& contentType);
  std::optional<Script> takeScript(const Request& request);

  QString bucket_;
  std::unique_ptr<QTcpServer> server_;
  quint16 port_ = 0;
  QMap<QString, Object> objects_;
  QList<Scripted> scripts_;
  QList<Request> requests_;
  QHash<QTcpSocket*, QByteArray> pending_;
  std::chrono::milliseconds latency_{0};
  int open_ = 0;
  int mostOpen_ = 0;
};

}  // namespace qv::test
