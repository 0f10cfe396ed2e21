#pragma once

// The cloud backup service over the library snapshots, the backup store and
// the device identity.

#include "auth/auth_service.h"
#include "backup/cloud_backup_service.h"
#include "backup/snapshot_scratch_space.h"
#include "core/stream.h"

#include <QFuture>
#include <QHash>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class OneShotTimers;

// The whole cloud restore download may take this long.
inline constexpr std::chrono::milliseconds kCloudRestoreLimit{120'000};
// An automatic backup renews the account's backup at most this often.
inline constexpr std::chrono::hours kAutomaticBackupInterval{24};
// A downloaded backup may inflate to at most this many bytes.
inline constexpr qint64 kDefaultInflatedLimit = 512LL * 1024 * 1024;

// A step run after a restore, named for its log line.
struct RestoreBackfill {
  QString name;
  std::function<QCoro::Task<>(const Repositories&)> run;
};

// The backfills of bundled artwork and logos, in their order.
std::vector<RestoreBackfill> bundledRestoreBackfills();

// How the cloud backup service works its files and waits.
struct AccountCloudBackupOptions {
  // Compresses the file at the first path into the second (gzip level 6).
  std::function<void(const QString& source, const QString& target)> compress;
  std::vector<RestoreBackfill> backfills = bundledRestoreBackfills();
  qint64 inflatedLimit = kDefaultInflatedLimit;
  // Null: the system timers. Must outlive the service.
  OneShotTimers* timers = nullptr;
  // Empty: the private scratch root.
  QString scratchRoot{};
};

// The cloud backup of the account (see CloudBackupService). Automatic
// backups run one at a time (a pass that finds one running or the service
// quiesced does nothing); manual operations work in every state. Built by
// create(); UI thread.
class AccountCloudBackupService final : public CloudBackupService,
                                        public std::enable_shared_from_this<AccountCloudBackupService> {
 public:
  using Options = AccountCloudBackupOptions;

  static std::shared_ptr<AccountCloudBackupService> create(CloudBackupInputs inputs, Options options = Options());

  void bindAuth(std::shared_ptr<AuthService> auth, std::function<QCoro::Task<bool>(QString uid)> mayRunUnattended,
                std::function<QCoro::Task<>()> awaitLibrarySettled, std::function<void()> reportBackupSettled) override;
  QCoro::Task<> quiesce() override;
  void resume() override;
  QCoro::Task<CloudBackupStatus> status(QString uid) override;
  QCoro::Task<LibraryBackupSummary> buildSummary() override;
  QCoro::Task<DeviceSnapshotSummary> backUpNow(QString uid, std::optional<LibraryBackupSummary> library = std::nullopt,
                                               std::optional<DeviceSnapshotSummary> replacing = std::nullopt) override;
  QCoro::Task<std::optional<DeviceSnapshotSummary>> backUpAutomatically(QString uid) override;
  QCoro::Task<LibraryRestoreResult> restore(QString uid, QString slotId) override;
  QCoro::Task<> removeLegacySnapshot(QString uid, QString slotId) override;
  QDateTime statusFetchDeadlineStart(const QString& uid) override;
  void clearStatusFetchDeadline(const QString& uid) override;
  Stream<QString> automaticBackupCompleted() const override { return completed_.stream(); }
  DeviceIdentity& identity() const override { return *inputs_.deviceIdentity; }

  // Whether an automatic pass is under way (tests).
  bool hasPassInFlight() const { return inFlight_.has_value(); }

 private:
  struct Bindings {
    std::shared_ptr<AuthService> auth;
    std::function<QCoro::Task<bool>(QString)> mayRunUnattended;
    std::function<QCoro::Task<>()> awaitLibrarySettled;
    std::function<void()> reportBackupSettled;
  };

  AccountCloudBackupService(CloudBackupInputs inputs, Options options);
  void startPass(std::optional<AuthUser> user);
  QCoro::Task<> automaticPass(std::optional<AuthUser> user, quint64 pass);
  QCoro::Task<DeviceSnapshotSummary> backUpIn(QString path, QString uid, QString deviceId, QString deviceName,
                                              LibraryBackupSummary library,
                                              std::optional<DeviceSnapshotSummary> replacing);
  QCoro::Task<LibraryRestoreResult> restoreIn(QString path, QString uid, QString slotId);
  OneShotTimers& timers() const;

  CloudBackupInputs inputs_;
  Options options_;
  SnapshotScratchSpace scratch_;
  std::optional<Bindings> bindings_;
  std::optional<Subscription> authSubscription_;
  std::optional<QFuture<void>> inFlight_;
  quint64 passes_ = 0;
  bool running_ = false;
  bool quiesced_ = false;
  QHash<QString, QDateTime> statusFetchStarts_;
  StreamController<QString> completed_;
};

}  // namespace qv
