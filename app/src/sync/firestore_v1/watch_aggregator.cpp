/*
 * Folds listen responses into pending changes and releases them as one batch when the server marks
 * a consistent point. Document changes and departures collect in pending_, the last one per id
 * winning. A target change of type current, or noChange while already current, flushes them and
 * brings known_ up to date; needsFullSet_ decides between a delta and a full set.
 * beginConnection() must come before the responses of a new connection, since it drops changes
 * left over from the old one.
 */
#include "sync/firestore_v1/watch_aggregator.h"

#include "sync/remote/remote_entity_store.h"

#include <algorithm>
#include <vector>

namespace qv {
namespace {

bool lists(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The stamped fields with "id", made in one copy.
ValueMap recordOf(const FirestoreDocument& document, const QString& id) {
  ValueMap doc = document.fields;
  if (document.updateTime) doc.set(kRecordUpdateTimeKey, Value(*document.updateTime));
  doc.set(kRecordIdKey, Value(id));
  return doc;
}

}  // namespace

void WatchAggregator::beginConnection(bool resuming) {
  current_ = false;
  pending_.clear();
  resyncNeeded_ = false;
  if (!resuming) {
    resumeToken_.reset();
    // known_ stays untouched, as the next full set needs it to find out which documents have gone.
    needsFullSet_ = true;
  }
}

std::optional<WatchBatch> WatchAggregator::onResponse(const ListenResponse& response) {
  if (const auto* filter = std::get_if<ExistenceFilter>(&response)) {
    // The count is compared with the size after the pending changes, not with that of the last
    // batch.
    if (filter->count != projectedSize()) resyncNeeded_ = true;
  } else if (const auto* gone = std::get_if<DocumentGone>(&response)) {
    if (gone->removedTargetIds.empty() || lists(gone->removedTargetIds, kTargetId))
      pending_.set(gone->id(), std::nullopt);
  } else if (const auto* change = std::get_if<DocumentChange>(&response)) {
    if (lists(change->removedTargetIds, kTargetId)) {
      pending_.set(change->document.id(), std::nullopt);
    } else if (change->targetIds.empty() || lists(change->targetIds, kTargetId)) {
      const QString id = change->document.id();
      pending_.set(id, recordOf(change->document, id));
    }
  } else if (const auto* target = std::get_if<TargetChange>(&response)) {
    return onTargetChange(*target);
  }
  return std::nullopt;
}

std::optional<WatchBatch> WatchAggregator::onTargetChange(const TargetChange& change) {
  if (!change.appliesTo()) return std::nullopt;
  switch (change.type) {
    case TargetChangeType::current:
      current_ = true;
      storeToken(change);
      return flush();
    case TargetChangeType::noChange: storeToken(change); return current_ ? flush() : std::nullopt;
    case TargetChangeType::reset:
      pending_.clear();
      resumeToken_.reset();
      // With current_ down, a later noChange cannot flush a half-filled set; the next current
      // does.
      current_ = false;
      needsFullSet_ = true;
      return std::nullopt;
    case TargetChangeType::add:
    case TargetChangeType::remove:
    case TargetChangeType::unknown: break;
  }
  return std::nullopt;
}

void WatchAggregator::storeToken(const TargetChange& change) {
  if (change.resumeToken && !change.resumeToken->isEmpty()) resumeToken_ = change.resumeToken;
}

std::optional<WatchBatch> WatchAggregator::flush() {
  // This comes before the empty check because an empty full set still has to remove the known
  // documents.
  if (needsFullSet_) return flushFullSet();
  if (pending_.isEmpty()) return std::nullopt;
  WatchBatch batch;
  pending_.drain([&](const QString& id, std::optional<ValueMap>&& record) {
    if (!record) {
      known_.remove(id);
      batch.docs.append(removalRecord(id));
    } else {
      known_.set(id, true);
      batch.docs.append(std::move(*record));
    }
  });
  return batch;
}

// With a and b known and b and c pending, the batch holds the removal of a, then b and c, and
// known_ becomes b and c. Presence is worked out in a first pass so that removals can go in front.
WatchBatch WatchAggregator::flushFullSet() {
  WatchBatch batch;
  batch.isFullSet = true;
  IdMap<bool> present;
  pending_.forEach([&](const QString& id, const std::optional<ValueMap>& record) {
    if (!record) return;
    present.set(id, true);
    batch.presentIds.insert(id);
  });
  known_.forEach([&](const QString& id, bool) {
    if (!present.contains(id)) batch.docs.append(removalRecord(id));
  });
  pending_.drain([&](const QString&, std::optional<ValueMap>&& record) {
    if (record) batch.docs.append(std::move(*record));
  });
  known_ = std::move(present);
  needsFullSet_ = false;
  return batch;
}

qsizetype WatchAggregator::projectedSize() const {
  // In a delta, updates of known documents and removals of unknown ones change nothing: 10 known,
  // one of them leaving and two new ones give 11.
  qsizetype size = needsFullSet_ ? 0 : known_.size();
  pending_.forEach([&](const QString& id, const std::optional<ValueMap>& stamped) {
    if (needsFullSet_) {
      if (stamped) ++size;
      return;
    }
    const bool isKnown = known_.contains(id);
    if (!stamped && isKnown) --size;
    if (stamped && !isKnown) ++size;
  });
  return size;
}

}  // namespace qv
