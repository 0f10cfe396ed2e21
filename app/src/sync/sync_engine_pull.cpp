// The pull half of the sync engine: a remote batch's arrival, its removals
// and erasures, the plan of each document against the stored row, the one
// batch write with its compare-and-write guard, the per-document retries,
// the quarantine of documents that keep failing, and the conflict hook.

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/serial_chain.h"
#include "core/trash_horizon.h"
#include "core/worker_run.h"
#include "records/field_utils.h"
#include "records/song_fields.h"
#include "repositories/purge_receipts.h"
#include "settings/trash_retention.h"
#include "sync/sync_engine.h"
#include "sync/sync_log_clock.h"
#include "sync/sync_status_controller.h"

#include <qcoro/qcorotimer.h>
#include <QElapsedTimer>
#include <QHash>

namespace qv {
namespace {

inline const QString kChartBodyField = QStringLiteral("chordproBody");
inline const QString kDeletedField = QStringLiteral("deleted");
inline const QString kChartParentField = QStringLiteral("chartParentHash");
// Rows read per statesOf call of a batch: a slice decodes in a few
// milliseconds on the UI thread.
constexpr qsizetype kRowReadSlice = 150;

// A missing key or a value of another type is false, so toBool is not reached for a non-bool.
bool isExactlyTrue(const ValueMap& record, const QString& key) {
  const Value* value = record.get(key);
  return value && value->isBool() && value->toBool();
}

// The pointer refers into the record and is valid only while that record lives unchanged; null
// means there is no text id.
const QString* textIdOf(const ValueMap& record) {
  const Value* id = record.get(kRecordIdKey);
  return id && id->isString() ? &id->toString() : nullptr;
}

// The write ids of the first three records, for the arrival line.
QString arrivalWriteIds(const QList<ValueMap>& batch) {
  QStringList ids;
  for (qsizetype i = 0; i < batch.size() && i < 3; ++i) {
    const Value* writeId = batch[i].get(kWriteIdField);
    if (writeId && writeId->isString() && !writeId->toString().isEmpty()) {
      ids << writeId->toString().left(8);
    } else {
      // The dash keeps the positions aligned: if the second of three records has no write id, the
      // line reads like 1a2b3c4d/-/5e6f7a8b.
      ids << QStringLiteral("-");
    }
  }
  return ids.join(QLatin1Char('/'));
}

// Lets go of a batch's records on a worker when the apply ends.
struct BatchRelease {
  // Holds references into applyBatch's frame, so it must be declared after both lists to be
  // destroyed before them. The exchange leaves them empty, and the destructor runs on an early
  // return or an exception too.
  QList<ValueMap>& records;
  QList<std::pair<QString, ValueMap>>& kept;
  ~BatchRelease() {
    releaseOnWorker(std::exchange(records, {}));
    releaseOnWorker(std::exchange(kept, {}));
  }
};

// Makes a missing field comparable, as a default Value.
Value fieldOf(const ValueMap& fields, const QString& field) {
  const Value* value = fields.get(field);
  return value ? *value : Value();
}

}  // namespace

// Collects the documents of one batch that failed, so that the others can still be applied. A
// later failure of the same id replaces its entry, but first keeps the earliest error, which
// applyBatch throws if nothing succeeded.
struct SyncEngine::BatchQuarantine {
  QString bandId;
  OrderedMap<QString, std::exception_ptr> entries;
  std::exception_ptr first;

