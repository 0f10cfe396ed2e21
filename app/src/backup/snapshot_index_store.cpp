/*
 * Keeps a user's snapshot index in two JSON objects, reached only through the read and write
 * functions given to the constructor. Both kinds of change hand an edit to update, which reads and
 * merges the two objects, applies the edit and writes the result back. Failures of those functions
 * reach the caller, except in forgetMissingSlot.
 */
#include "backup/snapshot_index_store.h"

#include "core/errors.h"
#include "core/log.h"

namespace qv {

SnapshotIndexStore::SnapshotIndexStore(Read read, Write write) : read_(std::move(read)), write_(std::move(write)) {}

QCoro::Task<SnapshotIndex> SnapshotIndexStore::readObject(QString name) const {
  auto reading = read_(std::move(name));
  const std::optional<QString> text = co_await std::move(reading);
  SnapshotIndex index = text ? SnapshotIndex::decode(*text) : SnapshotIndex();
  co_return index;
}

QCoro::Task<SnapshotIndex> SnapshotIndexStore::read() const {
  auto reading = readObject(QString::fromLatin1(kIndexObject));
  SnapshotIndex index = co_await std::move(reading);
  // A missing or unreadable index.json carries no count and so never stops here: the legacy slots
  // are still found through the archive.
  if (index.declaresNoLegacy()) co_return index;
  auto archiving = readObject(QString::fromLatin1(kLegacyIndexObject));
  const SnapshotIndex archive = co_await std::move(archiving);
  SnapshotIndex merged = index.mergedWith(archive);
  co_return merged;
}

QCoro::Task<> SnapshotIndexStore::update(std::function<SnapshotIndex(const SnapshotIndex&)> apply) const {
  auto reading = readObject(QString::fromLatin1(kIndexObject));
  const SnapshotIndex index = co_await std::move(reading);
  auto archiving = readObject(QString::fromLatin1(kLegacyIndexObject));
  const SnapshotIndex archive = (co_await std::move(archiving)).legacyOnly();
  // Where both objects list a slot, the entry of index.json is the one the edit sees.
  const SnapshotIndex next = apply(index.mergedWith(archive));
  const SnapshotIndex nextLegacy = next.legacyOnly();
  // Only slot ids are compared: removing "d2" from "d1", "d2" rewrites the archive, while a new
  // date for "d1" goes to index.json alone, whose entry wins when merged. The archive write is
  // awaited first, so its failure leaves index.json as it was.
  if (nextLegacy.slotIds() != archive.slotIds()) {
    auto archivingNext = write_(QString::fromLatin1(kLegacyIndexObject), nextLegacy.encode());
    co_await std::move(archivingNext);
  }
  auto writing = write_(QString::fromLatin1(kIndexObject), next.encode());
  co_await std::move(writing);
}

QCoro::Task<> SnapshotIndexStore::upsert(DeviceSnapshotSummary summary) const {
  auto updating = update([summary](const SnapshotIndex& index) { return index.upsert(summary); });
  co_await std::move(updating);
}

QCoro::Task<> SnapshotIndexStore::remove(QString slotId) const {
  auto updating = update([slotId](const SnapshotIndex& index) { return index.remove(slotId); });
  co_await std::move(updating);
}

QCoro::Task<> SnapshotIndexStore::forgetMissingSlot(QString slotId) const {
  // The account slot is only ever replaced by the next backup.
  if (slotId == QLatin1String(kAccountSlotId)) co_return;
  try {
    auto removing = remove(slotId);
    co_await std::move(removing);
  } catch (...) {
    debugLog(QStringLiteral("Could not drop the missing snapshot ") + slotId + QStringLiteral(": ") +
             describeException(std::current_exception()));
  }
}

}  // namespace qv
