#pragma once

// The one-shot HTTP server on 127.0.0.1 that takes a browser sign-in's
// redirect back to the application, and the wait around it
// (awaitLoopbackRedirect), shared by the Google and Apple browser flows.
//
// Thread: the UI thread.

#include "core/errors.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace qv {

class OneShotTimers;
class OneShotTimer;
class SignInCancellation;
class UrlLauncher;

// A browser sign-in that did not complete, in its own words: the browser
// would not open, the redirect was refused, the token exchange failed.
class BrowserSignInError : public QvError {
 public:
  using QvError::QvError;
};

// How long the browser has to come back with the redirect.
inline constexpr std::chrono::milliseconds kLoopbackRedirectLimit{300'000};
// Our limits on one connection to the server, so that a local process can
// neither hold it open nor fill memory: the request line and headers
// (blank line included) may take at most this many bytes, and must arrive
// within kRedirectConnectionLimit of the accept; the answer must be taken
// within the same time. A connection over either is dropped unanswered and
// the server goes on waiting.
inline constexpr int kRedirectRequestHeadLimit = 16 * 1024;
inline constexpr std::chrono::milliseconds kRedirectConnectionLimit{10'000};

// The query parameters of a redirect: each value percent-decoded once
// ("+" is a space), the first of a repeated name kept.
using RedirectParams = QMap<QString, QString>;

struct LoopbackRedirect {
  RedirectParams params;
  quint16 port = 0;
};

// "http://127.0.0.1:<port>", no path: the redirect address the authorisation
// request and the token exchange both name.
QString loopbackRedirectUri(quint16 port);

// name=value pairs in their order, joined by "&", each side percent-encoded
// (all but the unreserved characters): a query or a form body.
QByteArray encodedPairs(std::initializer_list<std::pair<const char*, QString>> pairs);

// `prefix` + " (" + the redirect's "error", or "bad state" without one, +
// ")": the failure text of a refused redirect.
QString redirectRefusal(const QString& prefix, const RedirectParams& params);

// The two pages the browser is shown, complete HTML documents in UTF-8.
QByteArray redirectSuccessPage();
QByteArray redirectFailurePage();

// The server. It listens on 127.0.0.1 only, on a port the system picks,
// from construction to close(); it takes the first complete request of any
// connection (any path and method) and drops every other connection.
//
//   bound --waitForRequest--> waiting --first request--> answering (answer)
//     |                          |                           |
//     +--------------------------+---------------------------+--> closed
//                     (close(), or destruction, from any state)
//
// A request that came in while bound is the one waitForRequest yields.
class LoopbackRedirectServer final : public QObject {
 public:
  enum class State { bound, waiting, answering, closed };

  // Throws NetworkTransportError when the port cannot be bound. `timers`
  // times the per-connection limit and must outlive the server.
  explicit LoopbackRedirectServer(OneShotTimers& timers);
  ~LoopbackRedirectServer() override;

  State state() const { return state_; }
  quint16 port() const { return port_; }

  // The parameters of the first request, or the failure given to fail()
  // first (or a failure of the server itself).
  QCoro::Task<RedirectParams> waitForRequest();
  // Ends the wait with `error`, unless a request or failure came first.
  void fail(std::exception_ptr error);
  // Sends `page` as the answer to the request taken and waits until it is
  // sent, the browser closed, or the connection limit passed.
  QCoro::Task<> answer(QByteArray page);
  // Closes the port and every connection, at once.
  void close();

 private:
  struct Connection;
  void accept();
  void read(QTcpSocket* socket);
  void drop(QTcpSocket* socket);
  void complete(std::optional<RedirectParams> params, std::exception_ptr error, QTcpSocket* taken = nullptr);

  OneShotTimers& timers_;
  std::unique_ptr<QTcpServer> server_;
  quint16 port_ = 0;
  State state_ = State::bound;
  QHash<QTcpSocket*, std::shared_ptr<Connection>> connections_;
  QTcpSocket* taken_ = nullptr;
  std::unique_ptr<OneShotTimer> takenLimit_;
  struct Outcome;
  std::shared_ptr<Outcome> outcome_;
};

// What a browser flow hands the redirect wait.
struct LoopbackRedirectRequest {
  // Given the redirect, whether it is a success.
  std::function<bool(const RedirectParams&, quint16 port)> accept;
  // Given the port, the address to open in the browser.
  std::function<QCoro::Task<QString>(quint16 port)> buildBrowserUrl;
  // Null: the attempt cannot be cancelled.
  SignInCancellation* cancellation = nullptr;
  QString launchFailureMessage;
  // Given a refused redirect, the failure's text.
  std::function<QString(const RedirectParams&)> failureMessage;
};

// Runs one redirect: binds the server, opens the browser at the address
// built for its port through `launcher` (a refusal or its own failure fails
// with BrowserSignInError(launchFailureMessage)), waits at most
// kLoopbackRedirectLimit for the first request (SignInCancelledException,
// timed out, past it; not timed out when cancelled, before the start too,
// which binds nothing), moves the cancellation to exchanging, answers the
// success or failure page as `accept` says, and fails a refused redirect
// with BrowserSignInError(failureMessage). The server is closed before any
// outcome is passed on. `launcher` and `timers` must outlive the task.
QCoro::Task<LoopbackRedirect> awaitLoopbackRedirect(LoopbackRedirectRequest request, UrlLauncher& launcher,
                                                    OneShotTimers& timers);

}  // namespace qv
