/*
 * Receives one browser redirect over a local HTTP socket, hands its query parameters to a waiting
 * coroutine and answers with a small page. awaitLoopbackRedirect drives the sequence: build the
 * address, launch the browser, wait, judge, answer, close. Inside the server, accept and read
 * gather bytes per connection until a whole head can be parsed, and complete records the result.
 * That result sits in a shared Outcome that settles once, so a request, a server error, a
 * cancellation, a timeout and close() compete and the first wins. The winning socket is held apart
 * in taken_ until it is answered.
 */
#include "auth/loopback_redirect.h"

#include "auth/auth_service.h"
#include "auth/sign_in_cancellation.h"
#include "core/one_shot_timers.h"
#include "core/url_launcher.h"
#include "net/network_failure.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QHostAddress>
#include <QPointer>
#include <QPromise>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace qv {

namespace {

// A dark page with the logo centred above one heading.
QByteArray redirectPage(const char* title, const char* heading) {
  // Both arguments go into the markup unescaped, so they must be fixed text without "<" or "&".
  return QByteArrayLiteral(
             "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<meta name=\"robots\" content=\"noindex, nofollow\">\n<title>") +
         title +
         QByteArrayLiteral(
             "</title>\n<style>\nhtml,body{margin:0;height:100%;background:#14161a;color:#eceef2;"
             "font-family:system-ui,-apple-system,\"Segoe UI\",sans-serif}\n"
             "main{min-height:100%;display:flex;flex-direction:column;align-items:center;justify-content:center;"
             "gap:28px;padding:24px;box-sizing:border-box;text-align:center}\n"
             "h1{font-size:22px;font-weight:600;max-width:30em;line-height:1.4;margin:0}\n</style>\n</head>\n<body>\n"
             "<main>\n<svg width=\"96\" height=\"96\" viewBox=\"0 0 96 96\" role=\"img\" aria-label=\"Quorvella\">"
             "<rect x=\"1\" y=\"1\" width=\"94\" height=\"94\" rx=\"20\" fill=\"#1f232b\" stroke=\"#353b47\"/>"
             "<text x=\"48\" y=\"63\" text-anchor=\"middle\" font-size=\"54\" font-weight=\"800\" fill=\"#fff\" "
             "font-family=\"system-ui,sans-serif\">Q</text>"
             "<rect x=\"24\" y=\"74\" width=\"48\" height=\"6\" rx=\"3\" fill=\"#8f9cff\"/></svg>\n<h1>") +
         heading + QByteArrayLiteral("</h1>\n</main>\n</body>\n</html>\n");
}

// Where the request line and headers end (after the blank line), or -1.
qsizetype headEnd(const QByteArray& head) {
  // Bare LF line ends are accepted as well as CRLF, and the earlier blank line wins. For "GET /
  // HTTP/1.1\r\n\r\n" crlf is 14 and the result 18, the full length of the head.
  const qsizetype crlf = head.indexOf("\r\n\r\n");
  const qsizetype lf = head.indexOf("\n\n");
  if (crlf >= 0 && (lf < 0 || crlf + 2 < lf)) return crlf + 4;
  return lf >= 0 ? lf + 2 : -1;
}

// Plus signs turn into spaces before the percent-decoding, so an encoded plus survives: "a+b%2Bc"
// gives "a b+c".
QString decodedOnce(QByteArray component) {
  component.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(component));
}

// The query of a request head's request line, or none when the first line
// is no "METHOD target HTTP/x".
std::optional<RedirectParams> paramsOfHead(const QByteArray& head) {
  QByteArray line = head.left(head.indexOf('\n'));
  if (line.endsWith('\r')) line.chop(1);
  const QList<QByteArray> parts = line.split(' ');
  if (parts.size() != 3 || parts[0].isEmpty() || !parts[2].startsWith("HTTP/")) return std::nullopt;
  const QByteArray& target = parts[1];
  RedirectParams params;
  const qsizetype mark = target.indexOf('?');
  // A target without a query is still a valid request. The empty map ends the wait and is left for
  // the caller's accept to judge, whereas nullopt gets the connection dropped.
  if (mark < 0) return params;
  QByteArray query = target.mid(mark + 1);
  if (const qsizetype fragment = query.indexOf('#'); fragment >= 0) query.truncate(fragment);
  for (const QByteArray& pair : query.split('&')) {
    if (pair.isEmpty()) continue;
    // Only the first "=" splits, so "state=a=b" yields the value "a=b"; a bare "state" yields a
    // null string.
    const qsizetype equals = pair.indexOf('=');
    const QString name = decodedOnce(equals < 0 ? pair : pair.left(equals));
    if (!params.contains(name)) params.insert(name, equals < 0 ? QString() : decodedOnce(pair.mid(equals + 1)));
  }
  return params;
}

}  // namespace

