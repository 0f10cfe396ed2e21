/*
 * Keeps one Firestore listen open and turns its responses into batches and a connectivity signal.
 * run() repeats attempts: connectOnce() gets a token, opens the call and waits for its Attempt to
 * finish, while onResponse() feeds the aggregator and hands batches on. How an attempt ended
 * decides between giving up, reconnecting at once and waiting with a growing backoff. The
 * aggregator outlives the attempts, so a reconnect can resume from its token. stop() ends the loop
 * from outside and closes both streams.
 */
#include "sync/firestore_v1/listen_session.h"

#include "core/background_task.h"
#include "core/log.h"

#include <qcoro/qcorofuture.h>
#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QRandomGenerator>
#include <cmath>

namespace qv {
namespace {

constexpr int kInvalidArgument = 3;
constexpr int kUnknown = 2;

QString syncLogStamp() { return relativeStamp(millisecondsSinceProcessStart()); }

// An update time in microseconds as ISO-8601 UTC with six fractional digits.
QString isoMicroseconds(qint64 micros) {
  qint64 seconds = micros / 1'000'000;
  // Division rounds toward zero, so a time before 1970 needs the next lower second to keep the
  // fraction positive: -1 gives second -1 and fraction 999999.
  if (micros % 1'000'000 < 0) --seconds;
  const qint64 fraction = micros - seconds * 1'000'000;
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
         QStringLiteral(".%1Z").arg(fraction, 6, 10, QLatin1Char('0'));
}

}  // namespace

int grpcStatusCodeOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RemoteCallError& e) {
    return e.code();
  } catch (const ListenTargetRemoved& e) {
    return e.code();
  } catch (...) {
    // An error without a status code counts as unavailable, which recoveryFor() answers with a
    // retry.
    return kGrpcUnavailable;
  }
}

ListenTargetRemoved::ListenTargetRemoved(int code, std::optional<QString> message)
    : QvError(
          QStringLiteral("Firestore listen target removed (") +
          (code == kGrpcPermissionDenied ? QStringLiteral("PERMISSION_DENIED") : QStringLiteral("code %1").arg(code)) +
          QStringLiteral("): ") + message.value_or(QString())),
      code_(code),
      serverMessage_(std::move(message)) {}

// One attempt's end, awaited by the loop: finished once, with or without an
// error.
struct FirestoreListenSession::Attempt {
  QPromise<void> done;
  std::exception_ptr error;
  bool finished = false;

  Attempt() { done.start(); }
  void finish(std::exception_ptr failure = nullptr) {
    // The first end wins: closing the call may finish an attempt that has already failed, and must
    // not wipe out its error.
    if (finished) return;
    finished = true;
    // The error is stored before the promise finishes, because connectOnce() reads it once it
    // resumes.
    error = failure;
    done.finish();
  }
};

FirestoreListenSession::FirestoreListenSession(std::shared_ptr<FirestoreGrpcClient> client, QString collectionId,
                                               QString parentPath, std::optional<QueryFilter> where,
                                               OneShotTimers& timers, ListenRandomSource random)
    : client_(std::move(client)),
      collectionId_(std::move(collectionId)),
      parentPath_(std::move(parentPath)),
      where_(std::move(where)),
      timers_(timers),
      random_(random ? std::move(random) : [](quint32 bound) { return QRandomGenerator::global()->bounded(bound); }) {}

FirestoreListenSession::~FirestoreListenSession() { closeCall(); }

void FirestoreListenSession::start() {
  // A session runs once: a second start is ignored, and so is a start after stop().
  if (started_ || stopped_) return;
  started_ = true;
  runDetached(QStringLiteral("The listen session of ") + collectionId_, run(shared_from_this()));
}

void FirestoreListenSession::stop() {
  // Set before closeCall() finishes the attempt, since the loop checks this flag when it resumes
  // and would otherwise reconnect.
  stopped_ = true;
  state_ = ListenSessionState::closed;
  closeCall();
  closeStreams();
  // The wait ends now rather than when it runs out; no attempt follows.
  if (auto waiting = std::exchange(waiting_, {})) waiting->finish();
}

