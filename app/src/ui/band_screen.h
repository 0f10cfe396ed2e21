#pragma once

// The band hub screen as the band-hub opener builds it (the screen itself
// is screens/band_hub's BandScreen).

#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qv {

class ActiveBandController;
class ActiveSyncController;
class AuthService;
class CarryOverFailuresController;
class DeletedBandsController;
class ErasedBandsController;
class BandLogoService;
class BandManager;
class CloudBackupService;
class CloudLaunchGuard;
class LibrarySnapshotService;
class MarketingConsentStore;
class RemoteMemberStore;
class Repositories;
class SyncFailedBandsController;
class SyncNowController;
class SyncStatusController;
class TermsAcceptance;
class UnsyncedBandsController;

// The five time limits of the band hub, in the order the composition
// passes them.
struct BandScreenLimits {
  // The longest sync hold after a sign-in.
  std::chrono::seconds syncHoldCeiling{60};
  // On resume, a backup status fetched less than this long ago is kept.
  std::chrono::seconds backupStatusRefreshInterval{30};
  // Passed by the composition; the hub reads no third limit.
  std::chrono::seconds unusedThirdLimit{30};
  // A backup status fetch running longer shows as timed out.
  std::chrono::seconds backupStatusTimeout{10};
  // The wait before an e-mail code may be sent again.
  std::chrono::seconds emailCodeResendDelay{60};
  friend bool operator==(const BandScreenLimits&, const BandScreenLimits&) = default;
};

// Everything the band hub is built with. Absent services are null.
struct BandScreenInputs {
  std::shared_ptr<const Repositories> repositories;
  std::shared_ptr<BandManager> bandManager;
  std::shared_ptr<ActiveBandController> activeBand;
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<UnsyncedBandsController> unsyncedBands;
  std::shared_ptr<SyncFailedBandsController> syncFailedBands;
  // The band manager's three band-id sets; null ones count as empty.
  std::shared_ptr<ErasedBandsController> erasedBands;
  std::shared_ptr<DeletedBandsController> deletedBands;
  std::shared_ptr<CarryOverFailuresController> carryOverFailures;
  std::shared_ptr<SyncStatusController> syncStatus;
  std::shared_ptr<SyncNowController> syncNow;
  std::shared_ptr<ActiveSyncController> activeSync;
  std::shared_ptr<CloudLaunchGuard> launchGuard;
  // None without the cloud.
  std::function<std::shared_ptr<RemoteMemberStore>()> memberStoreFactory;
  std::shared_ptr<LibrarySnapshotService> snapshots;
  std::shared_ptr<CloudBackupService> cloudBackup;
  std::shared_ptr<MarketingConsentStore> marketingConsent;
  std::shared_ptr<TermsAcceptance> termsAcceptance;
  std::shared_ptr<BandLogoService> bandLogos;
  BandScreenLimits limits;
  std::optional<QString> pendingJoinCode;
  // Where non-fatal errors are reported.
  std::function<void(std::exception_ptr error, const QString& stack)> nonFatalErrors;
};

// Builds the band hub screen; the caller owns it.
using BandScreenBuilder = std::function<QWidget*(BandScreenInputs)>;

}  // namespace qv
