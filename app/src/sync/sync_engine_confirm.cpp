// What a push's read-back becomes locally: the server state as the rows'
// new sync base. Plain acknowledgments are stored one row at a time; rows
// that need a merge (every song) are written in one transaction per group,
// and the rows that transaction skipped are confirmed one by one.

#include "core/errors.h"
#include "core/log.h"
#include "sync/sync_engine.h"

#include <qcoro/qcorotimer.h>
#include <QElapsedTimer>

namespace qv {
namespace {

const QString kConfirmChartField = QStringLiteral("chordproBody");
const QString kConfirmChartParent = QStringLiteral("chartParentHash");

// The key's presence alone decides, so a payload that carries the chart field with an empty value
// still counts as a chart push. An id with no payload counts as none.
bool carriesChart(const OrderedMap<QString, RemoteFieldMap>& payloads, const QString& id) {
  const RemoteFieldMap* payload = payloads.get(id);
  return payload && payload->contains(kConfirmChartField);
}

// The type is tested before the value: a missing field or a value that is not a bool means the
// copy is not erased.
bool isErasedCopy(const ValueMap& server) {
  const Value* erased = server.get(kErasedField);
  return erased && erased->isBool() && erased->toBool();
}

}  // namespace

// The store may simply take over the pushed fields when the collection has no reconcile step and
// does not track a chart parent. Otherwise the confirmation has to go through mergedWrite.
bool SyncEngine::plainAck() const {
  return !config_.merge.reconcile && !config_.merge.fields.contains(kConfirmChartParent);
}

// Looks at the configured merge fields and nothing else. A missing field is compared as a default
// Value, so one missing on both sides is equal, and other differences in the server copy do not
// count.
bool SyncEngine::diverged(const SyncRow& row, const ValueMap& server) const {
  for (const QString& field : config_.merge.fields) {
    const Value* there = server.get(field);
    const Value* here = row.fields.get(field);
    if ((there ? *there : Value()) != (here ? *here : Value())) return true;
  }
  return false;
}

QCoro::Task<> SyncEngine::confirmPushed(SyncRow row, ValueMap server, bool bodyPushed, Generation current) {
  if (diverged(row, server)) {
    // Without the pushed fields this is an ordinary merge of a remote document. The null context
    // means that a row purged meanwhile is not created again, and that the older-state check is
    // left out.
    co_await applyRemoteDoc(row.id, std::move(server), nullptr, current);
  } else if (plainAck()) {
    co_await stores_.store->confirmPushed(row.id, row.fields);
  } else {
    // Handing over the pushed fields makes mergedWrite keep the row's present content, including
    // edits made since the push, and advance the base.
    PushedApply confirming{.pushed = row.fields, .bodyPushed = bodyPushed};
    co_await applyRemoteDoc(row.id, std::move(server), nullptr, current, std::move(confirming));
  }
}

QCoro::Task<bool> SyncEngine::confirmAlone(SyncRow row, ValueMap server, bool bodyPushed, Generation current) {
  // Both ids are copied first, because row is moved into the call and the log line runs after a
  // suspension.
  const QString bandId = config_.bandId;
  const QString id = row.id;
  try {
    co_await confirmPushed(std::move(row), std::move(server), bodyPushed, current);
    co_return true;
  } catch (...) {
    debugLog(QStringLiteral("Sync could not confirm a pushed row (%1/%2): %3")
                 .arg(bandId, id, describeException(std::current_exception())));
  }
  co_return false;
}

// Returns the ids that were confirmed; an id left out was not. confirmed must hold an entry for
// each acknowledged row, since the lookup is dereferenced directly. With a single row an exception
// reaches the caller, while in a larger group it becomes a missing id.
QCoro::Task<QSet<QString>> SyncEngine::confirmGroup(QList<SyncRow> acknowledged,
                                                    OrderedMap<QString, ValueMap> confirmed,
                                                    OrderedMap<QString, RemoteFieldMap> payloads, Generation current) {
  QSet<QString> result;
  if (acknowledged.size() == 1) {
    const SyncRow& row = acknowledged.first();
    co_await confirmPushed(row, *confirmed.get(row.id), carriesChart(payloads, row.id), current);
    result.insert(row.id);
    co_return result;
  }
  const QString bandId = config_.bandId;
  const auto alone = [&](const SyncRow& row) {
    return confirmAlone(row, *confirmed.get(row.id), carriesChart(payloads, row.id), current);
  };

  QList<SyncRow> toMerge;
  for (const SyncRow& row : acknowledged) {
    if (!current.holds()) co_return result;
    const ValueMap& server = *confirmed.get(row.id);
    // An erased copy stays out of the group write because applyRemoteDoc has the purge and erasure
    // branches, which mergedWrite lacks.
    if ((plainAck() && !diverged(row, server)) || isErasedCopy(server)) {
      const bool done = co_await alone(row);
      if (done) result.insert(row.id);
      if (!current.holds()) co_return result;
    } else {
      toMerge.push_back(row);
    }
  }
  if (toMerge.isEmpty()) co_return result;

  QStringList mergeIds;
  for (const SyncRow& row : toMerge) mergeIds << row.id;
  // Stays empty when the read throws, which sends the rows through the one-by-one path below.
  std::optional<QList<SyncRow>> read;
  try {
    read = co_await stores_.store->statesOf(mergeIds);
  } catch (...) {
    if (!current.holds()) co_return result;
    debugLog(QStringLiteral("Sync could not read a pushed group back (%1): %2")
                 .arg(bandId, describeException(std::current_exception())));
  }
  if (!current.holds()) co_return result;
  if (!read) {
    for (const SyncRow& row : toMerge) {
      const bool done = co_await alone(row);
      if (done) result.insert(row.id);
      if (!current.holds()) co_return result;
    }
    co_return result;
  }
  QHash<QString, SyncRow> now;
  for (const SyncRow& row : *read) now.insert(row.id, row);

  struct Conflict {
    QString id;
    ValueMap local;
    QSet<QString> lost;
  };
  QList<MergedWrite> writes;
  QList<SyncRow> written;
  QList<SyncRow> failed;
  QList<Conflict> conflicts;
  QElapsedTimer slice;
  slice.start();
  for (const SyncRow& row : toMerge) {
    // Merging a group of songs takes a while: the UI loop gets its turns.
    if (slice.elapsed() >= kPlanSliceBudget.count()) {
      auto turning = QCoro::sleepFor(std::chrono::milliseconds(0));
      co_await turning;
      if (!current.holds()) co_return result;
      slice.restart();
    }
    const auto found = now.constFind(row.id);
    if (found == now.constEnd()) {
      result.insert(row.id);  // purged meanwhile: nothing left to confirm
      continue;
    }
    const ValueMap& server = *confirmed.get(row.id);
    try {
      // pushed is set only when the server kept what was sent; otherwise mergedWrite runs a field
      // merge, which may report lost fields.
      const std::optional<ValueMap> pushed = diverged(row, server) ? std::nullopt : std::optional(row.fields);
      QSet<QString> lost;
      writes.push_back(mergedWrite(row.id, *found, server, lost, carriesChart(payloads, row.id), pushed));
      written.push_back(row);
      if (!lost.isEmpty()) conflicts.push_back({row.id, found->fields, lost});
    } catch (...) {
      // A row that cannot be merged here does not hold up the group; it gets its own attempt after
      // the transaction.
      failed.push_back(row);
    }
  }

  QSet<QString> notApplied;
  if (!writes.isEmpty()) {
    try {
      notApplied = co_await stores_.store->applyMergedBatch(bandId, writes);
    } catch (...) {
      if (!current.holds()) co_return result;
      debugLog(QStringLiteral("Sync could not confirm a pushed group (%1): %2")
                   .arg(bandId, describeException(std::current_exception())));
      // A failed transaction counts as having skipped all its rows, so the loop below confirms
      // them singly.
      for (const SyncRow& row : written) notApplied.insert(row.id);
    }
  }
  for (const SyncRow& row : written) {
    if (!current.holds()) co_return result;
    if (!notApplied.contains(row.id)) {
      result.insert(row.id);
      continue;
    }
    const bool done = co_await alone(row);
    if (done) result.insert(row.id);
  }
  for (const SyncRow& row : failed) {
    if (!current.holds()) co_return result;
    const bool done = co_await alone(row);
    if (done) result.insert(row.id);
  }
  for (const Conflict& conflict : conflicts) {
    if (!current.holds()) break;
    // Rows the transaction skipped are left out, as applyRemoteDoc reports their conflicts itself
    // from a fresh read.
    if (!notApplied.contains(conflict.id)) co_await reportConflict(conflict.id, conflict.local, conflict.lost);
  }
  co_return result;
}

}  // namespace qv
