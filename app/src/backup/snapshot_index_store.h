#pragma once

// Reads and updates the two index objects of a user's backup folder.

#include "backup/snapshot_index.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

inline constexpr char kIndexObject[] = "index.json";
inline constexpr char kLegacyIndexObject[] = "legacy.json";

// Over the owner's two object operations: `read` gives an object's text, or
// none when it does not exist or is not UTF-8; `write` stores a text. There
// is no guard against a second writer: the later write wins. UI thread.
class SnapshotIndexStore {
 public:
  using Read = std::function<QCoro::Task<std::optional<QString>>(QString name)>;
  using Write = std::function<QCoro::Task<>(QString name, QString text)>;

  SnapshotIndexStore(Read read, Write write);

  // "index.json" (empty when missing), merged with "legacy.json" unless it
  // declares no legacy slots, in which case the archive is not read.
  QCoro::Task<SnapshotIndex> read() const;
  // Read both objects, merge, apply, then write "legacy.json" when its set of
  // legacy slots changes, and "index.json".
  QCoro::Task<> upsert(DeviceSnapshotSummary summary) const;
  QCoro::Task<> remove(QString slotId) const;
  // Drops a legacy slot whose object is gone; nothing for "account". A
  // failure is logged ("Could not drop the missing snapshot <id>: …"), never
  // passed on.
  QCoro::Task<> forgetMissingSlot(QString slotId) const;

 private:
  QCoro::Task<SnapshotIndex> readObject(QString name) const;
  QCoro::Task<> update(std::function<SnapshotIndex(const SnapshotIndex&)> apply) const;

  Read read_;
  Write write_;
};

}  // namespace qv