Stream<WatchBatch> FirestoreListenSession::batches() {
  std::weak_ptr<FirestoreListenSession> weak = weak_from_this();
  return Stream<WatchBatch>([weak](Sink<WatchBatch> sink) -> std::function<void()> {
    auto self = weak.lock();
    if (!self || self->batchesListened_) {
      sink.addError(std::make_exception_ptr(StateError(QStringLiteral("the batch stream has one listener only"))));
      sink.close();
      return {};
    }
    // Stays set when the listener cancels, so a second listen fails and later events are dropped
    // instead of piling up in the buffer.
    self->batchesListened_ = true;
    self->batchSink_ = sink;
    // Events from before the listen are replayed in their order. The sink has to be in place by
    // now, or addBatchEvent() would drop them.
    while (!self->batchBuffer_.empty()) {
      BatchEvent event = std::move(self->batchBuffer_.front());
      self->batchBuffer_.pop_front();
      self->addBatchEvent(std::move(event));
    }
    // A session that ended before anyone listened still delivers its buffer, a fatal error
    // included, before the stream closes.
    if (self->batchesClosed_) sink.close();
    return [weak] {
      if (auto s = weak.lock()) s->batchSink_.reset();
    };
  });
}

void FirestoreListenSession::addBatchEvent(BatchEvent event) {
  if (!batchSink_) {
    if (!batchesListened_) batchBuffer_.push_back(std::move(event));
    return;
  }
  if (event.error) {
    batchSink_->addError(event.error);
  } else {
    batchSink_->add(*event.batch);
  }
}

Stream<SnapshotConnectivity> FirestoreListenSession::connectivity() {
  std::weak_ptr<FirestoreListenSession> weak = weak_from_this();
  return Stream<SnapshotConnectivity>([weak](Sink<SnapshotConnectivity> sink) -> std::function<void()> {
    auto self = weak.lock();
    if (!self) {
      sink.close();
      return {};
    }
    // The controller carries changes only, so a late listener is first told the latest known
    // value.
    if (self->lastConnectivity_) sink.add(*self->lastConnectivity_);
    auto sub = std::make_shared<Subscription>(self->connectivityController_.stream().listen(
        [sink](const SnapshotConnectivity& value) { sink.add(value); },
        [sink](std::exception_ptr e) { sink.addError(e); }, [sink] { sink.close(); }));
    return [sub] { sub->cancel(); };
  });
}

void FirestoreListenSession::emitConnectivity(bool live) {
  const SnapshotConnectivity value{!live, false};
  // Equal values are dropped, so several failed attempts in a row report the loss once.
  if (connectivityController_.isClosed() || lastConnectivity_ == value) return;
  lastConnectivity_ = value;
  connectivityController_.add(value);
}

void FirestoreListenSession::closeStreams() {
  if (!batchesClosed_) {
    batchesClosed_ = true;
    if (batchSink_) batchSink_->close();
  }
  connectivityController_.close();
}

void FirestoreListenSession::closeCall() {
  // The subscription goes first, so that cancelling the call does not come back through its
  // callbacks as a failure.
  callSubscription_.cancel();
  // The member is emptied before the cancel, so a nested closeCall() finds nothing left to do.
  if (auto call = std::exchange(call_, {})) call->cancel();
  // An attempt waiting for its call ends with it.
  if (auto attempt = std::exchange(attempt_, {})) attempt->finish();
}

FirestoreListenSession::Recovery FirestoreListenSession::recoveryFor(int code) {
  // These two end the session for good. A removed target without a cause carries kUnknown and
  // therefore falls through to a retry.
  if (code == kInvalidArgument || code == kGrpcPermissionDenied) return Recovery::fatal;
  if (code == kUnauthenticated) return Recovery::reauth;
  return Recovery::retry;
}

std::chrono::milliseconds FirestoreListenSession::withJitter(std::chrono::microseconds backoff) const {
  const qint64 m = std::chrono::duration_cast<std::chrono::milliseconds>(backoff).count();
  // The spread is a fifth to either side: 1000 ms gives j = 200 and, with a random number from 0
  // to 399, a delay of 800 to 1199 ms.
  const auto j = static_cast<qint64>(std::llround(static_cast<double>(m) * 0.2));
  // Below 3 ms the spread rounds to zero, and a bound of zero would leave no number to draw.
  if (j == 0) return std::chrono::duration_cast<std::chrono::milliseconds>(backoff);
  return std::chrono::milliseconds(m - j + random_(static_cast<quint32>(2 * j)));
}

QCoro::Task<> FirestoreListenSession::wait(std::chrono::milliseconds delay) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  // Shared with stop(), which finishes the same promise early to cut the wait short.
  waiting_ = promise;
  QFuture<void> ranOut = promise->future();
  const auto timer = timers_.start(delay, [promise] { promise->finish(); });
  co_await ranOut;
  // stop() may have taken the promise out already, so only this wait's own one is cleared.
  if (waiting_ == promise) waiting_.reset();
}

