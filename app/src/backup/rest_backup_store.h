#pragma once

// The backup object store over cloud object storage.

#include "backup/remote_backup_store.h"
#include "backup/snapshot_index_store.h"

#include <chrono>
#include <memory>

namespace qv {

class OneShotTimers;
class StorageRestClient;

// How long a backup step waits for an ID token.
inline constexpr std::chrono::milliseconds kBackupTokenWait{5000};

// users/<uid>/snapshots/<slot> through the storage client with the user's
// ID token, asked for before every operation; the index objects kept up to
// date through SnapshotIndexStore. Nothing is retried. UI thread; `timers`
// must outlive the store.
class RestBackupStore final : public RemoteBackupStore {
 public:
  RestBackupStore(std::shared_ptr<StorageRestClient> storage, std::shared_ptr<AuthService> auth, OneShotTimers& timers);
  ~RestBackupStore() override;

  // Over the environment's snapshot bucket (the storage emulator's address
  // when the environment selects it) and the system timers.
  static std::shared_ptr<RestBackupStore> production(std::shared_ptr<AuthService> auth);
  // "users/" + uid + "/snapshots/" + name, for slots and index names alike.
  static QString objectPath(const QString& uid, const QString& name);

  QCoro::Task<> upload(QString compressedFile, DeviceSnapshotSummary summary, QString uid) override;
  QCoro::Task<> download(QString targetFile, QString slotId, QString uid) override;
  QCoro::Task<> deleteSlot(QString slotId, QString uid) override;
  QCoro::Task<QList<DeviceSnapshotSummary>> listSnapshots(QString uid) override;

 private:
  QCoro::Task<QString> token();
  SnapshotIndexStore indexStore(QString token, QString uid) const;

  std::shared_ptr<StorageRestClient> storage_;
  std::shared_ptr<AuthService> auth_;
  OneShotTimers& timers_;
};

// RestBackupStore::production, or none when building it fails: the failure
// is logged as "Cloud backup unavailable: " with its stack.
std::shared_ptr<RemoteBackupStore> buildRestBackupStore(std::shared_ptr<AuthService> auth);

}  // namespace qv
