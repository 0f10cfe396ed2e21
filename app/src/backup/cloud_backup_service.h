#pragma once

// The cloud backup of the library as start-up wires it. It belongs to
// artwork, song files and backup; until it exists, there is no backup.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

class AuthService;
class DeviceIdentity;
class LibrarySnapshotService;
class Repositories;
class UnsyncedBandsController;

// Where cloud backups are kept.
class CloudBackupStore {
 public:
  virtual ~CloudBackupStore();
};

// buildRestBackupStore: the store over `auth`, or none when it cannot be
// built (it prints "Cloud backup unavailable: " and the error itself).
using RestBackupStoreBuilder = std::function<std::shared_ptr<CloudBackupStore>(std::shared_ptr<AuthService> auth)>;

// UI thread; lives as long as the process.
class CloudBackupService {
 public:
  virtual ~CloudBackupService();
  // From now on backs up automatically after sign-ins: asks `mayRunUnattended`
  // first, runs `bootstrap` and reports the pass through `backupSettled`.
  virtual void bindAuth(std::shared_ptr<AuthService> auth,
                        std::function<QCoro::Task<bool>(QString uid)> mayRunUnattended,
                        std::function<QCoro::Task<>()> bootstrap, std::function<void()> backupSettled) = 0;
  virtual QCoro::Task<> backUpAutomatically(QString uid) = 0;
};

// What the cloud backup service is built with; every pointer outlives it.
struct CloudBackupInputs {
  std::shared_ptr<DeviceIdentity> deviceIdentity;
  std::function<QCoro::Task<>()> reconcileActiveBandAfterRestore;
  std::function<QCoro::Task<>()> afterRestore;
  std::shared_ptr<CloudBackupStore> store;
  std::shared_ptr<const Repositories> repositories;
  std::shared_ptr<LibrarySnapshotService> snapshots;
  std::shared_ptr<UnsyncedBandsController> unsyncedBands;
};

using CloudBackupServiceFactory = std::function<std::shared_ptr<CloudBackupService>(CloudBackupInputs)>;

}  // namespace qv
