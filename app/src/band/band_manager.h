#pragma once

// The band manager as start-up, the cloud backup and the band sync engines
// call it. It belongs to accounts and bands; until it exists, every step
// that needs it is skipped.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

class ActiveBandController;
class ActiveSyncController;
class AuthService;
class DeletedBandsController;
class ErasedBandsController;
class JoinApiClient;
class RemoteErasureStore;
class Repositories;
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
};

using BandManagerFactory = std::function<std::shared_ptr<BandManager>(BandManagerInputs)>;

}  // namespace qv
