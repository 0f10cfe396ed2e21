#pragma once

// The one cloud backup of the signed-in account: its status, the automatic
// daily backup, a backup on request, restores, and the removal of legacy
// per-device slots.

#include "backup/backup_summaries.h"
#include "backup/library_snapshot_service.h"
#include "backup/remote_backup_store.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/stream.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AuthService;
class DeviceIdentity;
class Repositories;
class UnsyncedBandsController;

// Who the account's backup protects.
enum class CloudBackupProtection { none, thisDevice, otherDevice };

// The account's slots as this device sees them.
struct CloudBackupStatus {
  QString thisDeviceId;
  std::optional<DeviceSnapshotSummary> account;
  // Every other slot, newest backup first.
  QList<DeviceSnapshotSummary> legacy;

  CloudBackupProtection protection() const;
  // The account slot when another device wrote it and it is not empty: what
  // a backup from here would replace, which needs consent.
  std::optional<DeviceSnapshotSummary> replacedOnBackup() const;
  bool canBackUpSilently() const { return !replacedOnBackup(); }
  // The account slot (when there is one), then the legacy slots.
  QList<DeviceSnapshotSummary> restorable() const;
  // The account slot when this device wrote it, else the first legacy slot
  // of this device, else none.
  std::optional<DeviceSnapshotSummary> thisDeviceSnapshot() const;
};

// Another device's non-empty backup would be replaced without the user's
// consent.
class CloudBackupConsentRequired : public QvError {
 public:
  explicit CloudBackupConsentRequired(DeviceSnapshotSummary replaced,
                                      std::source_location where = std::source_location::current());
  const DeviceSnapshotSummary& replaced() const { return replaced_; }

 private:
  DeviceSnapshotSummary replaced_;
};

// The compressed backup reached the size limit; nothing was uploaded.
class CloudBackupTooLarge : public QvError {
 public:
  CloudBackupTooLarge(qint64 size, qint64 limit, std::source_location where = std::source_location::current());
  qint64 size() const { return size_; }
  qint64 limit() const { return limit_; }

 private:
  qint64 size_;
  qint64 limit_;
};

// A cloud restore failed before anything on the device changed. message()
// is the reason followed by ". Nothing on this device was changed."; the
// technical cause, when there is one, is apart (never a token).
class CloudSnapshotDownloadFailed : public QvError {
 public:
  CloudSnapshotDownloadFailed(QString reason, std::optional<QString> cause = std::nullopt,
                              std::source_location where = std::source_location::current());
  const QString& reason() const { return reason_; }
  const std::optional<QString>& cause() const { return cause_; }

 private:
  QString reason_;
  std::optional<QString> cause_;
};

// "just now", then "<n>m ago", "<n>h ago" or "<n>d ago", and from 30 days
// on, or for a time in the future, the time's date as YYYY-MM-DD in its own
// zone.
QString formatRelativeTime(const QDateTime& time, const QDateTime& now = appClock().nowUtc());

// The cloud backup service. UI thread; lives as long as the process.
class CloudBackupService {
 public:
  virtual ~CloudBackupService();
  // From now on backs up automatically after each change of the signed-in
  // user: asks `mayRunUnattended` first, awaits `awaitLibrarySettled` and
  // reports the pass through `reportBackupSettled`. Ends an earlier binding
  // and a quiesce.
  virtual void bindAuth(std::shared_ptr<AuthService> auth,
                        std::function<QCoro::Task<bool>(QString uid)> mayRunUnattended,
                        std::function<QCoro::Task<>()> awaitLibrarySettled,
                        std::function<void()> reportBackupSettled) = 0;
  // Stops automatic backups and awaits the one under way.
  virtual QCoro::Task<> quiesce() = 0;
  // Starts them again with the last binding.
  virtual void resume() = 0;

  virtual QCoro::Task<CloudBackupStatus> status(QString uid) = 0;
  // What a backup of the local library would hold now.
  virtual QCoro::Task<LibraryBackupSummary> buildSummary() = 0;
  // Backs the library up as the account slot. Fails with
  // CloudBackupConsentRequired when another device's non-empty backup would
  // be replaced and `replacing` is not that backup, CloudBackupTooLarge, or
  // the store's failures.
  virtual QCoro::Task<DeviceSnapshotSummary> backUpNow(
      QString uid, std::optional<LibraryBackupSummary> library = std::nullopt,
      std::optional<DeviceSnapshotSummary> replacing = std::nullopt) = 0;
  // The automatic backup: the new summary, or none when skipped (every
  // failure is logged and skipped).
  virtual QCoro::Task<std::optional<DeviceSnapshotSummary>> backUpAutomatically(QString uid) = 0;
  // Puts the slot's library in place of the local one. Download failures
  // are CloudSnapshotDownloadFailed, a missing sign-in
  // CloudBackupSignInRequired; both change nothing.
  virtual QCoro::Task<LibraryRestoreResult> restore(QString uid, QString slotId) = 0;
  virtual QCoro::Task<> removeLegacySnapshot(QString uid, QString slotId) = 0;

  // When a status fetch for `uid` was first asked for (now, recorded, when
  // none was); the band hub times its status line with it.
  virtual QDateTime statusFetchDeadlineStart(const QString& uid) = 0;
  virtual void clearStatusFetchDeadline(const QString& uid) = 0;
  // The uids whose automatic backup has just completed.
  virtual Stream<QString> automaticBackupCompleted() const = 0;

  // The device identity backups are written under.
  virtual DeviceIdentity& identity() const = 0;
};

// What the cloud backup service is built with; every pointer outlives it.
struct CloudBackupInputs {
  std::shared_ptr<DeviceIdentity> deviceIdentity;
  std::function<QCoro::Task<>()> reconcileActiveBandAfterRestore;
  std::function<QCoro::Task<>()> afterRestore;
  std::shared_ptr<RemoteBackupStore> store;
  std::shared_ptr<const Repositories> repositories;
  std::shared_ptr<LibrarySnapshotService> snapshots;
  std::shared_ptr<UnsyncedBandsController> unsyncedBands;
};

using CloudBackupServiceFactory = std::function<std::shared_ptr<CloudBackupService>(CloudBackupInputs)>;

}  // namespace qv
