#pragma once

// Where cloud backups are kept: the slots of a user's backup folder and the
// index that lists them.

#include "backup/backup_summaries.h"
#include "core/errors.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

class AuthService;

// A compressed backup of this many bytes or more is refused.
inline constexpr qint64 kCloudBackupSizeLimit = 33'554'432;

// No fresh ID token could be had for a cloud backup step.
class CloudBackupSignInRequired : public QvError {
 public:
  explicit CloudBackupSignInRequired(std::source_location where = std::source_location::current());
};

// The store the cloud backup service uses. Token problems fail with
// CloudBackupSignInRequired, storage failures with StorageRestException.
// UI thread.
class RemoteBackupStore {
 public:
  virtual ~RemoteBackupStore();
  // Stores the compressed snapshot file as the summary's slot, then records
  // the summary in the index (a failing index update leaves the object).
  virtual QCoro::Task<> upload(QString compressedFile, DeviceSnapshotSummary summary, QString uid) = 0;
  // Writes the slot's bytes to `targetFile`. A vanished legacy slot is
  // dropped from the index first, then fails "object-not-found".
  virtual QCoro::Task<> download(QString targetFile, QString slotId, QString uid) = 0;
  // Removes a legacy slot: the index forgets it, then the object goes (one
  // already gone is no failure). Refuses "account" before anything else.
  virtual QCoro::Task<> deleteSlot(QString slotId, QString uid) = 0;
  // The summaries of the index, in index order.
  virtual QCoro::Task<QList<DeviceSnapshotSummary>> listSnapshots(QString uid) = 0;

  // Throws NamedArgumentError on `slotId` ("the account snapshot is replaced
  // by a backup, never deleted") for the account slot.
  static void guardDeletableSlot(const QString& slotId);
};

// buildRestBackupStore: the store over `auth`, or none when it cannot be
// built (it prints "Cloud backup unavailable: " and the error itself).
using RestBackupStoreBuilder = std::function<std::shared_ptr<RemoteBackupStore>(std::shared_ptr<AuthService> auth)>;

}  // namespace qv
