#pragma once

// The index of a user's backup folder ("index.json", and "legacy.json" for
// the legacy slots): a list of slot summaries as compact, ordered JSON.

#include "backup/backup_summaries.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace qv {

// A value; every operation gives a new index. Any thread.
struct SnapshotIndex {
  // One entry per slot id, in the order the store wrote them.
  QList<DeviceSnapshotSummary> snapshots;
  // Only an index read from text carries it.
  std::optional<qint64> legacyCount;

  // Reads leniently: text that is not JSON, not an object, or whose
  // "snapshots" is not an array is the empty index; malformed entries are
  // dropped, entries without "slotId" list under their device id.
  static SnapshotIndex decode(const QString& text);
  // {"version":1,"legacyCount":n,"snapshots":[…]} with each entry's members
  // in their fixed order.
  QString encode() const;

  QSet<QString> slotIds() const;
  // The entries of slots other than "account", without legacyCount.
  SnapshotIndex legacyOnly() const;
  // legacyCount is 0 and every entry is the account's.
  bool declaresNoLegacy() const;
  // The other slots' entries in their order, then `summary`.
  SnapshotIndex upsert(const DeviceSnapshotSummary& summary) const;
  SnapshotIndex remove(const QString& slotId) const;
  // This index's entries, then the other's entries of slots this one lacks;
  // this index's legacyCount.
  SnapshotIndex mergedWith(const SnapshotIndex& other) const;

  friend bool operator==(const SnapshotIndex&, const SnapshotIndex&) = default;
};

}  // namespace qv
