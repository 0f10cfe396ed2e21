#pragma once

// The band manager as start-up, the cloud backup, the band sync engines and
// the band hub call it (DeviceBandManager, band_manager_service.h, is the
// one of the running program).

#include "keyboard/one_shot_timers.h"
#include "records/band.h"
#include "repositories/repositories.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class ActiveBandController;
class ActiveSyncController;
class AuthService;
class CarryOverFailuresController;
class DeletedBandsController;
class ErasedBandsController;
class JoinApiClient;
class RemoteErasureStore;
class RemoteMemberStore;
class UnsyncedBandsController;

// UI thread; lives as long as the process.
class BandManager {
 public:
  virtual ~BandManager();

  // Brings the device's bands in line with the user's bands on the band
  // service; never fails.
  virtual QCoro::Task<> bootstrapFromCloud() = 0;
  // Repairs the active band after the library was replaced.
  virtual QCoro::Task<> reconcileActiveBandAfterRestore() = 0;
  // The fate probes of one band: after a permission denial (never fails),
  // and before a batch of remote removals (true: the band is gone and was
  // dealt with).
  virtual QCoro::Task<> reconcileErasureAfterDenial(QString bandId) = 0;
  virtual QCoro::Task<bool> reconcileBandFateBeforeRemovals(QString bandId) = 0;

  // The band hub's operations. Failures: JoinApiException (its message()
  // is shown), JoinLocalPhaseException, InputLimitException, and state
  // errors whose texts the hub knows ("Not signed in" first of all).
  virtual QCoro::Task<> bootstrapWithRecovery() = 0;
  virtual bool isDeletionPendingFor(const QString& uid) const = 0;
  virtual QCoro::Task<> switchTo(QString bandId) = 0;
  // Refuses (InputLimitException) a band over the cloud's song or setlist
  // limit.
  virtual QCoro::Task<> validateBandForCloud(Band band) = 0;
  virtual QCoro::Task<Band> createBand(Band band, QString displayName, QString name) = 0;
  virtual QCoro::Task<Band> joinBand(QString code, QString displayName) = 0;
  virtual QCoro::Task<> leaveBand(Band band, std::shared_ptr<RemoteMemberStore> memberStore) = 0;
  virtual QCoro::Task<> deleteBand(Band band) = 0;
  virtual QCoro::Task<> renameBand(Band band, QString name) = 0;
  virtual QCoro::Task<QString> rotateCode(Band band) = 0;
  virtual QCoro::Task<> renameOwnMember(Band band, QString name, std::shared_ptr<RemoteMemberStore> memberStore) = 0;
  virtual QCoro::Task<Band> createLocalBand(QString name) = 0;
  virtual bool isLocalOnly(const Band& band) const = 0;
  virtual QCoro::Task<> renameLocalBand(Band band, QString name) = 0;
  virtual QCoro::Task<BandMergeResult> mergeLocalBandInto(Band source, Band target) = 0;
  virtual QCoro::Task<std::optional<QString>> captureCarryOverToken() = 0;
  virtual QCoro::Task<> carryOverMemberships(std::optional<QString> previousIdToken, QString previousUid) = 0;
  virtual QCoro::Task<QStringList> forgetAccountLinkedBands(QString ownerUid) = 0;
  // The leave and delete gestures' fate question: false when no answer
  // came within 3 s.
  virtual QCoro::Task<bool> probeBandFate(QString bandId) = 0;
  // The bands whose access did not carry over to this account; null for a
  // manager that keeps none.
  virtual std::shared_ptr<CarryOverFailuresController> carryOverFailuresController() const { return nullptr; }
  // The band service client the manager talks to; null for a manager
  // without one.
  virtual std::shared_ptr<JoinApiClient> bandService() const { return nullptr; }
};

// Removing a band's logo files (the band logo store's, or a test's).
struct BandLogoFiles {
  // The published files but the one of `keepRevision`, when given.
  std::function<QCoro::Task<>(QString bandId, std::optional<qint64> keepRevision)> removeBandFiles;
  // Every file of the band, pending and published.
  std::function<QCoro::Task<>(QString bandId)> removeAllBandFiles;
};

// What the band manager is built with; every pointer outlives it.
struct BandManagerInputs {
  std::shared_ptr<ActiveBandController> activeBand;
  std::shared_ptr<ActiveSyncController> activeSync;
  std::shared_ptr<JoinApiClient> bandService;
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<const Repositories> repositories;
  std::shared_ptr<DeletedBandsController> deletedBands;
  std::shared_ptr<ErasedBandsController> erasedBands;
  // None when the cloud app did not start.
  std::shared_ptr<RemoteErasureStore> erasureStore;
  // The repositories again, in their second role.
  std::shared_ptr<const Repositories> bandRepositories;
  std::shared_ptr<UnsyncedBandsController> unsyncedBands;
  // Empty members: no logo files to remove.
  BandLogoFiles logoFiles{};
  // The manager's time limits; null: the system's.
  OneShotTimers* timers = nullptr;
  // The exit guard the band switch's settings write runs under (label,
  // action); empty: the action runs unguarded.
  std::function<QCoro::Task<>(QString label, std::function<QCoro::Task<>()> action)> exitGuard{};
};

using BandManagerFactory = std::function<std::shared_ptr<BandManager>(BandManagerInputs)>;

}  // namespace qv
