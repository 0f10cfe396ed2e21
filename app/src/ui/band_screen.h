#pragma once

// The band hub screen as the band-hub opener builds it. The screen belongs
// to the band hub; until it exists, no opener is bound.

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

// The five time limits of the band hub, in its declared order.
struct BandScreenLimits {
  std::chrono::seconds first{60};
  std::chrono::seconds second{30};
  std::chrono::seconds third{30};
  std::chrono::seconds fourth{10};
  std::chrono::seconds fifth{60};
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
