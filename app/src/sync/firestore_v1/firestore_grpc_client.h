#pragma once

// The application's only way into the cloud document database: one gRPC
// channel to Firestore, the signed-in user's ID token and the routing
// headers on every call, and three RPCs (Commit, GetDocument, Listen).
//
// Threads: every operation starts on the UI thread and completes on it.
// gRPC completes calls on its own threads; there each answer is decoded,
// and only the decoded, immutable value is handed to the UI thread's loop.
// Nothing throws on a gRPC thread.

#include "auth/auth_service.h"
#include "core/errors.h"
#include "core/stream.h"
#include "keyboard/one_shot_timers.h"
#include "sync/firestore_v1/firestore_messages.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The gRPC status of a call whose token the server refused.
inline constexpr int kUnauthenticated = 16;

// No ID token could be had: nobody is signed in, or the token did not come
// within the wait. Nothing was sent.
class FirestoreAuthUnavailable : public QvError {
 public:
  FirestoreAuthUnavailable();
};

// The deadline of a unary call made without a budget.
inline constexpr std::chrono::milliseconds kFirestoreCallTimeout{30'000};
// How long a call waits for the auth service's ID token.
inline constexpr std::chrono::milliseconds kFirestoreTokenWait{30'000};

// Metadata and deadline of one call.
struct FirestoreCallOptions {
  QList<QPair<QByteArray, QByteArray>> metadata;
  std::optional<std::chrono::milliseconds> timeout;
};

// Options of the channel beyond TLS or plain text; unset ones keep gRPC's
// defaults.
struct FirestoreChannelOptions {
  // The channel's own reconnect back-off (its initial and greatest wait).
  std::optional<std::chrono::milliseconds> reconnectBackoff;
};

// One open Listen call. Responses arrive on the UI thread, decoded; a failed
// call ends the stream with its RemoteCallError (a decode failure counts as
// UNAVAILABLE), a call the server ended cleanly closes it. The request side
// stays open for the life of the call.
class FirestoreListenCall {
 public:
  virtual ~FirestoreListenCall() = default;
  // Single listener; events arriving before it listens are not kept, so
  // listen right after listen() returned.
  virtual Stream<ListenResponse> responses() = 0;
  // Ends the call; safe to call again and after the call ended.
  virtual void cancel() = 0;
};

class FirestoreGrpcClient {
 public:
  // A client on `host`:`port` for `projectId`, with TLS (gRPC's default peer
  // verification) when `secure`, else plain text, which is refused with
  // ArgumentError for any host but a loopback one. The channel connects on
  // first use. `timers` times the token waits.
  FirestoreGrpcClient(std::shared_ptr<AuthService> auth, QString host, int port, QString projectId, bool secure,
                      FirestoreChannelOptions channelOptions = {}, OneShotTimers& timers = systemTimers());
  ~FirestoreGrpcClient();
  FirestoreGrpcClient(const FirestoreGrpcClient&) = delete;
  FirestoreGrpcClient& operator=(const FirestoreGrpcClient&) = delete;

  // A client on the endpoint of the build environment.
  static std::shared_ptr<FirestoreGrpcClient> production(std::shared_ptr<AuthService> auth);

  // Completes once the server accepted the encoded CommitRequest. Without a
  // budget: a 30 s deadline and one fresh token after UNAUTHENTICATED. With
  // one: EraseRefused when the budget runs out before sending or no token
  // comes within it; then the rest of the budget is the deadline, with no
  // re-authentication (DEADLINE_EXCEEDED when it runs out).
  QCoro::Task<> commit(QByteArray request, std::optional<std::chrono::milliseconds> budget = std::nullopt);
  // The document, or none when it does not exist.
  QCoro::Task<std::optional<FirestoreDocument>> getDocument(QString documentName);
  // Opens a Listen call with `request` as its first message and no deadline;
  // a token that is not printable ASCII fails it with
  // FirestoreAuthUnavailable, unsent.
  std::shared_ptr<FirestoreListenCall> listen(QByteArray request, QString idToken);
  // The auth service's current token: FirestoreAuthUnavailable when it has
  // none, none comes within 30 s or it is not printable ASCII (no header
  // could carry it); other failures propagate.
  QCoro::Task<QString> idToken();
  FirestoreCallOptions callOptions(const QString& idToken,
                                   std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;
  // Takes no new call (each fails with UNAVAILABLE at once); calls in flight
  // run to their end, and the channel goes with the last of them.
  void dispose();

  const std::shared_ptr<AuthService>& auth() const { return auth_; }
  // "projects/<id>/databases/(default)"
  const QString& database() const { return database_; }
  // database() + "/documents"
  QString documentsRoot() const;
  // documentsRoot() + "/" + path
  QString documentName(const QString& path) const;

 private:
  struct Channel;
  QCoro::Task<QString> tokenWithin(std::chrono::milliseconds wait);
  // One call; a GetDocument answer comes back decoded, a Commit's as none.
  QCoro::Task<std::optional<FirestoreDocument>> unary(QByteArray method, QByteArray request, QString token,
                                                      std::optional<std::chrono::milliseconds> timeout);
  // The call, and once more with a fresh token after UNAUTHENTICATED.
  QCoro::Task<std::optional<FirestoreDocument>> unaryWithReauth(QByteArray method, QByteArray request);

  std::shared_ptr<AuthService> auth_;
  QString projectId_;
  QString database_;
  OneShotTimers& timers_;
  std::shared_ptr<Channel> channel_;
};

// The process-wide client for `auth`: the same one while asked with the same
// service object; another service disposes the old client and gets a client
// made by `make`. UI thread.
std::shared_ptr<FirestoreGrpcClient> sharedFirestoreGrpcClient(
    std::shared_ptr<AuthService> auth,
    const std::function<std::shared_ptr<FirestoreGrpcClient>(std::shared_ptr<AuthService>)>& make =
        FirestoreGrpcClient::production);

// "database=" + database percent-encoded as a URI component.
QByteArray firestoreRequestParams(const QString& database);

}  // namespace qv