  void add(const QString& id, std::exception_ptr error) {
    debugLog(QStringLiteral("Sync could not apply %1/%2: %3").arg(bandId, id, describeException(error)));
    entries.set(id, error);
    if (!first) first = error;
  }
};

// Queues the batch for onRemoteBatch and updates the known ids and the inbound count right away,
// without waiting for the apply. That lets the pull gate react to a burst while earlier batches
// are still queued.
void SyncEngine::enqueueRemoteBatch(const QList<ValueMap>& batch) {
  const bool first = awaitingSnapshot_;
  // Cleared before gatePull runs below, because pausePull refuses while a snapshot is awaited.
  awaitingSnapshot_ = false;
  const Generation current = generation();
  std::optional<std::chrono::milliseconds> arrival;
  // The first batch and empty ones get no arrival time, and so no arrival or latency line.
  if (!first && !batch.isEmpty()) {
    arrival = syncLogNow();
    qsizetype ownPending = 0;
    for (const ValueMap& record : batch) {
      if (isExactlyTrue(record, kRecordPendingWriteKey)) ++ownPending;
    }
    debugLog(QStringLiteral("sync: remote batch arrived (%1/%2): %3 doc(s), %4 own pending, at %5, write %6")
                 .arg(config_.bandId, storeName())
                 .arg(batch.size())
                 .arg(ownPending)
                 .arg(syncLogStamp(*arrival), arrivalWriteIds(batch)));
  }
  // Called once: the batch moves on, so that the apply holds its last copy.
  auto step = [this, batch = QList<ValueMap>(batch), current, arrival]() mutable -> QCoro::Task<> {
    // The chain outlives the engine: a step of a gone engine does nothing.
    if (!current.holds()) return completedTask();
    return onRemoteBatch(std::exchange(batch, {}), current, arrival);
  };
  runDetached(this, QStringLiteral("Remote batch of ") + config_.bandId, inboundChain_->run<void>(std::move(step)));
  // The first batch after a listen replaces the set of known ids; later ones add to it or remove
  // from it. The size of this set scales the inbound pause threshold.
  if (first) knownRemoteIds_.clear();
  for (const ValueMap& record : batch) {
    const QString* id = textIdOf(record);
    if (!id) continue;
    if (isExactlyTrue(record, kRecordRemovedKey)) {
      knownRemoteIds_.remove(*id);
    } else {
      knownRemoteIds_.insert(*id);
    }
  }
  // The first batch is not counted as inbound changes, so its size alone does not trip the inbound
  // pause.
  if (first) {
    gatePull(pendingCount_);
  } else {
    countInbound(batch.size());
  }
}

// Filters out our own unconfirmed writes, asks the band-fate hook before any removal, and hands
// the rest to applyBatch. What applyBatch throws ends here as a reported error and a scheduled
// recovery, provided the generation still holds.
QCoro::Task<> SyncEngine::onRemoteBatch(QList<ValueMap> batch, Generation current,
                                        std::optional<std::chrono::milliseconds> arrival) {
  if (!current.holds()) co_return;
  if (batch.isEmpty()) {
    // An empty batch counts as a successful pull: the recovery counter, the quarantine and the
    // last error are all cleared.
    pullRecoveryAttempts_ = 0;
    quarantined_ = {};
    lastRemoteError_ = nullptr;
    reportSettled(false);
    co_return;
  }
  // A large batch is read on a turn of its own, not on the one that
  // delivered it.
  if (batch.size() > kRowReadSlice) {
    auto turning = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await turning;
    if (!current.holds()) co_return;
  }
  // Read through const access only: a detached copy of a full set would
  // hold the UI thread.
  bool removals = false;
  qsizetype echoes = 0;
  for (const ValueMap& record : std::as_const(batch)) {
    if (isExactlyTrue(record, kRecordPendingWriteKey)) {
      ++echoes;
    } else {
      removals = removals || isExactlyTrue(record, kRecordRemovedKey);
    }
  }
  // A batch of nothing but our own pending writes brings no server state, so it leaves the status
  // and the recovery counter alone.
  if (echoes == batch.size()) co_return;
  QList<ValueMap> records;
  // Without echoes the list is moved whole, which spares a copy of a large set.
  if (echoes == 0) {
    records = std::move(batch);
  } else {
    for (const ValueMap& record : std::as_const(batch)) {
      if (!isExactlyTrue(record, kRecordPendingWriteKey)) records.push_back(record);
    }
  }
  // Removals can mean that the band itself is gone. If the hook says so, the batch is dropped
  // before a local row is purged. A hook that throws counts as not gone, and the apply goes on.
  if (removals && config_.onBandFate) {
    const QString bandId = config_.bandId;
    bool gone = false;
    try {
      gone = co_await config_.onBandFate();
    } catch (...) {
      debugLog(QStringLiteral("Band-fate check failed before purge (%1): %2")
                   .arg(bandId, describeException(std::current_exception())));
    }
    if (gone || !current.holds()) co_return;
  }
  // The exception is kept and handled after the catch block, once the generation has been checked
  // again.
  std::exception_ptr failure;
  try {
    co_await applyBatch(std::move(records), current, arrival);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !current.holds()) co_return;
  lastRemoteError_ = failure;
  reportError(failure);
  schedulePullRecovery();
}

// Handles removals and erasures first, then reads the rows, plans the rest and writes it in one
// transaction. Rows that changed meanwhile go through applyRemoteDoc, and conflicts are reported
// for writes that landed. Single failures are quarantined; an exception leaves when a store call
// outside the per-document handling throws or when nothing in the batch succeeded.
QCoro::Task<> SyncEngine::applyBatch(QList<ValueMap> records, Generation current,
                                     std::optional<std::chrono::milliseconds> arrival) {
  stores_.status->reportSyncing(this);
  const SyncRowStore& store = *stores_.store;
  const QString bandId = config_.bandId;

  // First pass: removals and erasures now, the rest kept for planning.
  qsizetype handledRemovals = 0;
  QList<std::pair<QString, ValueMap>> kept;
  // However the apply ends, a full set is freed on a worker: freeing it
  // here would hold the UI thread for a frame.
  const BatchRelease release{.records = records, .kept = kept};
  QElapsedTimer slice;
  slice.start();
  for (const ValueMap& record : std::as_const(records)) {
    if (slice.elapsed() >= kPlanSliceBudget.count()) {
      auto turning = QCoro::sleepFor(std::chrono::milliseconds(0));
      co_await turning;
      if (!current.holds()) co_return;
      slice.restart();
    }
    const QString* textId = textIdOf(record);
    // A record without a text id cannot be matched to a row and is passed over.
    if (!textId) continue;
    const QString id = *textId;
    if (isExactlyTrue(record, kRecordRemovedKey)) {
      const std::optional<SyncRow> row = co_await store.stateOf(id);
      if (!current.holds()) co_return;
      if (row && !row->base) continue;  // made here, never on the server
      if (row && row->pendingSync) {
        QSet<QString> lost;
        const WorkChanged& changed = config_.merge.workChanged;
        // The row has unsent edits that the removal will discard. A field counts as lost if the
        // local value differs from the base and the comparison, configured or default, calls that
        // a real change: a title of B over a base of A is a candidate, while an equal one is
        // skipped at once.
        for (const QString& field : config_.merge.attributionFields) {
          const Value mine = fieldOf(row->fields, field);
          const Value based = fieldOf(*row->base, field);
          if (mine == based) continue;
          if (changed ? changed(field, mine, based) : deepWorkChanged(field, mine, based)) lost.insert(field);
        }
        // Reported before the purge, while the local content still exists in the store.
        co_await reportConflict(id, row->fields, lost);
        if (!current.holds()) co_return;
      }
      co_await store.purge(id);
      if (!current.holds()) co_return;
      quarantined_.remove(id);
      // Enters the failure total at the end: one handled removal is enough for the batch not to
      // count as a complete failure.
      ++handledRemovals;
    } else if (config_.purgeErased && isExactlyTrue(record, kErasedField)) {
      const std::optional<SyncRow> row = co_await store.stateOf(id);
      if (!current.holds()) co_return;
      // Nothing is stored under this id, so there is nothing to purge. Unlike a removal, an
      // erasure discards unsent local edits without a conflict report.
      if (!row) continue;
      co_await store.purge(id);
      if (!current.holds()) co_return;
      quarantined_.remove(id);
      ++handledRemovals;
    } else {
      // The id travels beside the fields, so the planned content and the base do not contain it.
      ValueMap fields = record;
      fields.remove(kRecordIdKey);
      kept.push_back({id, std::move(fields)});
    }
  }

  // One horizon serves the whole batch. purgedIds starts empty and is read by the first tombstone
  // that needs it.
  TombstoneContext context{.horizon = cloudTrashHorizon(), .purgedIds = std::nullopt};
  BatchQuarantine quarantine{.bandId = bandId, .entries = {}, .first = nullptr};

  // The kept rows are read with a few statesOf calls instead of one read per
  // record; the compare-and-write below keeps the outcome that of a read per
  // record. Slices keep each decode on the UI thread short.
  QHash<QString, SyncRow> rows;
  rows.reserve(kept.size());
  // With 400 kept records and slices of 150 this makes three reads, of 150, 150 and 100 ids. Ids
  // without a stored row are simply missing from rows.
  for (qsizetype from = 0; from < kept.size(); from += kRowReadSlice) {
    QStringList ids;
    for (qsizetype i = from; i < std::min(from + kRowReadSlice, kept.size()); ++i) ids << kept[i].first;
    const QList<SyncRow> read = co_await store.statesOf(ids);
    if (!current.holds()) co_return;
    for (const SyncRow& row : read) rows.insert(row.id, row);
  }

  // Second pass: plans, in record order, yielding to the event loop between
  // slices so that a full set does not stall the UI.
  QList<MergedWrite> writes;
  struct PendingConflict {
    QString id;
    ValueMap local;
    QSet<QString> lost;
  };
  QList<PendingConflict> conflicts;
  slice.start();
  for (const auto& [id, record] : kept) {
    if (slice.elapsed() >= kPlanSliceBudget.count()) {
      if (!current.holds()) co_return;
      auto turning = QCoro::sleepFor(std::chrono::milliseconds(0));
      co_await turning;
      if (!current.holds()) co_return;
      slice.restart();
    }
    try {
      const auto found = rows.constFind(id);
      std::optional<SyncRow> row;
      if (found != rows.constEnd()) row = *found;
      bool skip = false;
      if (!row) {
        // Only documents without a local row are tested; a deletion of an existing row is merged
        // like any other change.
        skip = co_await skipTombstone(id, record, context);
        if (!current.holds()) co_return;
      }
      std::optional<Plan> plan = planRemoteDoc(id, record, row, skip);
      if (!plan) continue;
      // Held back until the write is known to have landed; a stale row reports its own conflict
      // from a newer read.
      if (!plan->lost.isEmpty()) conflicts.push_back({id, plan->local, plan->lost});
      writes.push_back(std::move(plan->write));
    } catch (...) {
      quarantine.add(id, std::current_exception());
    }
  }
  // Taken before the writes run, because later failures also enter the quarantine but are already
  // covered by the number of writes.
  const qsizetype planningFailures = quarantine.entries.size();
  // A full set's rows are freed on a worker: freeing them here would hold
  // the UI thread for a frame.
  releaseOnWorker(std::exchange(rows, {}));

  // The batch write, one transaction; one write per document only after it failed.
  if (!current.holds()) co_return;
  // Ids whose row no longer matched the content the plan was made from; they were not written.
  QSet<QString> stale;
  if (!writes.isEmpty()) {
    std::exception_ptr batchError;
    try {
      stale = co_await store.applyMergedBatch(bandId, writes);
    } catch (...) {
      batchError = std::current_exception();
    }
    if (!current.holds()) co_return;
    if (batchError) {
      // Keeps the transaction's error ahead of those of the single writes. If those all succeed,
      // the entries can still be empty and this error is not thrown.
      if (!quarantine.first) quarantine.first = batchError;
      stale = co_await applyWritesIndividually(writes, current, quarantine);
      if (!current.holds()) co_return;
    }
  }

  // Saved now, since the list is emptied before the total is needed.
  const qsizetype written = writes.size();
  // A row the server's copy settled needs nothing of the ledger any more,
  // and once nothing is pending no sweep comes to prune it.
  QSet<QString> settled;
  for (const MergedWrite& write : std::as_const(writes)) {
    // Only a write that landed and leaves nothing to push lets go of the sent-writes ledger.
    // Stale, failed and still pending rows keep theirs, because later merges use it to recognise
    // our own writes.
    if (!write.pendingSync && sentWrites_.contains(write.id) && !stale.contains(write.id) &&
        !quarantine.entries.contains(write.id)) {
      settled.insert(write.id);
    }
  }
  clearSentWrites(settled);
  // Freed on a worker once the store's frames, which share the list, are
  // gone (a turn later): freeing a full set here would hold the UI thread.
  {
    auto turning = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await turning;
  }
  releaseOnWorker(std::exchange(writes, {}));

  // Rows that changed since planning: read, planned and written again.
  if (!stale.isEmpty()) {
    // Walking kept instead of stale retains the record order and has the record at hand. The
    // context goes along, so a row that vanished meanwhile may be created again.
    for (const auto& [id, record] : kept) {
      if (!stale.contains(id)) continue;
      try {
        co_await applyRemoteDoc(id, record, &context, current);
      } catch (...) {
        quarantine.add(id, std::current_exception());
      }
      if (!current.holds()) co_return;
    }
  }

  for (const PendingConflict& conflict : conflicts) {
    if (!current.holds()) co_return;
    // A stale row was already reported by applyRemoteDoc, and a quarantined one was not written,
    // so its local content was not replaced.
    if (stale.contains(conflict.id) || quarantine.entries.contains(conflict.id)) continue;
    co_await reportConflict(conflict.id, conflict.local, conflict.lost);
  }

  // Throws only if everything attempted failed. One planning failure and three failed writes make
  // 4 entries against 0 + 1 + 3, so the first error goes out; with one handled removal the total
  // is 5 and the batch counts as partly applied. Documents that needed no write are not in the
  // total.
  if (!quarantine.entries.isEmpty() && quarantine.entries.size() == handledRemovals + planningFailures + written) {
    std::rethrow_exception(quarantine.first);
  }
  if (!current.holds()) co_return;
  pullRecoveryAttempts_ = 0;
  lastRemoteError_ = nullptr;
  if (!quarantined_.isEmpty()) {
    // Only documents in this batch can leave the quarantine; others stay until a batch brings them
    // again or an empty batch clears it.
    for (const auto& entry : kept) {
      if (!quarantine.entries.contains(entry.first)) quarantined_.remove(entry.first);
    }
  }
  for (const auto& [id, error] : quarantine.entries) quarantined_.set(id, error);
  reportCompleted();
  if (arrival) {
    const qint64 since = (syncLogNow() - *arrival).count();
    debugLog(QStringLiteral("sync: remote batch applied (%1/%2): %3 doc(s) at %4, %5 ms after arrival")
                 .arg(bandId, storeName())
                 .arg(records.size())
                 .arg(syncLogStamp())
                 .arg(since));
  }
}

// Decides without touching the store what a remote document does to a row. An empty result means
// nothing to write: a tombstone to skip, or a server state older than the row's base.
std::optional<SyncEngine::Plan> SyncEngine::planRemoteDoc(const QString& id, const ValueMap& record,
                                                          const std::optional<SyncRow>& row,
                                                          bool skipAsTombstone) const {
  if (!row) {
    if (skipAsTombstone) return std::nullopt;
    // An empty expectedLocal states that no row is expected, so the write is refused if one has
    // appeared since the read.
    return Plan{.local = {},
                .lost = {},
                .write = MergedWrite{.id = id,
                                     .fields = record,
                                     .base = advanceMergeBase(std::nullopt, record, record),
                                     .pendingSync = false,
                                     .expectedLocal = std::nullopt}};
  }
  // An erasure overrides the local row, pending edits included, and its empty lost set keeps it
  // out of the conflict reports.
  if (isErasedRemoteDoc(record)) return Plan{.local = row->fields, .lost = {}, .write = erasureWrite(id, record, *row)};
  // Protects a newer confirmed state from a late batch. A row without a base has nothing to
  // compare and goes on to the merge.
  if (row->base && isOlderServerState(*row->base, record)) return std::nullopt;
  QSet<QString> lost;
  MergedWrite write = mergedWrite(id, *row, record, lost);
  return Plan{.local = row->fields, .lost = std::move(lost), .write = std::move(write)};
}

// Works in two ways. With pushed set, the server has confirmed our own write and the row keeps its
// content; without it, base, local and remote fields are merged and lost receives what the merge
// dropped. Both advance the base and record the row as read in expectedLocal, so the store can
// refuse the write if the row has changed.
MergedWrite SyncEngine::mergedWrite(const QString& id, const SyncRow& row, const ValueMap& record, QSet<QString>& lost,
                                    bool bodyPushed, const std::optional<ValueMap>& pushed) const {
  ValueMap merged;
  bool pending = false;
  if (pushed) {
    merged = confirmedFields(row.fields, *pushed, record);
    // The row stays pending if it was edited after the push: with title A pushed and B in the row
    // now, B still has to go out. If both are equal, the row is settled.
    pending = row.pendingSync && Value(row.fields) != Value(*pushed);
    lost.clear();
  } else {
    MergeResult result = mergeFields(config_.merge, row.base, row.fields, record, sentWritesFor(id));
    merged = std::move(result.fields);
    pending = result.pendingPush;
    lost = result.lost;
  }
  // The chart counts as ours if this push carried it and the server returned the same body;
  // otherwise the sent-writes ledger decides.
  const bool sentHere = pushed && bodyPushed && fieldOf(*pushed, kChartBodyField) == fieldOf(record, kChartBodyField)
                            ? true
                            : bodySentHere(id, record);
  ValueMap base = advanceMergeBase(row.base, merged, record, sentHere);
  return MergedWrite{.id = id,
                     .fields = std::move(merged),
                     .base = std::move(base),
                     .pendingSync = pending,
                     .expectedLocal = row.fields};
}

// Returns the row as it is except in one case: the server confirmed the pushed chart, the local
// chart was edited since, and its parent is still the pushed one. If C1 was pushed on parent P0
// and the row now holds C2 on P0, the parent becomes the hash of C1.
ValueMap SyncEngine::confirmedFields(const ValueMap& rowFields, const ValueMap& pushed, const ValueMap& record) {
  const Value* confirmedChart = record.get(kChartBodyField);
  if (!confirmedChart || !confirmedChart->isString()) return rowFields;
  const Value* pushedChart = pushed.get(kChartBodyField);
  if (!pushedChart || *pushedChart != *confirmedChart) return rowFields;
  if (fieldOf(rowFields, kChartBodyField) == *confirmedChart) return rowFields;
  const Value* parent = rowFields.get(kChartParentField);
  const Value* pushedParent = pushed.get(kChartParentField);
  // A parent that is missing or differs from the pushed one is left alone, since this row's chart
  // no longer rests on the same parent as the push.
  if (!parent || !pushedParent || *parent != *pushedParent) return rowFields;
  // The newer local chart now builds on the chart the server confirmed.
  ValueMap moved = rowFields;
  moved.set(kChartParentField, Value(chartBodyHash(confirmedChart->toString())));
  return moved;
}

// The erased record becomes both content and base, so nothing is left to push. The expected local
// content still guards against an edit made since the read.
MergedWrite SyncEngine::erasureWrite(const QString& id, const ValueMap& record, const SyncRow& row) {
  return MergedWrite{.id = id, .fields = record, .base = record, .pendingSync = false, .expectedLocal = row.fields};
}

bool SyncEngine::bodySentHere(const QString& id, const ValueMap& record) const {
  const Value* body = record.get(kChartBodyField);
  return body && isOwnWrite(sentWritesFor(id), kChartBodyField, *body);
}

// Answers whether a deleted document without a local row should stay uncreated. The tests that
// need no read come first, then the purge receipts, then the migration cutoff.
QCoro::Task<bool> SyncEngine::skipTombstone(QString id, ValueMap record, TombstoneContext& context) {
  if (!isExactlyTrue(record, kDeletedField)) co_return false;
  if (isErasedRemoteDoc(record)) co_return true;
  const QDateTime updatedAt = fieldsUpdatedAt(record);
  // Strictly earlier: with a horizon of 1 March, a deletion of 20 February is skipped, while one
  // exactly at the horizon goes on to the next tests.
  if (updatedAt < context.horizon) co_return true;
  const QSet<QString> purged = co_await purgedIds(context);
  if (purged.contains(id)) co_return true;
  const std::optional<QDateTime> cutoff = co_await migrationCutoff();
  // Without a cutoff the tombstone is kept and a row is created for it.
  co_return cutoff.has_value() && updatedAt < *cutoff;
}

QCoro::Task<QSet<QString>> SyncEngine::purgedIds(TombstoneContext& context) const {
  // Read once per context, so the many tombstones of one batch share a single read of the
  // receipts.
  if (!context.purgedIds) {
    QSet<QString> read = co_await readPurgeReceipts(*stores_.settings, config_.bandId, context.horizon);
    context.purgedIds = std::move(read);
  }
  QSet<QString> ids = *context.purgedIds;
  co_return ids;
}

QCoro::Task<std::optional<QDateTime>> SyncEngine::migrationCutoff() {
  // A flag of its own is needed because an empty cutoff is also a valid answer and must not be
  // read again each time.
  if (!migrationCutoffRead_) {
    const StillThere there(this);
    const std::optional<QDateTime> read = co_await cloudTrashMigrationCutoff(stores_.settings);
    // The engine may be gone after the read; the value is then returned without touching its
    // members.
    if (!there) co_return read;
    migrationCutoff_ = read;
    migrationCutoffRead_ = true;
  }
  std::optional<QDateTime> cutoff = migrationCutoff_;
  co_return cutoff;
}

// The fallback after a failed transaction. It returns the ids whose row had changed since
// planning, for another attempt, while a write that throws goes to the quarantine and the loop
// carries on.
QCoro::Task<QSet<QString>> SyncEngine::applyWritesIndividually(QList<MergedWrite> writes, Generation current,
                                                               BatchQuarantine& quarantine) {
  QSet<QString> notApplied;
  for (const MergedWrite& write : writes) {
    if (!current.holds()) co_return notApplied;
    try {
      const bool written = co_await stores_.store->applyMerged(config_.bandId, write);
      if (!written) notApplied.insert(write.id);
    } catch (...) {
      quarantine.add(write.id, std::current_exception());
    }
  }
  co_return notApplied;
}

// Reads the row, plans and writes, and starts over if the row changed in between. A batch passes a
// context, which allows creating rows and drops older server states; a confirmation passes null
// and does neither.
QCoro::Task<> SyncEngine::applyRemoteDoc(QString id, ValueMap record, TombstoneContext* context, Generation current,
                                         PushedApply how) {
  const SyncRowStore& store = *stores_.store;
  // After three refused writes it returns without an error and without having written.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::optional<SyncRow> row = co_await store.stateOf(id);
    if (!current.holds()) co_return;
    if (!row) {
      if (!context) co_return;
      const bool skip = co_await skipTombstone(id, record, *context);
      if (skip || !current.holds()) co_return;
      const MergedWrite create{.id = id,
                               .fields = record,
                               .base = advanceMergeBase(std::nullopt, record, record),
                               .pendingSync = false,
                               .expectedLocal = std::nullopt};
      const bool created = co_await store.applyMerged(config_.bandId, create);
      if (created || !current.holds()) co_return;
      // The create was refused because a row appeared in the meantime; the next round reads it and
      // merges.
      continue;
    }
    if (config_.purgeErased && isExactlyTrue(record, kErasedField)) {
      co_await store.purge(id);
      if (current.holds()) quarantined_.remove(id);
      co_return;
    }
    if (context && row->base && isOlderServerState(*row->base, record)) co_return;
    // The caller's condition on the base is tested again on each fresh read, so a retry stops once
    // the base has moved on.
    if (how.ifBase && (!row->base || Value(*row->base) != Value(*how.ifBase))) co_return;
    if (how.ifNoBase && row->base) co_return;
    QSet<QString> lost;
    // An erasure leaves lost empty, so the conflict call below returns at once.
    const MergedWrite write = isExactlyTrue(record, kErasedField)
                                  ? erasureWrite(id, record, *row)
                                  : mergedWrite(id, *row, record, lost, how.bodyPushed, how.pushed);
    const bool written = co_await store.applyMerged(config_.bandId, write);
    if (!current.holds()) co_return;
    if (written) {
      if (!write.pendingSync) clearSentWrites({id});
      // row still holds the content from before the write, which is the version the conflict
      // handler needs.
      co_await reportConflict(id, row->fields, lost);
      co_return;
    }
  }
}

// Does nothing without a handler or lost fields. A handler that throws is only logged, so the
// document does not count as failed and a removal goes on to its purge.
QCoro::Task<> SyncEngine::reportConflict(QString id, ValueMap local, QSet<QString> lost) {
  if (!config_.onConflict || lost.isEmpty()) co_return;
  const QString bandId = config_.bandId;
  try {
    co_await config_.onConflict(id, std::move(local), std::move(lost));
  } catch (...) {
    debugLog(QStringLiteral("Conflict handler failed (%1/%2): %3")
                 .arg(bandId, id, describeException(std::current_exception())));
  }
}

}  // namespace qv
