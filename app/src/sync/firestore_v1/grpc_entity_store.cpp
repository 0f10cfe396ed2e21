/*
 * Watches, pushes and confirms the documents of one collection under a band through the Firestore
 * gRPC client. A watch sends each batch, error or end through a queue in its Watch; handOn drains
 * the queue into the sink and pauses while reconcile compares the first full set with the cached
 * ids. Pushes are encoded as commits, and pushFieldsIfUnchanged ties its commit to the update time
 * it has just read. sessions_ holds the running session of each band for watchConnectivity. The
 * session callbacks capture the store, so it has to outlive the streams that use them.
 */
#include "sync/firestore_v1/grpc_entity_store.h"

#include "core/background_task.h"
#include "core/log.h"
#include "sync/remote/pushed_write_match.h"
#include "sync/remote/time_limit.h"

#include <QElapsedTimer>
#include <deque>
#include <vector>

namespace qv {
namespace {

// Rounds of read and commit in pushFieldsIfUnchanged before it gives up.
constexpr int kConditionalAttempts = 3;
// The most reads confirmWrites has in flight at once: 40 ids go out as 16, 16 and 8.
constexpr qsizetype kConfirmChunk = 16;

// What the session passed on: a batch, its fatal error or its end.
struct WatchEvent {
  // With neither a batch nor an error the event stands for the end of the stream.
  std::optional<WatchBatch> batch;
  std::exception_ptr error;
};

// One open watch: events are handed on in order, the first full set of a
// reconciling watch only once the cached ids are known, so an error or the
// end never overtakes a batch still being reconciled.
struct Watch {
  // May be empty, in which case full sets pass through without reconciling.
  GrpcEntityStore::CachedIds cachedIds;
  QString bandId;
  // Set when a reconcile starts, not when it succeeds; a failure clears it again.
  bool reconciled = false;
  // True while a reconcile is pending. Events that arrive meanwhile wait in the queue.
  bool busy = false;
  std::deque<WatchEvent> queue;
  Subscription upstream;
};

// Declared ahead because reconcile and handOn call each other.
void handOn(const std::shared_ptr<Watch>& watch, const Sink<QList<ValueMap>>& sink);

// The parameters are taken by value because the coroutine goes on after handOn has returned, when
// references to its locals would dangle.
QCoro::Task<> reconcile(std::shared_ptr<Watch> watch, Sink<QList<ValueMap>> sink, WatchBatch batch) {
  QList<ValueMap> docs = batch.docs;
  try {
    auto asking = watch->cachedIds(watch->bandId);
    const QStringList cached = co_await asking;
    const QStringList present(batch.presentIds.begin(), batch.presentIds.end());
    docs.append(removedSinceSnapshot(cached, present));
  } catch (...) {
    debugLog(QStringLiteral("Note snapshot reconcile skipped (") + watch->bandId + QStringLiteral("): ") +
             describeException(std::current_exception()));
    // The batch still goes out, just without the removals, and the next full set tries to
    // reconcile again.
    watch->reconciled = false;
  }
  sink.add(docs);
  // Cleared after the batch is delivered, so an event that arrives during sink.add queues behind
  // it. The handOn that follows delivers what has waited.
  watch->busy = false;
  handOn(watch, sink);
}

void handOn(const std::shared_ptr<Watch>& watch, const Sink<QList<ValueMap>>& sink) {
  while (!watch->busy && !watch->queue.empty() && sink.isActive()) {
    WatchEvent event = std::move(watch->queue.front());
    // Taken off the queue before it is delivered, because a listener may cause a nested handOn,
    // which must not meet the same event again.
    watch->queue.pop_front();
    if (event.error) {
      sink.addError(event.error);
      // An error does not end the watch; later events still follow.
      continue;
    }
    if (!event.batch) {
      sink.close();
      return;
    }
    WatchBatch batch = std::move(*event.batch);
    // A partial batch passes straight through, even before the first full set, and leaves
    // `reconciled` untouched.
    if (!watch->cachedIds || watch->reconciled || !batch.isFullSet) {
      sink.add(batch.docs);
      continue;
    }
    // Both flags are set before the coroutine is created. A QCoro task starts at once and may
    // finish within the call, and setting `busy` afterwards would then leave the watch blocked.
    watch->reconciled = true;
    watch->busy = true;
    runDetached(QStringLiteral("A note snapshot reconcile"), reconcile(watch, sink, std::move(batch)));
  }
}

}  // namespace

GrpcEntityStore::GrpcEntityStore(std::shared_ptr<FirestoreGrpcClient> client, QString collection, WatchFilter where,
                                 CachedIds cachedIds)
    : client_(std::move(client)),
      collection_(std::move(collection)),
      where_(std::move(where)),
      cachedIds_(std::move(cachedIds)) {}

QString GrpcEntityStore::parentPath(const QString& bandId) const { return QStringLiteral("bands/") + bandId; }

QString GrpcEntityStore::documentName(const QString& bandId, const QString& docId) const {
  return client_->documentName(parentPath(bandId)) + QLatin1Char('/') + collection_ + QLatin1Char('/') + docId;
}

Stream<QList<ValueMap>> GrpcEntityStore::watchAll(QString bandId) {
  ListenBatchesOptions options;
  // Asked once per call of watchAll, so the filter is fixed from then on.
  if (where_) options.where = where_();
  options.onStart = [this, bandId](const std::shared_ptr<FirestoreListenSession>& session) {
    sessions_.set(bandId, session);
  };
  options.onStop = [this, bandId](const std::shared_ptr<FirestoreListenSession>& session) {
    // Removes the entry only if it is still this session. When a newer watch of the same band has
    // replaced it, the late stop of the older one must not drop the new session.
    if (const auto* held = sessions_.get(bandId); held && *held == session) sessions_.remove(bandId);
  };
  const Stream<WatchBatch> batches = listenBatches(client_, collection_, parentPath(bandId), options);
  const CachedIds cachedIds = cachedIds_;
  return Stream<QList<ValueMap>>([batches, cachedIds, bandId](Sink<QList<ValueMap>> sink) {
    // Made afresh on each run of this function, so queue and flags belong to one listener.
    auto watch = std::make_shared<Watch>();
    watch->cachedIds = cachedIds;
    watch->bandId = bandId;
    watch->upstream = batches.listen(
        [watch, sink](const WatchBatch& batch) {
          // Goes through the queue even when nothing is waiting, which keeps batches, errors and
          // the end in order.
          watch->queue.push_back({batch, nullptr});
          handOn(watch, sink);
        },
        [watch, sink](std::exception_ptr error) {
          watch->queue.push_back({std::nullopt, error});
          handOn(watch, sink);
        },
        [watch, sink] {
          watch->queue.push_back({});
          handOn(watch, sink);
        });
    return std::function<void()>([watch] { watch->upstream.cancel(); });
  });
}

Stream<SnapshotConnectivity> GrpcEntityStore::watchConnectivity(QString bandId) {
  // Looks the session up once. Without a running session for the band the stream closes at once,
  // and it does not pick up a session that starts later.
  if (const auto* session = sessions_.get(bandId)) return (*session)->connectivity();
  return Stream<SnapshotConnectivity>([](Sink<SnapshotConnectivity> sink) {
    sink.close();
    return std::function<void()>{};
  });
}

QCoro::Task<> GrpcEntityStore::pushFields(QString bandId, QString docId, RemoteFieldMap fields) {
  // Carries no precondition, so it overwrites the named fields whatever the server holds.
  auto committing = client_->commit(encodeMergeCommit(client_->database(), documentName(bandId, docId), fields));
  co_await committing;
}

QCoro::Task<> GrpcEntityStore::pushFieldsBatch(QString bandId, OrderedMap<QString, RemoteFieldMap> docs) {
  // No documents means no call to the server.
  if (docs.isEmpty()) co_return;
  OrderedMap<QString, RemoteFieldMap> named;
  for (const auto& [docId, fields] : docs) named.set(documentName(bandId, docId), fields);
  auto committing = client_->commit(encodeMergeCommitBatch(client_->database(), named));
  co_await committing;
}

QCoro::Task<std::optional<ValueMap>> GrpcEntityStore::confirmWrite(QString bandId, QString docId,
                                                                   RemoteFieldTest accepts) {
  auto reading = client_->getDocument(documentName(bandId, docId));
  const std::optional<FirestoreDocument> doc = co_await reading;
  std::optional<ValueMap> confirmed;
  // The test sees the fields as stored, while the result carries the update time as well. A
  // missing document and one that fails the test both give nullopt.
  if (doc && accepts(doc->fields)) confirmed = doc->stampedFields();
  co_return confirmed;
}

QCoro::Task<OrderedMap<QString, ValueMap>> GrpcEntityStore::confirmWrites(QString bandId, QStringList docIds,
                                                                          QString writeId) {
  const RemoteFieldTest matches = matchesPushedWrite(writeId);
  OrderedMap<QString, ValueMap> confirmed;
  for (qsizetype start = 0; start < docIds.size(); start += kConfirmChunk) {
    const QStringList chunk = docIds.mid(start, kConfirmChunk);
    // All reads of a chunk are in flight at once; each is awaited to its
    // end before a failure is passed on.
    std::vector<QCoro::Task<std::optional<ValueMap>>> reads;
    // A QCoro task starts when it is created, so this loop sends the reads and the next one
    // collects them.
    for (const QString& docId : chunk) reads.push_back(confirmWrite(bandId, docId, matches));
    std::exception_ptr failure;
    for (qsizetype i = 0; i < chunk.size(); ++i) {
      try {
        auto& reading = reads[static_cast<size_t>(i)];
        const std::optional<ValueMap> fields = co_await reading;
        // An id whose write is not confirmed is simply missing from the result.
        if (fields) confirmed.set(chunk[i], *fields);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    // The first failure wins: later chunks are not read, and what was confirmed so far is not
    // returned.
    if (failure) std::rethrow_exception(failure);
  }
  co_return confirmed;
}

QCoro::Task<std::optional<ValueMap>> GrpcEntityStore::readServerDoc(QString bandId, QString docId) {
  auto reading = client_->getDocument(documentName(bandId, docId));
  const std::optional<FirestoreDocument> doc = co_await reading;
  std::optional<ValueMap> fields;
  if (doc) fields = doc->stampedFields();
  co_return fields;
}

QCoro::Task<std::optional<ValueMap>> GrpcEntityStore::pushFieldsIfUnchanged(QString bandId, QString docId,
                                                                            RemoteFieldMap fields,
                                                                            RemoteFieldTest stillAcceptable) {
  const QString name = documentName(bandId, docId);
  for (int attempt = 0; attempt < kConditionalAttempts; ++attempt) {
    auto reading = client_->getDocument(name);
    const std::optional<FirestoreDocument> doc = co_await reading;
    // Returns the server's fields when they are no longer acceptable, whereas nullopt further down
    // means the push went through. A missing document is not tested.
    if (doc && !stillAcceptable(doc->fields)) {
      std::optional<ValueMap> server = doc->stampedFields();
      co_return server;
    }
    // When set, runs between the read and the commit, the window in which another writer can get
    // in.
    if (beforeConditionalCommit_) beforeConditionalCommit_();
    const std::optional<qint64> ifUpdateTime = doc ? doc->updateTime : std::nullopt;
    bool lost = false;
    try {
      auto committing = client_->commit(encodeMergeCommit(client_->database(), name, fields, ifUpdateTime));
      co_await committing;
    } catch (const RemoteCallError& e) {
      // These two codes are taken as a lost race, and the next round reads the document anew. Any
      // other error goes to the caller.
      if (e.code() != kGrpcFailedPrecondition && e.code() != kGrpcAborted) throw;
      lost = true;
    }
    if (!lost) co_return std::nullopt;
  }
  throw StateError(QStringLiteral("push of ") + collection_ + QLatin1Char('/') + docId +
                   QStringLiteral(" kept losing to concurrent writes; row kept dirty for retry (issue #7101)"));
}

QCoro::Task<bool> GrpcEntityStore::replaceFields(QString bandId, QString docId, ValueMap fields,
                                                 std::chrono::milliseconds limit) {
  QElapsedTimer stopwatch;
  stopwatch.start();
  const QString name = documentName(bandId, docId);
  // One limit covers both calls: with 10 s in all and 7 s spent on the commit, the read gets 3 s.
  const auto left = [&] { return limit - std::chrono::milliseconds(stopwatch.elapsed()); };
  bool refused = false;
  try {
    auto committing = client_->commit(encodeReplaceCommit(client_->database(), name, remoteFieldsOf(fields)), limit);
    co_await committing;
  } catch (const RemoteCallError& e) {
    if (e.code() != kGrpcPermissionDenied) throw;
    // Only noted here, because C++ does not allow co_await inside a catch handler and the read
    // below needs it.
    refused = true;
  }
  if (!refused) co_return true;
  if (left() <= std::chrono::milliseconds(0))
    throw TimeoutError(QStringLiteral("Erasure marker read deadline exhausted"));
  auto reading = withTimeLimit(client_->getDocument(name), left(), systemTimers());
  const std::optional<FirestoreDocument> doc = co_await reading;
  // False means the write was refused but the server's document is already erased. A missing
  // document or one with live fields ends in EraseRefused.
  if (doc && isErasedRemoteDoc(doc->fields)) co_return false;
  throw EraseRefused(QStringLiteral("the server refused the erasure marker of ") + collection_ + QLatin1Char('/') +
                     docId);
}

}  // namespace qv
