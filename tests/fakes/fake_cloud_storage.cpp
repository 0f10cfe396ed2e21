/*
 * Speaks enough HTTP over local sockets to store, fetch, label and delete objects held in a map.
 * Bytes gather per socket until a whole request is there; the request is then recorded, matched
 * with a queued script, delayed if asked, and answered from the script or from the map. All of
 * this runs on signals and timers of the thread's event loop, so a test has to keep that loop
 * running while it waits. The count of open requests rises when one is recorded and falls when its
 * answer is written.
 */
#include "fakes/fake_cloud_storage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <stdexcept>

namespace qv::test {
namespace {

// Statuses not listed get a placeholder phrase, so a script may use any number.
QByteArray reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

QByteArray errorBody(int status, const QString& message) {
  QJsonObject error{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}};
  return QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact);
}

QString defaultMessage(int status) {
  switch (status) {
    case 403: return QStringLiteral("Permission denied.");
    case 404: return QStringLiteral("Not Found.");
    default: return QString::fromLatin1(reason(status));
  }
}

// The query's parameters, names and values percent-decoded.
QMap<QString, QString> queryOf(const QByteArray& query) {
  QMap<QString, QString> out;
  // Splitting comes before decoding, so an encoded "%26" or "%3D" inside a name does not end it. A
  // plus stays a plus, and of repeated names the last one wins.
  for (const QByteArray& pair : query.split('&')) {
    if (pair.isEmpty()) continue;
    const qsizetype eq = pair.indexOf('=');
    const QByteArray name = eq < 0 ? pair : pair.left(eq);
    const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
    out.insert(QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value));
  }
  return out;
}

}  // namespace

FakeCloudStorage::FakeCloudStorage(QString bucket)
    : bucket_(std::move(bucket)), server_(std::make_unique<QTcpServer>()) {
  // Port 0 lets the system choose a free port, so several fakes can run side by side.
  if (!server_->listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("the fake storage could not listen");
  // Kept in a field because the server reports port 0 once closed; baseUrl() still gives the old
  // address after stop().
  port_ = server_->serverPort();
  connect(server_.get(), &QTcpServer::newConnection, this, [this] {
    // One signal may stand for several waiting connections, so they are all taken.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      // As a child of the server, a socket would be destroyed along with server_, when pending_ is
      // already gone, and its destroyed handler would still reach for pending_. As a child of this
      // object it goes later, once these connections are cut.
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      // Buffers are keyed by address, and a later socket may get the same address; without this it
      // would start with the leftover bytes of the old one.
      connect(socket, &QObject::destroyed, this, [this, socket] { pending_.remove(socket); });
    }
  });
}

FakeCloudStorage::~FakeCloudStorage() = default;

QString FakeCloudStorage::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
QString FakeCloudStorage::hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

void FakeCloudStorage::putObject(const QString& name, QByteArray bytes, QByteArray contentType) {
  // Storing under an existing name replaces the whole object, its metadata included.
  objects_.insert(name, Object{std::move(bytes), std::move(contentType), {}});
}

std::optional<FakeCloudStorage::Object> FakeCloudStorage::object(const QString& name) const {
  const auto it = objects_.constFind(name);
  if (it == objects_.constEnd()) return std::nullopt;
  return *it;
}

QStringList FakeCloudStorage::objectNames() const { return objects_.keys(); }

void FakeCloudStorage::script(QByteArray method, Script script, QString objectName) {
  scripts_.append(Scripted{std::move(method), std::move(objectName), std::move(script)});
}

int FakeCloudStorage::count(const QByteArray& method) const {
  int n = 0;
  for (const Request& request : requests_) n += request.method == method ? 1 : 0;
  return n;
}

// Only listening ends. Connections already accepted stay open and are still answered.
void FakeCloudStorage::stop() { server_->close(); }