// Kept while a socket's head is incomplete. It owns its time limit, so removing the entry from
// connections_ lets go of the timer too.
struct LoopbackRedirectServer::Connection {
  QByteArray head;
  std::unique_ptr<OneShotTimer> limit;
};

// Shared between the server and the waiting coroutine, whose own reference lets it finish after
// the server is gone. params and error are written before settled finishes, and done never goes
// back to false.
struct LoopbackRedirectServer::Outcome {
  QPromise<void> settled;
  std::optional<RedirectParams> params;
  std::exception_ptr error;
  bool done = false;
};

// The separator is added only once something has been written: {"a", "1"}, {"b", "x y"} becomes
// "a=1&b=x%20y".
QByteArray encodedPairs(std::initializer_list<std::pair<const char*, QString>> pairs) {
  QByteArray out;
  for (const auto& [name, value] : pairs) {
    if (!out.isEmpty()) out += '&';
    out += QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return out;
}

// With the prefix "Refused", error=access_denied gives "Refused (access_denied)". An "error" that
// is present but empty gives "Refused ()", not the fallback.
QString redirectRefusal(const QString& prefix, const RedirectParams& params) {
  const auto error = params.constFind(QStringLiteral("error"));
  return prefix + QStringLiteral(" (") + (error != params.constEnd() ? *error : QStringLiteral("bad state")) + u')';
}

QString loopbackRedirectUri(quint16 port) { return QStringLiteral("http://127.0.0.1:") + QString::number(port); }

QByteArray redirectSuccessPage() {
  return redirectPage("Quorvella - Signed in", "Signed in - you can close this tab and return to Quorvella.");
}

QByteArray redirectFailurePage() {
  return redirectPage("Quorvella - Sign-in failed", "Sign-in failed - return to Quorvella and try again.");
}

LoopbackRedirectServer::LoopbackRedirectServer(OneShotTimers& timers)
    : timers_(timers), server_(std::make_unique<QTcpServer>()), outcome_(std::make_shared<Outcome>()) {
  outcome_->settled.start();
  // The IPv4 loopback address only: nothing off this machine can connect.
  if (!server_->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
    throw NetworkTransportError(QStringLiteral("The sign-in redirect could not listen on 127.0.0.1: ") +
                                server_->errorString());
  }
  // Kept as a copy because QTcpServer::serverPort() returns 0 once the server stops listening.
  port_ = server_->serverPort();
  connect(server_.get(), &QTcpServer::newConnection, this, &LoopbackRedirectServer::accept);
  connect(server_.get(), &QTcpServer::acceptError, this, [this] {
    complete(std::nullopt, std::make_exception_ptr(NetworkTransportError(
                               QStringLiteral("The sign-in redirect server failed: ") + server_->errorString())));
  });
}

LoopbackRedirectServer::~LoopbackRedirectServer() { close(); }

// May be called after the result is already in: the future is then finished and the stored result
// comes straight back. From the co_await on, only the local outcome is used, never the server's
// members.
QCoro::Task<RedirectParams> LoopbackRedirectServer::waitForRequest() {
  if (state_ == State::bound) state_ = State::waiting;
  std::shared_ptr<Outcome> outcome = outcome_;
  QFuture<void> settled = outcome->settled.future();
  co_await settled;
  if (outcome->error) std::rethrow_exception(outcome->error);
  co_return *outcome->params;
}

void LoopbackRedirectServer::fail(std::exception_ptr error) { complete(std::nullopt, std::move(error)); }

QCoro::Task<> LoopbackRedirectServer::answer(QByteArray page) {
  state_ = State::answering;
  // The browser may have hung up since its request was taken, in which case there is nobody to
  // answer and the task simply ends.
  QPointer<QTcpSocket> socket = taken_;
  if (!socket || socket->state() != QAbstractSocket::ConnectedState) co_return;
  auto sent = std::make_shared<QPromise<void>>();
  sent->start();
  // A hang-up, a socket error, the last byte written and the time limit can each call this, some
  // of them one after another, so only the first call finishes the promise.
  auto finish = [sent] {
    if (!sent->future().isFinished()) sent->finish();
  };
  connect(socket, &QAbstractSocket::disconnected, this, finish);
  connect(socket, &QAbstractSocket::errorOccurred, this, finish);
  // bytesWritten can come several times for one page; the answer counts as sent only when the
  // write buffer is empty.
  connect(socket, &QAbstractSocket::bytesWritten, this, [socket, finish] {
    if (!socket || socket->bytesToWrite() == 0) finish();
  });
  // Aborting frees the socket from a browser that does not read, and the explicit finish wakes the
  // co_await below whether or not the abort raises a signal.
  takenLimit_ = timers_.start(kRedirectConnectionLimit, [socket, finish] {
    if (socket) socket->abort();
    finish();
  });
  // Whatever else the browser sent is read first: unread input would turn
  // the close into a reset that can cost the browser the page.
  socket->readAll();
  // page.size() counts bytes, not characters, which is what Content-Length requires.
  socket->write(QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ") +
                QByteArray::number(page.size()) +
                QByteArrayLiteral("\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n") + page);
  QFuture<void> sending = sent->future();
  co_await sending;
  takenLimit_.reset();
  if (socket) socket->disconnectFromHost();
}

void LoopbackRedirectServer::close() {
  if (state_ == State::closed) return;
  state_ = State::closed;
  server_->close();
  // A copy of the keys, because drop removes entries from the hash during the loop.
  const QList<QTcpSocket*> open = connections_.keys();
  for (QTcpSocket* socket : open) drop(socket);
  takenLimit_.reset();
  if (taken_) {
    // The handlers go first: abort() emits disconnected at once, and the handler set in complete
    // would null taken_ before the deleteLater() call below.
    taken_->disconnect(this);
    taken_->abort();
    taken_->deleteLater();
    taken_ = nullptr;
  }
  // Wakes a coroutine still waiting for a request. After a result has been recorded this changes
  // nothing.
  fail(std::make_exception_ptr(StateError(QStringLiteral("The sign-in redirect server was closed"))));
}

void LoopbackRedirectServer::accept() {
  while (server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    // The port keeps listening until close(), so latecomers still arrive after the result is
    // settled and are turned away here.
    if (outcome_->done) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto connection = std::make_shared<Connection>();
    // Dropped from the loop, not inside the timer's own call.
    connection->limit = timers_.start(kRedirectConnectionLimit, [this, socket, alive = std::weak_ptr(connection)] {
      QMetaObject::invokeMethod(
          this,
          [this, socket, alive] {
            // The entry may be gone by the time this queued call runs, and a new socket may even
            // have the same address. Comparing the Connection as well as the pointer keeps the
            // newer one alive.
            if (const auto still = alive.lock(); still && connections_.value(socket) == still) drop(socket);
          },
          Qt::QueuedConnection);
    });
    connections_.insert(socket, connection);
    connect(socket, &QIODevice::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { drop(socket); });
    // Bytes may have arrived before readyRead was connected, and no further signal would announce
    // them.
    read(socket);
  }
}

void LoopbackRedirectServer::read(QTcpSocket* socket) {
  const auto found = connections_.constFind(socket);
  if (found == connections_.constEnd()) return;
  Connection& connection = **found;
  // One byte past the limit tells an over-long head from a full one.
  connection.head += socket->read(kRedirectRequestHeadLimit + 1 - connection.head.size());
  const qsizetype end = headEnd(connection.head);
  // A head of exactly 16384 bytes is accepted. One that ends at byte 16385 is found too, but fails
  // the second test and is dropped below.
  if (end >= 0 && end <= kRedirectRequestHeadLimit) {
    std::optional<RedirectParams> params = paramsOfHead(connection.head.left(end));
    if (!params) {
      drop(socket);
      return;
    }
    // complete removes this socket's entry and may free the Connection that `connection` refers
    // to, so nothing may touch it afterwards.
    complete(std::move(params), {}, socket);
    return;
  }
  if (connection.head.size() >= kRedirectRequestHeadLimit) drop(socket);
}

void LoopbackRedirectServer::drop(QTcpSocket* socket) {
  // Removing the entry first makes a repeated call harmless, and also one for the taken socket,
  // which has left the map.
  if (connections_.remove(socket) == 0) return;
  // Without this, abort() would emit disconnected and run this method again from inside itself.
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void LoopbackRedirectServer::complete(std::optional<RedirectParams> params, std::exception_ptr error,
                                      QTcpSocket* taken) {
  // The single gate for all outcomes: whatever comes second, be it a timeout, a cancellation or
  // close(), is ignored.
  if (outcome_->done) return;
  outcome_->done = true;
  outcome_->params = std::move(params);
  outcome_->error = std::move(error);
  if (taken) {
    // From here the older disconnected handler, still connected, finds no entry in drop and does
    // nothing. The handler added below takes over deleting the socket.
    connections_.remove(taken);
    disconnect(taken, &QIODevice::readyRead, this, nullptr);
    taken_ = taken;
    connect(taken, &QAbstractSocket::disconnected, this, [this, taken] {
      if (taken_ == taken) taken_ = nullptr;
      taken->deleteLater();
    });
  }
  // Only the first request counts.
  const QList<QTcpSocket*> others = connections_.keys();
  for (QTcpSocket* other : others) drop(other);
  outcome_->settled.finish();
}

QCoro::Task<LoopbackRedirect> awaitLoopbackRedirect(LoopbackRedirectRequest request, UrlLauncher& launcher,
                                                    OneShotTimers& timers) {
  SignInCancellation* cancellation = request.cancellation;
  // Tested before the server exists, so an attempt that was already cancelled binds no port.
  if (cancellation && cancellation->isCancelled()) throw SignInCancelledException(false);
  LoopbackRedirectServer server(timers);
  const quint16 port = server.port();
  QCoro::Task<QString> building = request.buildBrowserUrl(port);
  const QString address = co_await std::move(building);
  // Building the address may have taken a while. cancelled() is emitted only once, so a
  // cancellation during that time would be missed by the connection made below.
  if (cancellation && cancellation->isCancelled()) throw SignInCancelledException(false);
  if (cancellation) {
    QObject::connect(cancellation, &SignInCancellation::cancelled, &server,
                     [&server] { server.fail(std::make_exception_ptr(SignInCancelledException(false))); });
    // The phase has to change first, since setBrowserUrl ignores an address outside browserWait.
    cancellation->enterBrowserWait();
    cancellation->setBrowserUrl(address);
  }
  bool opened = false;
  try {
    // A redirect or cancellation that arrives during the launch is not lost: the server stores it
    // and waitForRequest picks it up.
    QCoro::Task<bool> launching = launcher.openExternal(QUrl(address, QUrl::StrictMode));
    opened = co_await std::move(launching);
  } catch (const UrlLaunchPlatformError&) {
    opened = false;
  }
  if (!opened) throw BrowserSignInError(request.launchFailureMessage);

  // The five minutes (300000 ms) start once the browser has opened. Declared after the server, the
  // timer is destroyed before it, which matters because its callback refers to the server.
  const std::unique_ptr<OneShotTimer> limit = timers.start(
      kLoopbackRedirectLimit, [&server] { server.fail(std::make_exception_ptr(SignInCancelledException(true))); });
  QCoro::Task<RedirectParams> waiting = server.waitForRequest();
  const RedirectParams params = co_await std::move(waiting);
  if (cancellation) cancellation->enterExchanging();
  const bool accepted = request.accept(params, port);
  QCoro::Task<> answering = server.answer(accepted ? redirectSuccessPage() : redirectFailurePage());
  co_await std::move(answering);
  // Done before the refusal is thrown, so the port is already free when the caller sees either
  // result.
  server.close();
  if (!accepted) throw BrowserSignInError(request.failureMessage(params));
  co_return LoopbackRedirect{params, port};
}

}  // namespace qv
