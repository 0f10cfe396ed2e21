/*
 * Simulates the remote document, member and erasure stores of a band, with failures a test can
 * inject. Document and member writes change maps at once, then announce the result to the band's
 * open watches through queued calls, so listeners hear of it after the writing call has returned.
 * Document operations that pass enter() can also be held, and they check reachability and injected
 * failures only after the hold. Watches are owned by their store's list; most deliveries keep weak
 * references, so cancelling a watch silences what is still queued for it.
 */
#include "fakes/in_memory_remote_stores.h"

#include "core/clock.h"
#include "core/errors.h"

#include <qcoro/qcorofuture.h>
#include <QMetaObject>
#include <algorithm>

namespace qv::test {
namespace {

const QString kKeptLosing =
    QStringLiteral("push of %1/%2 kept losing to concurrent writes; row kept dirty for retry (issue #7101)");
// Counts all tries, including the first, so a push is given up after three lost races.
constexpr int kConditionalAttempts = 3;

// Joins both ids because the same document id may occur in several bands: band "b1" and document
// "d1" give "b1/d1".
QString docKey(const QString& bandId, const QString& docId) { return bandId + u'/' + docId; }

}  // namespace

// There is one slot, so a second call before the first failure is used replaces it.
void InjectedFailures::failNext(int code, QString message) { next_.emplace(code, std::move(message)); }

void InjectedFailures::throwIfInjected() {
  if (!next_) return;
  // The slot is emptied before the throw, so exactly one call fails.
  const auto [code, message] = *std::exchange(next_, std::nullopt);
  throw RemoteCallError(code, message);
}

// One subscription of watchAll: its own view of the band's documents.
struct InMemoryRemoteStore::Watch {
  QString bandId;
  Sink<QList<ValueMap>> sink;
  // The documents this watch has delivered and not removed.
  QSet<QString> known;
  // While set, announce() skips this watch; the full batch sent on reconnection makes up for what
  // it missed.
  bool fromCache = false;
  // Listeners added by watchConnectivity(); they live as long as this watch and are closed when it
  // is cancelled.
  std::vector<Sink<SnapshotConnectivity>> connectivity;
};

InMemoryRemoteStore::InMemoryRemoteStore(QString collection)
    : collection_(std::move(collection)), context_(std::make_unique<QObject>()) {}

InMemoryRemoteStore::~InMemoryRemoteStore() = default;

void InMemoryRemoteStore::post(std::function<void()> fn) {
  // Queuing keeps sinks from running inside the store call that caused the event, and delivers
  // events in the order posted. Calls still pending when context_ is destroyed are dropped.
  QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

void InMemoryRemoteStore::checkCall() {
  // Reachability is tested first, so a call made while unreachable does not use up an injected
  // failure.
  if (!reachable_) throw RemoteCallError(kGrpcUnavailable, QStringLiteral("The service is currently unavailable."));
  failures_.throwIfInjected();
}

void InMemoryRemoteStore::checkWrite(const QString& bandId, const QString& docId) const {
  if (refused_.contains(docKey(bandId, docId))) {
    throw RemoteCallError(kGrpcPermissionDenied, QStringLiteral("Missing or insufficient permissions."));
  }
}

qint64 InMemoryRemoteStore::nextUpdateTime() {
  const qint64 now = appClock().nowUtc().toMSecsSinceEpoch() * 1000;
  // Keeps times strictly rising even when the clock stands still or goes back. In microseconds, a
  // clock at 5 ms gives 5000 for the first write and 5001 for a second in the same millisecond.
  // The conditional push relies on this to notice a write in between.
  lastUpdateTime_ = std::max(now, lastUpdateTime_ + 1);
  return lastUpdateTime_;
}

ValueMap InMemoryRemoteStore::recordOf(const QString& docId, const Doc& doc, bool withId) const {
  ValueMap record;
  if (withId) record.set(kRecordIdKey, Value(docId));
  for (const auto& [key, value] : doc.fields) record.set(key, value);
  // Set after the fields, so a stored field of the same name cannot hide the real update time.
  record.set(kRecordUpdateTimeKey, Value(doc.updateTime));
  return record;
}

void InMemoryRemoteStore::mergeInto(const QString& bandId, const QString& docId, const RemoteFieldMap& fields,
                                    qint64 time) {
  // Creates the band and document when absent, so a push to a new id is an insert.
  Doc& doc = bands_[bandId][docId];
  for (const auto& [key, value] : fields) {
    // A RemoteFieldValue in place of a plain value takes the field out of the document; fields not
    // named in the push are kept.
    if (std::holds_alternative<RemoteFieldValue>(value)) {
      doc.fields.remove(key);
    } else {
      doc.fields.set(key, std::get<Value>(value));
    }
  }
  doc.updateTime = time;
}

void InMemoryRemoteStore::announce(const QString& bandId, const QStringList& docIds) {
  if (!echoes_) return;
  for (const auto& watch : watches_) {
    if (watch->bandId != bandId || watch->fromCache) continue;
    // The batch is built now, not at delivery, so two quick writes arrive as two batches, each
    // with the state after its own write.
    QList<ValueMap> batch;
    for (const QString& id : docIds) {
      const auto& docs = bands_[bandId];
      if (auto it = docs.find(id); it != docs.end()) {
        batch.push_back(recordOf(id, it->second, true));
        watch->known.insert(id);
      } else if (watch->known.remove(id)) {
        batch.push_back(removalRecord(id));
      }
    }
    if (batch.isEmpty()) continue;
    std::weak_ptr<Watch> weak = watch;
    post([weak, batch] {
      if (auto w = weak.lock()) w->sink.add(batch);
    });
  }
}

void InMemoryRemoteStore::sendFullBatch(const std::shared_ptr<Watch>& watch) {
  QList<ValueMap> batch;
  QSet<QString> present;
  for (const auto& [id, doc] : bands_[watch->bandId]) {
    batch.push_back(recordOf(id, doc, true));
    present.insert(id);
  }
  // Reports documents that vanished since the last delivery. With known {a, b} and stored {b, c},
  // the batch holds b, c and a removal of a.
  for (const QString& id : watch->known) {
    if (!present.contains(id)) batch.push_back(removalRecord(id));
  }
  watch->known = present;
  std::weak_ptr<Watch> weak = watch;
  // Sent even when empty, so a watch on an empty band still gets a first answer.
  post([weak, batch] {
    if (auto w = weak.lock()) w->sink.add(batch);
  });
}

void InMemoryRemoteStore::sendConnectivity(const QString& bandId) {
  for (const auto& watch : watches_) {
    if (watch->bandId != bandId) continue;
    const SnapshotConnectivity state{.isFromCache = watch->fromCache, .hasPendingWrites = false};
    std::weak_ptr<Watch> weak = watch;
    post([weak, state] {
      if (auto w = weak.lock()) {
        for (const auto& sink : w->connectivity) sink.add(state);
      }
    });
  }
}

Stream<QList<ValueMap>> InMemoryRemoteStore::watchAll(QString bandId) {
  return Stream<QList<ValueMap>>([this, bandId](Sink<QList<ValueMap>> sink) -> std::function<void()> {
    auto watch = std::make_shared<Watch>(
        Watch{.bandId = bandId, .sink = sink, .known = {}, .fromCache = !reachable_, .connectivity = {}});
    watches_.push_back(watch);
    ++watchesOpened_[bandId];
    // A watch opened while unreachable gets no batch yet; setReachable(true) sends its first one.
    if (reachable_) sendFullBatch(watch);
    std::weak_ptr<Watch> weak = watch;
    return [this, weak] {
      auto w = weak.lock();
      if (!w) return;
      // The local pointer w keeps the watch alive past the erase, so its connectivity sinks can
      // still be closed below.
      std::erase(watches_, w);
      for (const auto& sink : w->connectivity) sink.close();
    };
  });
}

Stream<SnapshotConnectivity> InMemoryRemoteStore::watchConnectivity(QString bandId) {
  return Stream<SnapshotConnectivity>([this, bandId](Sink<SnapshotConnectivity> sink) -> std::function<void()> {
    // Attaches to the first open watch of the band, so watchAll() must be subscribed beforehand;
    // otherwise the stream closes at once without a state.
    const auto it = std::find_if(watches_.begin(), watches_.end(), [&](const auto& w) { return w->bandId == bandId; });
    if (it == watches_.end()) {
      sink.close();
      return {};
    }
    std::shared_ptr<Watch> watch = *it;
    watch->connectivity.push_back(sink);
    const SnapshotConnectivity state{.isFromCache = watch->fromCache, .hasPendingWrites = false};
    std::weak_ptr<Watch> weak = watch;
    post([weak, sink, state] {
      if (weak.lock()) sink.add(state);
    });
    return {};
  });
}

void InMemoryRemoteStore::holdNext(RemoteOperation operation) { holdNext_ = operation; }

void InMemoryRemoteStore::release() {
  // The list is emptied before any promise finishes, so a call held afterwards is not released by
  // this loop.
  for (const auto& promise : std::exchange(held_, {})) promise->finish();
}

QCoro::Task<> InMemoryRemoteStore::enter(RemoteOperation operation) {
  ++calls_[static_cast<int>(operation)];
  // The call is already counted here, so a test can see it arrive while held. A hold for another
  // operation stays armed.
  if (holdNext_ != operation) co_return;
  holdNext_.reset();
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  held_.push_back(promise);
  co_await promise->future();
}

QCoro::Task<> InMemoryRemoteStore::pushFields(QString bandId, QString docId, RemoteFieldMap fields) {
  co_await enter(RemoteOperation::Push);
  // Checked after the hold, so a test can make the store unreachable or inject a failure while the
  // push waits.
  checkCall();
  checkWrite(bandId, docId);
  mergeInto(bandId, docId, fields, nextUpdateTime());
  announce(bandId, {docId});
  co_return;
}

QCoro::Task<> InMemoryRemoteStore::pushFieldsBatch(QString bandId, OrderedMap<QString, RemoteFieldMap> docs) {
  co_await enter(RemoteOperation::Batch);
  checkCall();
  // Every document is checked before the first is merged, so one refused id leaves the whole batch
  // unwritten.
  for (const auto& [docId, fields] : docs) checkWrite(bandId, docId);
  // All documents of the batch share one update time and go out in one announcement.
  const qint64 time = nextUpdateTime();
  QStringList ids;
  for (const auto& [docId, fields] : docs) {
    mergeInto(bandId, docId, fields, time);
    ids.push_back(docId);
  }
  announce(bandId, ids);
  co_return;
}

QCoro::Task<std::optional<ValueMap>> InMemoryRemoteStore::confirmWrite(QString bandId, QString docId,
                                                                       RemoteFieldTest accepts) {
  co_await enter(RemoteOperation::ReadBack);
  checkCall();
  const std::optional<ValueMap> record = document(bandId, docId);
  // The test sees the bare stored fields, without the update time that the returned record
  // carries.
  if (!record || !accepts(bands_[bandId][docId].fields)) co_return std::nullopt;
  co_return record;
}

QCoro::Task<OrderedMap<QString, ValueMap>> InMemoryRemoteStore::confirmWrites(QString bandId, QStringList docIds,
                                                                              QString writeId) {
  co_await enter(RemoteOperation::GroupReadBack);
  checkCall();
  OrderedMap<QString, ValueMap> confirmed;
  for (const QString& id : docIds) {
    const std::optional<ValueMap> record = document(bandId, id);
    const Value* stored = record ? record->get(kWriteIdField) : nullptr;
    // Documents that are absent or carry another write id are left out, so the caller learns which
    // ones did not land from the missing keys.
    if (stored && *stored == Value(writeId)) confirmed.set(id, *record);
  }
  co_return confirmed;
}

QCoro::Task<std::optional<ValueMap>> InMemoryRemoteStore::readServerDoc(QString bandId, QString docId) {
  co_await enter(RemoteOperation::ServerRead);
  checkCall();
  co_return document(bandId, docId);
}

QCoro::Task<std::optional<ValueMap>> InMemoryRemoteStore::pushFieldsIfUnchanged(QString bandId, QString docId,
                                                                                RemoteFieldMap fields,
                                                                                RemoteFieldTest stillAcceptable) {
  // Entered once outside the loop, so retries do not add to the call count.
  co_await enter(RemoteOperation::ConditionalPush);
  for (int attempt = 0; attempt < kConditionalAttempts; ++attempt) {
    checkCall();
    const std::optional<ValueMap> read = document(bandId, docId);
    // Returns the conflicting record when the test rejects it; none means the push was written. An
    // absent document skips the test.
    if (read && !stillAcceptable(bands_[bandId][docId].fields)) co_return read;
    // The hook runs between read and commit, where a test can slip in a rival write. Reachability
    // and failures are checked again afterwards because the hook may change them too.
    if (beforeConditionalCommit_) beforeConditionalCommit_();
    checkCall();
    checkWrite(bandId, docId);
    const std::optional<ValueMap> now = document(bandId, docId);
    // An existing document must still exist with the same update time, and an absent one must
    // still be absent. Read at 5000 and rewritten at 5001, it counts as changed, and the next
    // attempt reads again.
    const bool unchanged = read ? now && *now->get(kRecordUpdateTimeKey) == *read->get(kRecordUpdateTimeKey) : !now;
    if (!unchanged) continue;
    mergeInto(bandId, docId, fields, nextUpdateTime());
    announce(bandId, {docId});
    co_return std::nullopt;
  }
  throw StateError(kKeptLosing.arg(collection_, docId));
}

QCoro::Task<bool> InMemoryRemoteStore::replaceFields(QString bandId, QString docId, ValueMap fields,
                                                     std::chrono::milliseconds) {
  checkCall();
  if (refused_.contains(docKey(bandId, docId))) {
    const std::optional<ValueMap> record = document(bandId, docId);
    // A refused document that already holds the erasure marker answers false; any other refused
    // one, absent included, throws.
    if (record && isErasedRemoteDoc(*record)) co_return false;
    throw EraseRefused(QStringLiteral("The server refused the erasure marker of %1/%2").arg(collection_, docId));
  }
  Doc& doc = bands_[bandId][docId];
  // Replaces all fields instead of merging, so nothing of the earlier content remains.
  doc.fields = std::move(fields);
  doc.updateTime = nextUpdateTime();
  announce(bandId, {docId});
  co_return true;
}

void InMemoryRemoteStore::writeAsAnotherDevice(const QString& bandId, const QString& docId, const ValueMap& fields) {
  // Skips the reachability, failure and refusal checks, since the write comes from elsewhere.
  // Watches on cache learn of it at reconnection.
  mergeInto(bandId, docId, remoteFieldsOf(fields), nextUpdateTime());
  announce(bandId, {docId});
}

void InMemoryRemoteStore::deleteAsAnotherDevice(const QString& bandId, const QString& docId) {
  bands_[bandId].erase(docId);
  announce(bandId, {docId});
}

void InMemoryRemoteStore::refuseWritesTo(const QString& bandId, const QString& docId) {
  refused_.insert(docKey(bandId, docId));
}

void InMemoryRemoteStore::failNext(int code, QString message) { failures_.failNext(code, std::move(message)); }

void InMemoryRemoteStore::setReachable(bool reachable) {
  // Setting the same state again sends nothing, so watches get no repeated batches.
  if (reachable_ == reachable) return;
  reachable_ = reachable;
  QSet<QString> bands;
  for (const auto& watch : watches_) {
    watch->fromCache = !reachable;
    // Posted before the connectivity state below, so listeners have the current documents by the
    // time they hear the cache flag is off.
    if (reachable) sendFullBatch(watch);
    // Collected as a set because sendConnectivity() reaches every watch of a band; calling it per
    // watch would repeat the state.
    bands.insert(watch->bandId);
  }
  for (const QString& band : bands) sendConnectivity(band);
}

void InMemoryRemoteStore::deliverBatch(const QString& bandId, const QList<ValueMap>& records) {
  for (const auto& watch : watches_) {
    if (watch->bandId != bandId) continue;
    std::weak_ptr<Watch> weak = watch;
    // Passes the records on as given, without touching stored documents or `known`, and also to
    // watches on cache.
    post([weak, records] {
      if (auto w = weak.lock()) w->sink.add(records);
    });
  }
}

void InMemoryRemoteStore::failWatches(const QString& bandId, int code, QString message) {
  const std::exception_ptr error = std::make_exception_ptr(RemoteCallError(code, std::move(message)));
  for (const auto& watch : watches_) {
    if (watch->bandId != bandId) continue;
    std::weak_ptr<Watch> weak = watch;
    // The watch stays registered after the error, so later batches can still reach it.
    post([weak, error] {
      if (auto w = weak.lock()) w->sink.addError(error);
    });
  }
}

void InMemoryRemoteStore::deliverConnectivity(const QString& bandId, SnapshotConnectivity state) {
  for (const auto& watch : watches_) {
    if (watch->bandId != bandId) continue;
    std::weak_ptr<Watch> weak = watch;
    // Leaves the watch's own fromCache as it is; the state is only shown to the listeners.
    post([weak, state] {
      if (auto w = weak.lock()) {
        for (const auto& sink : w->connectivity) sink.add(state);
      }
    });
  }
}

// Counts subscriptions ever made; cancelling lowers openWatches() but not this.
int InMemoryRemoteStore::watchesOpened(const QString& bandId) const { return watchesOpened_.value(bandId); }

int InMemoryRemoteStore::openWatches(const QString& bandId) const {
  return static_cast<int>(
      std::count_if(watches_.begin(), watches_.end(), [&](const auto& w) { return w->bandId == bandId; }));
}

void InMemoryRemoteStore::beforeConditionalCommit(std::function<void()> hook) {
  beforeConditionalCommit_ = std::move(hook);
}

std::optional<ValueMap> InMemoryRemoteStore::document(const QString& bandId, const QString& docId) const {
  const auto band = bands_.find(bandId);
  if (band == bands_.end()) return std::nullopt;
  const auto doc = band->second.find(docId);
  if (doc == band->second.end()) return std::nullopt;
  return recordOf(docId, doc->second, false);
}

// ---- members ----------------------------------------------------------------

struct InMemoryMemberStore::Watch {
  QString bandId;
  Sink<QList<BandMemberInfo>> sink;
};

InMemoryMemberStore::InMemoryMemberStore() : context_(std::make_unique<QObject>()) {}
InMemoryMemberStore::~InMemoryMemberStore() = default;

QList<BandMemberInfo> InMemoryMemberStore::rosterOf(const QString& bandId) const {
  QList<BandMemberInfo> roster;
  if (const auto band = bands_.find(bandId); band != bands_.end()) {
    for (const auto& [uid, member] : band->second) {
      roster.push_back(memberInfoFromDoc(uid, member.fields, member.joinedAt, member.lastSyncedAt));
    }
  }
  // The map yields members by uid, so the roster is put in joining order here, the same for every
  // delivery.
  sortMembersByJoinedAt(roster);
  return roster;
}

InMemoryMemberStore::Member& InMemoryMemberStore::existing(const QString& bandId, const QString& uid) {
  auto& members = bands_[bandId];
  const auto it = members.find(uid);
  if (it == members.end()) {
    // Updates need an existing member, unlike document pushes, which create what is absent. The
    // throw comes before any change or announcement.
    throw RemoteCallError(kGrpcNotFound, QStringLiteral("No document to update: bands/%1/members/%2").arg(bandId, uid));
  }
  return it->second;
}

void InMemoryMemberStore::announce(const QString& bandId) {
  const QList<BandMemberInfo> roster = rosterOf(bandId);
  for (const auto& watch : watches_) {
    if (watch->bandId != bandId) continue;
    sendRoster(watch, roster);
  }
}

void InMemoryMemberStore::sendRoster(const std::shared_ptr<Watch>& watch, const QList<BandMemberInfo>& roster) {
  std::weak_ptr<Watch> weak = watch;
  QMetaObject::invokeMethod(
      context_.get(),
      [weak, roster] {
        if (auto w = weak.lock()) w->sink.add(roster);
      },
      Qt::QueuedConnection);
}

Stream<QList<BandMemberInfo>> InMemoryMemberStore::watchMembers(QString bandId) {
  return Stream<QList<BandMemberInfo>>([this, bandId](Sink<QList<BandMemberInfo>> sink) -> std::function<void()> {
    auto watch = std::make_shared<Watch>(Watch{.bandId = bandId, .sink = sink});
    watches_.push_back(watch);
    ++watchesOpened_[bandId];
    // The current roster is sent first, even when empty, so a subscriber need not wait for a
    // change.
    sendRoster(watch, rosterOf(bandId));
    std::weak_ptr<Watch> weak = watch;
    return [this, weak] {
      if (auto w = weak.lock()) std::erase(watches_, w);
    };
  });
}

QCoro::Task<> InMemoryMemberStore::removeMember(QString bandId, QString uid) {
  failures_.throwIfInjected();
  // Removing an unknown uid is no error and still announces the roster.
  bands_[bandId].erase(uid);
  announce(bandId);
  co_return;
}

QCoro::Task<> InMemoryMemberStore::updateRole(QString bandId, QString role, QString uid) {
  failures_.throwIfInjected();
  existing(bandId, uid).fields.set(QStringLiteral("role"), Value(role));
  announce(bandId);
  co_return;
}

QCoro::Task<> InMemoryMemberStore::updateDisplayName(QString bandId, QString displayName, QString uid) {
  failures_.throwIfInjected();
  existing(bandId, uid).fields.set(QStringLiteral("displayName"), Value(displayName));
  announce(bandId);
  co_return;
}

QCoro::Task<> InMemoryMemberStore::markSynced(QString bandId, QString uid) {
  failures_.throwIfInjected();
  Member& member = existing(bandId, uid);
  member.lastSyncedAt = appClock().nowUtc();
  // Counted apart from the time, so a test can tell two stamps apart even when the clock did not
  // move.
  ++member.stamps;
  announce(bandId);
  co_return;
}

void InMemoryMemberStore::addMember(const QString& bandId, const QString& uid, const ValueMap& fields,
                                    std::optional<QDateTime> joinedAt) {
  // Replaces any member already under this uid, including its last sync time.
  bands_[bandId][uid] = Member{.fields = fields, .joinedAt = std::move(joinedAt), .lastSyncedAt = std::nullopt};
  announce(bandId);
}

void InMemoryMemberStore::failNext(int code, QString message) { failures_.failNext(code, std::move(message)); }

void InMemoryMemberStore::failWatches(const QString& bandId, int code, QString message) {
  std::vector<std::shared_ptr<Watch>> failing;
  // Failed watches leave the list at once, so openWatches() drops before the error arrives and
  // later rosters skip them.
  std::erase_if(watches_, [&](const std::shared_ptr<Watch>& watch) {
    if (watch->bandId != bandId) return false;
    failing.push_back(watch);
    return true;
  });
  for (const std::shared_ptr<Watch>& watch : failing) {
    QMetaObject::invokeMethod(
        context_.get(),
        [watch, code, message] { watch->sink.addError(std::make_exception_ptr(RemoteCallError(code, message))); },
        Qt::QueuedConnection);
  }
}

int InMemoryMemberStore::openWatches(const QString& bandId) const {
  return static_cast<int>(
      std::count_if(watches_.begin(), watches_.end(), [&](const auto& watch) { return watch->bandId == bandId; }));
}

int InMemoryMemberStore::stampsOf(const QString& bandId, const QString& uid) const {
  const auto band = bands_.find(bandId);
  if (band == bands_.end()) return 0;
  const auto member = band->second.find(uid);
  return member == band->second.end() ? 0 : member->second.stamps;
}

// ---- erasure probes -----------------------------------------------------------

QCoro::Task<bool> InMemoryErasureStore::hasErasureReceipt(QString bandId, QString uid) {
  failures_.throwIfInjected();
  // The key is uid before band, for example "u1/b1"; addErasureReceipt() must build it in the same
  // order.
  co_return receipts_.contains(uid + u'/' + bandId);
}

QCoro::Task<bool> InMemoryErasureStore::isBandErased(QString bandId) {
  failures_.throwIfInjected();
  co_return erased_.contains(bandId);
}

QCoro::Task<bool> InMemoryErasureStore::isBandDeleted(QString bandId) {
  failures_.throwIfInjected();
  // Erased and deleted bands are separate sets, so marking a band as one does not make the other
  // probe answer true.
  co_return deleted_.contains(bandId);
}

void InMemoryErasureStore::addErasureReceipt(const QString& bandId, const QString& uid) {
  receipts_.insert(uid + u'/' + bandId);
}
void InMemoryErasureStore::markBandErased(const QString& bandId) { erased_.insert(bandId); }
void InMemoryErasureStore::markBandDeleted(const QString& bandId) { deleted_.insert(bandId); }
// The probes share one slot, so whichever is called next takes the failure.
void InMemoryErasureStore::failNext(int code, QString message) { failures_.failNext(code, std::move(message)); }

}  // namespace qv::test