void FakeCloudStorage::serve(QTcpSocket* socket) {
  // Holds what has arrived but does not yet make a whole request; it lasts from one readyRead to
  // the next.
  QByteArray& buffer = pending_[socket];
  buffer += socket->readAll();
  // One read may bring several requests, so the loop goes on until the rest is incomplete.
  for (;;) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    // Lines are split at the line feed alone, so trimming also removes the carriage return.
    request.requestLine = lines.value(0).trimmed();
    const QList<QByteArray> parts = request.requestLine.split(' ');
    request.method = parts.value(0);
    request.target = parts.value(1);
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon <= 0) continue;
      const QByteArray name = lines[i].left(colon).trimmed().toLower();
      const QByteArray value = lines[i].mid(colon + 1).trimmed();
      request.headers.insert(name, value);
      // The body's size comes from this header alone; without it the body is taken as empty.
      if (name == "content-length") length = value.toLongLong();
    }
    // Nothing is consumed yet, so the headers are parsed again when more arrives. With the blank
    // line found at 60 and a length of 5, the request is whole at 69 bytes.
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    handle(socket, std::move(request));
  }
}

// Takes the oldest script that fits and leaves the others in place. With a GET for "a" queued
// before a GET for any object, a GET for "b" uses the second and the first keeps waiting.
std::optional<FakeCloudStorage::Script> FakeCloudStorage::takeScript(const Request& request) {
  for (qsizetype i = 0; i < scripts_.size(); ++i) {
    const Scripted& s = scripts_[i];
    if (s.method != request.method) continue;
    if (!s.objectName.isEmpty() && s.objectName != request.objectName) continue;
    // Copied out first, because s refers to the entry that removeAt deletes.
    Script script = s.script;
    scripts_.removeAt(i);
    return script;
  }
  return std::nullopt;
}

void FakeCloudStorage::handle(QTcpSocket* socket, Request request) {
  const qsizetype question = request.target.indexOf('?');
  const QByteArray path = question < 0 ? request.target : request.target.left(question);
  const QByteArray collection = "/v0/b/" + QUrl::toPercentEncoding(bucket_) + "/o";
  if (path.startsWith(collection + "/")) {
    // The name is one path segment: a raw "/" in it names no object.
    const QByteArray segment = path.mid(collection.size() + 1);
    // An object "a/b" has to arrive as "a%2Fb". With a raw slash the name stays empty, so only
    // scripts for any object can match.
    if (!segment.contains('/')) request.objectName = QUrl::fromPercentEncoding(segment);
  } else if (path == collection && question >= 0) {
    request.objectName = queryOf(request.target.mid(question + 1)).value(QStringLiteral("name"));
  }
  // Recorded before scripts and the token check, so refused and silent requests are counted too.
  requests_.append(request);
  ++open_;
  mostOpen_ = std::max(mostOpen_, open_);
  std::optional<Script> script = takeScript(request);
  // The two waits add up: a latency of 50 ms and a scripted delay of 200 ms answer after 250 ms.
  const std::chrono::milliseconds wait = latency_ + (script ? script->delay : std::chrono::milliseconds(0));
  if (script && script->silent) return;  // stays open, never answered
  // Without a wait the answer is written at once, not through a timer.
  if (wait.count() == 0) {
    respond(socket, request, script);
    return;
  }
  // The client may hang up during the wait and its socket be deleted; the guard is then null and
  // nothing is sent. Such a request remains counted as open.
  QPointer<QTcpSocket> guard(socket);
  QTimer::singleShot(wait, this, [this, guard, request = std::move(request), script] {
    if (guard) respond(guard, request, script);
  });
}

void FakeCloudStorage::send(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& contentType) {
  // Runs once per answer; any path that writes to the socket without send() has to lower the count
  // itself.
  --open_;
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) + "\r\n";
  if (!contentType.isEmpty() && status != 204) head += "Content-Type: " + contentType + "\r\n";
  // The connection stays open, so this length is how the client knows where the body ends. A 204
  // has no body and goes out without it.
  if (status != 204) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  head += "Connection: keep-alive\r\n\r\n";
  socket->write(head + (status == 204 ? QByteArray() : body));
}