// The parameter keeps the session alive for as long as the loop runs, so dropping the outside
// references does not end a listen; stop() or a fatal error does.
QCoro::Task<> FirestoreListenSession::run(std::shared_ptr<FirestoreListenSession> self) {
  std::chrono::microseconds backoff = kInitialBackoff;
  bool reauthenticating = false;
  while (!stopped_) {
    std::exception_ptr failure;
    try {
      auto attempt = connectOnce();
      co_await attempt;
    } catch (...) {
      // The error is carried out of the handler because co_await is not allowed inside a catch
      // block, and the recovery below may have to wait.
      failure = std::current_exception();
    }
    bool atOnce = false;
    if (!failure) {
      // An end without an error, such as a re-sync, still waits before the next attempt, but from
      // the initial backoff.
      backoff = kInitialBackoff;
      reauthenticating = false;
    } else {
      if (stopped_) break;
      // An attempt that had gone live before it failed starts a new run of failures, so earlier
      // ones no longer lengthen the wait.
      if (connectedThisAttempt_) {
        backoff = kInitialBackoff;
        reauthenticating = false;
      }
      const Recovery recovery = recoveryFor(grpcStatusCodeOf(failure));
      if (recovery == Recovery::fatal) {
        // The error and the lost connectivity go out before closeStreams(), after which neither
        // would reach a listener.
        addBatchEvent({std::nullopt, failure});
        emitConnectivity(false);
        stopped_ = true;
        state_ = ListenSessionState::closed;
        closeStreams();
        break;
      }
      // One retry without a wait is allowed: a second unauthenticated end in a row takes the
      // branch below, waits with backoff and clears the flag.
      if (recovery == Recovery::reauth && !reauthenticating) {
        // A fresh token, asked for by the next attempt, without a wait.
        reauthenticating = true;
        atOnce = true;
      } else {
        debugLog(QStringLiteral("Firestore listen dropped (") + collectionId_ + QStringLiteral("): ") +
                 describeException(failure));
        reauthenticating = false;
      }
    }
    if (stopped_) break;
    emitConnectivity(false);
    if (!atOnce) {
      state_ = ListenSessionState::waiting;
      auto waiting = wait(withJitter(backoff));
      co_await waiting;
      // Growth follows the wait, so the first one uses the initial value; 1000 ms becomes 1500,
      // then 2250, up to the cap. Jitter is applied to each wait only and does not build up, but
      // can carry a wait past the cap by nearly a fifth.
      const auto grown = std::chrono::microseconds(std::llround(static_cast<double>(backoff.count()) * 1.5));
      backoff = std::min<std::chrono::microseconds>(grown, kMaxBackoff);
    }
  }
  // The loop held the session alive; it may end here.
  self.reset();
}

QCoro::Task<> FirestoreListenSession::connectOnce() {
  connectedThisAttempt_ = false;
  state_ = ListenSessionState::connecting;
  auto asking = client_->idToken();
  const QString token = co_await asking;
  // stop() may have run during the wait for the token; its closing is done by then, so a call
  // opened now would outlast it.
  if (stopped_) co_return;
  // While a re-sync is due the token is withheld, so the server sends the matching documents
  // afresh instead of only the changes since the token.
  const std::optional<QByteArray> resume = aggregator_.resyncNeeded() ? std::nullopt : aggregator_.resumeToken();
  aggregator_.beginConnection(resume.has_value());
  const QByteArray request =
      encodeAddQueryTarget(collectionId_, client_->database(), client_->documentName(parentPath_), resume, where_);
  auto attempt = std::make_shared<Attempt>();
  attempt_ = attempt;
  call_ = client_->listen(request, token);
  state_ = ListenSessionState::streaming;
  // The callbacks hold weak references, since the session owns their subscription and strong ones
  // would keep it and the attempt alive in a circle.
  std::weak_ptr<FirestoreListenSession> weak = weak_from_this();
  std::weak_ptr<Attempt> weakAttempt = attempt;
  callSubscription_ = call_->responses().listen(
      [weak, weakAttempt](const ListenResponse& response) {
        auto self = weak.lock();
        auto current = weakAttempt.lock();
        // A late response of an ended attempt is dropped here, before it can reach the aggregator,
        // which the next attempt also uses.
        if (self && current && !current->finished) self->onResponse(current, response);
      },
      [weakAttempt](std::exception_ptr error) {
        if (auto current = weakAttempt.lock()) current->finish(error);
      },
      [weakAttempt] {
        if (auto current = weakAttempt.lock()) current->finish();
      });
  QFuture<void> ended = attempt->done.future();
  co_await ended;
  const std::exception_ptr error = attempt->error;
  // After stop() the member is already empty; the check keeps this attempt from closing a call
  // that is not its own.
  if (attempt_ == attempt) closeCall();
  if (error) std::rethrow_exception(error);
}

