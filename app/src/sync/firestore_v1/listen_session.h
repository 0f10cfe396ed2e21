#pragma once

// One live query on one collection, kept open for as long as somebody
// listens: it adds the query target, hands each consistent batch on,
// reports whether it is live, and reconnects after failures with a growing,
// jittered back-off, resuming from the last resume token.

#include "core/errors.h"
#include "core/stream.h"
#include "keyboard/one_shot_timers.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/watch_aggregator.h"
#include "sync/remote/remote_entity_store.h"

#include <qcoro/qcorotask.h>
#include <QPromise>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The server removed the listen target. Text: "Firestore listen target
// removed (" + "PERMISSION_DENIED" for 7, else "code N" + "): " + message.
class ListenTargetRemoved : public QvError {
 public:
  ListenTargetRemoved(int code, std::optional<QString> message);
  int code() const { return code_; }
  const std::optional<QString>& serverMessage() const { return serverMessage_; }

 private:
  int code_;
  std::optional<QString> serverMessage_;
};

// The gRPC status code of a failure: that of a RemoteCallError or a
// ListenTargetRemoved, UNAVAILABLE (14) for any other (a token failure, a
// damaged answer).
int grpcStatusCodeOf(const std::exception_ptr& error);

// A uniform draw from 0 to bound - 1 (bound at least 1), for the jitter.
using ListenRandomSource = std::function<quint32(quint32 bound)>;

// The states of a session:
//
//   created --start--> connecting --call open--> streaming --current--> live
//                         ^                          |                   |
//                         |           failure, server end or re-sync     |
//                         |                          v                   v
//                         +----- delay ran out --- waiting <-------------+
//                         +----- at once, a first UNAUTHENTICATED ---+
//
//   stop, or a fatal failure (status 3 or 7), from any state --> closed
enum class ListenSessionState { created, connecting, streaming, live, waiting, closed };

class FirestoreListenSession : public std::enable_shared_from_this<FirestoreListenSession> {
 public:
  static constexpr std::chrono::milliseconds kInitialBackoff{1000};
  static constexpr std::chrono::milliseconds kMaxBackoff{60'000};

  // The session of `collectionId` under the document `parentPath` ("bands/"
  // + band id), filtered by `where`. `timers` times the back-off waits.
  FirestoreListenSession(std::shared_ptr<FirestoreGrpcClient> client, QString collectionId, QString parentPath,
                         std::optional<QueryFilter> where, OneShotTimers& timers = systemTimers(),
                         ListenRandomSource random = {});
  ~FirestoreListenSession();
  FirestoreListenSession(const FirestoreListenSession&) = delete;
  FirestoreListenSession& operator=(const FirestoreListenSession&) = delete;

  // Starts the connection loop; later calls do nothing. The loop keeps the
  // session alive until it ends.
  void start();
  // Closes the call and both streams and ends a wait in progress; no new
  // attempt is made. Done when it returns.
  void stop();

  // The batches, single listener; kept until it listens. A fatal failure
  // arrives as the error, after which the stream ends.
  Stream<WatchBatch> batches();
  // Whether the session is live, the last value first to every listener.
  Stream<SnapshotConnectivity> connectivity();

  ListenSessionState state() const { return state_; }
  const QString& collectionId() const { return collectionId_; }

 private:
  enum class Recovery { fatal, reauth, retry };
  struct Attempt;

  QCoro::Task<> run(std::shared_ptr<FirestoreListenSession> self);
  QCoro::Task<> connectOnce();
  QCoro::Task<> wait(std::chrono::milliseconds delay);
  void onResponse(const std::shared_ptr<Attempt>& attempt, const ListenResponse& response);
  void logLiveFrame(const ListenResponse& response) const;
  void closeCall();
  void closeStreams();
  void emitConnectivity(bool live);
  std::chrono::milliseconds withJitter(std::chrono::microseconds backoff) const;
  static Recovery recoveryFor(int code);

  std::shared_ptr<FirestoreGrpcClient> client_;
  QString collectionId_;
  QString parentPath_;
  std::optional<QueryFilter> where_;
  OneShotTimers& timers_;
  ListenRandomSource random_;
  WatchAggregator aggregator_;

  // The batch stream: events wait here until the one listener comes.
  struct BatchEvent {
    std::optional<WatchBatch> batch;
    std::exception_ptr error;
  };
  std::deque<BatchEvent> batchBuffer_;
  std::optional<Sink<WatchBatch>> batchSink_;
  bool batchesListened_ = false;
  bool batchesClosed_ = false;
  void addBatchEvent(BatchEvent event);

  StreamController<SnapshotConnectivity> connectivityController_;
  std::optional<SnapshotConnectivity> lastConnectivity_;

  std::shared_ptr<FirestoreListenCall> call_;
  Subscription callSubscription_;
  std::shared_ptr<Attempt> attempt_;
  std::shared_ptr<QPromise<void>> waiting_;
  ListenSessionState state_ = ListenSessionState::created;
  bool stopped_ = false;
  bool started_ = false;
  bool connectedThisAttempt_ = false;
};

// What listenBatches runs besides the session: hooks on creation and stop,
// and the session's timers and random source.
struct ListenBatchesOptions {
  std::optional<QueryFilter> where;
  std::function<void(const std::shared_ptr<FirestoreListenSession>&)> onStart;
  std::function<void(const std::shared_ptr<FirestoreListenSession>&)> onStop;
  OneShotTimers* timers = nullptr;  // systemTimers() when null
  ListenRandomSource random;
};

// A single-listener stream of the batches of a session made on listen:
// onStart gets the session before the listen call returns; cancelling calls
// onStop, then stops the session.
Stream<WatchBatch> listenBatches(std::shared_ptr<FirestoreGrpcClient> client, QString collectionId, QString parentPath,
                                 ListenBatchesOptions options = {});

}  // namespace qv