void FakeCloudStorage::respond(QTcpSocket* socket, const Request& request, const std::optional<Script>& script) {
  const QByteArray json = "application/json; charset=UTF-8";
  // Scripted answers come before the token check and the object lookup, so a scripted 200 for an
  // upload stores nothing. A script's body is used only together with a status.
  if (script && script->status) {
    send(socket, *script->status, script->body.value_or(errorBody(*script->status, defaultMessage(*script->status))),
         script->body ? "text/html" : json);
    return;
  }
  if (script && script->bodyBytes) {
    send(socket, 200, QByteArray(*script->bodyBytes, 'x'), "application/octet-stream");
    return;
  }
  const QByteArray authorization = request.headers.value("authorization");
  // At least one character must follow the seven of "Bearer "; which token it is makes no
  // difference.
  if (!authorization.startsWith("Bearer ") || authorization.size() <= 7) {
    send(socket, 403, errorBody(403, defaultMessage(403)), json);
    return;
  }
  const qsizetype question = request.target.indexOf('?');
  const QByteArray path = question < 0 ? request.target : request.target.left(question);
  const QMap<QString, QString> query = queryOf(question < 0 ? QByteArray() : request.target.mid(question + 1));
  const QByteArray collection = "/v0/b/" + QUrl::toPercentEncoding(bucket_) + "/o";
  const bool onObject = path.startsWith(collection + "/") && !request.objectName.isEmpty();
  const auto resource = [this](const QString& name) {
    // The index operator would create a missing object, so callers make sure that the name exists
    // first.
    const Object& o = objects_[name];
    QJsonObject metadata;
    for (auto it = o.metadata.begin(); it != o.metadata.end(); ++it) metadata.insert(it.key(), it.value());
    QJsonObject out{{QStringLiteral("name"), name},
                    {QStringLiteral("bucket"), bucket_},
                    {QStringLiteral("contentType"), QString::fromUtf8(o.contentType)},
                    {QStringLiteral("size"), QString::number(o.bytes.size())}};
    if (!metadata.isEmpty()) out.insert(QStringLiteral("metadata"), metadata);
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
  };

  // The query must ask for the bytes with alt=media; a plain GET of an object falls through to the
  // last 404.
  if (request.method == "GET" && onObject && query.value(QStringLiteral("alt")) == u"media") {
    const auto it = objects_.constFind(request.objectName);
    if (it == objects_.constEnd()) {
      send(socket, 404, errorBody(404, defaultMessage(404)), json);
      return;
    }
    // The only place where dropAfter counts: on other requests, or for an unknown object, the
    // script is used up and just its delay is felt. For 100 stored bytes and a drop after 10, the
    // client is promised 100 and receives 10.
    if (script && script->dropAfter) {
      // The whole length is announced, then the connection breaks off.
      --open_;
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + it->contentType + "\r\nContent-Length: " +
                    QByteArray::number(it->bytes.size()) + "\r\n\r\n" + it->bytes.left(*script->dropAfter));
      socket->flush();
      // Closes only after the buffered bytes are written, so the client gets the partial body
      // before the break.
      socket->disconnectFromHost();
      return;
    }
    send(socket, 200, it->bytes, it->contentType);
    return;
  }
  if (request.method == "POST" && path == collection && query.value(QStringLiteral("uploadType")) == u"media" &&
      !request.objectName.isEmpty()) {
    // An upload over an existing name drops the old metadata, which takes a new PATCH to set.
    objects_.insert(request.objectName, Object{request.body, request.headers.value("content-type"), {}});
    send(socket, 200, resource(request.objectName), json);
    return;
  }
  if (request.method == "PATCH" && onObject) {
    // Checked before the object is indexed below, which would otherwise create it.
    if (!objects_.contains(request.objectName)) {
      send(socket, 404, errorBody(404, defaultMessage(404)), json);
      return;
    }
    const QJsonObject patch = QJsonDocument::fromJson(request.body).object();
    if (!patch.value(QStringLiteral("metadata")).isObject()) {
      send(socket, 400, errorBody(400, QStringLiteral("Invalid metadata.")), json);
      return;
    }
    QMap<QString, QString>& metadata = objects_[request.objectName].metadata;
    // The given metadata replaces the old set instead of being merged: {"a":"1"} patched with
    // {"b":"2"} leaves only "b". A value that is not a string is stored as an empty one.
    metadata.clear();
    const QJsonObject given = patch.value(QStringLiteral("metadata")).toObject();
    for (auto it = given.begin(); it != given.end(); ++it) metadata.insert(it.key(), it.value().toString());
    send(socket, 200, resource(request.objectName), json);
    return;
  }
  if (request.method == "DELETE" && onObject) {
    if (objects_.remove(request.objectName) == 0) {
      send(socket, 404, errorBody(404, defaultMessage(404)), json);
      return;
    }
    send(socket, 204, {}, {});
    return;
  }
  // Reached by every other method, path or query, including an upload without a name.
  send(socket, 404, errorBody(404, defaultMessage(404)), json);
}

}  // namespace qv::test