void FirestoreListenSession::onResponse(const std::shared_ptr<Attempt>& attempt, const ListenResponse& response) {
  if (stopped_) {
    attempt->finish();
    return;
  }
  // A removal of the target ends the attempt as a failure before the aggregator sees it, and its
  // cause code then picks the recovery in run().
  if (const auto* change = std::get_if<TargetChange>(&response);
      change && change->type == TargetChangeType::remove && change->appliesTo()) {
    attempt->finish(
        std::make_exception_ptr(ListenTargetRemoved(change->causeCode.value_or(kUnknown), change->causeMessage)));
    return;
  }
  // Taken before the aggregator handles the response, so the documents of the initial load are not
  // logged one by one.
  const bool wasLive = aggregator_.current() && !aggregator_.resyncNeeded();
  const std::optional<WatchBatch> batch = aggregator_.onResponse(response);
  if (wasLive) logLiveFrame(response);
  if (aggregator_.current() && !aggregator_.resyncNeeded()) {
    // Set once the target is current, not when the call opens, so calls that fail before that keep
    // the backoff growing.
    connectedThisAttempt_ = true;
    state_ = ListenSessionState::live;
    emitConnectivity(true);
  }
  // A connectivity listener may have stopped the session just above, which closes the batch
  // stream.
  if (batch && !batchesClosed_) {
    if (!batch->isFullSet) {
      debugLog(QStringLiteral("Firestore listen batch (") + collectionId_ + QStringLiteral("): ") +
               QString::number(batch->docs.size()) + QStringLiteral(" doc(s) handed on at ") + syncLogStamp());
    }
    addBatchEvent({batch, nullptr});
  }
  if (aggregator_.resyncNeeded()) {
    debugLog(QStringLiteral("Firestore listen re-syncing (") + collectionId_ +
             QStringLiteral("): the server count disagreed with this device"));
    // Finishes without an error, so run() reconnects after the initial backoff and connectOnce()
    // leaves out the resume token.
    attempt->finish();
  }
}

void FirestoreListenSession::logLiveFrame(const ListenResponse& response) const {
  QString what;
  QString id;
  if (const auto* change = std::get_if<DocumentChange>(&response)) {
    id = change->document.id();
    what = QStringLiteral("changed");
    if (change->document.updateTime)
      what += QStringLiteral(", server commit ") + isoMicroseconds(*change->document.updateTime);
  } else if (const auto* gone = std::get_if<DocumentGone>(&response)) {
    id = gone->id();
    what = QStringLiteral("gone");
  } else {
    // Other responses concern no single document and are not logged.
    return;
  }
  debugLog(QStringLiteral("Firestore listen frame (") + collectionId_ + QLatin1Char('/') + id + QStringLiteral("): ") +
           what + QStringLiteral(", received at ") + syncLogStamp());
}

Stream<WatchBatch> listenBatches(std::shared_ptr<FirestoreGrpcClient> client, QString collectionId, QString parentPath,
                                 ListenBatchesOptions options) {
  return Stream<WatchBatch>([client, collectionId, parentPath, options](Sink<WatchBatch> sink) {
    auto session =
        std::make_shared<FirestoreListenSession>(client, collectionId, parentPath, options.where,
                                                 options.timers ? *options.timers : systemTimers(), options.random);
    // Called before the session starts, so the caller can listen to its connectivity from the
    // first change on.
    if (options.onStart) options.onStart(session);
    auto forward = std::make_shared<Subscription>(
        session->batches().listen([sink](const WatchBatch& batch) { sink.add(batch); },
                                  [sink](std::exception_ptr e) { sink.addError(e); }, [sink] { sink.close(); }));
    session->start();
    return std::function<void()>([session, forward, onStop = options.onStop] {
      if (onStop) onStop(session);
      // The listener is cancelled before stop() closes the streams, so that close is not passed on
      // to the sink.
      forward->cancel();
      session->stop();
    });
  });
}

}  // namespace qv
