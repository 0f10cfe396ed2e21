#pragma once

// One band's songs, setlists and notes engines and its own-role mirror, as
// the home view and start-up use them. forBand (sync/band_engines) builds
// them.

#include "sync/remote/remote_entity_store.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace qv {

class AuthService;
class DriftNoteSyncStore;
class DriftSetlistSyncStore;
class DriftSongSyncStore;
class MembershipRepository;
class OneShotTimers;
class SettingsRepository;
class SongRepository;
class SyncFailedBandsController;
class SyncStatusController;

// UI thread. Owned by the home view, which disposes of it.
class BandSyncEngines {
 public:
  virtual ~BandSyncEngines();

  // On each sign-in the engines start or sync now unless `hold` answers
  // true; on sign-out they stop; nothing once exit has begun.
  virtual void bindAuth(std::shared_ptr<AuthService> auth, std::function<bool()> hold) = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  // stop, then completes once the three engines' cancellations finished and
  // their last sent-writes ledger saves ended, so that the repositories may
  // close (exit quiesces the active band this way before the database
  // closes).
  virtual QCoro::Task<> stopAndAwaitCancels() = 0;
  virtual void restartOwnRoleMirror() = 0;
  virtual void syncNow() = 0;
  virtual void dispose() = 0;
};

// What forBand builds one band's engines from. The repositories and
// controllers outlive the engines.
struct BandSyncEngineInputs {
  QString bandId;
  std::shared_ptr<RemoteMemberStore> memberStore;
  const MembershipRepository* memberships = nullptr;
  std::shared_ptr<RemoteEntityStore> noteStore;
  const DriftNoteSyncStore* noteSync = nullptr;
  // The band manager's fate probes for this band.
  std::function<QCoro::Task<>()> reconcileErasureAfterDenial;
  std::function<QCoro::Task<bool>()> reconcileBandFateBeforeRemovals;
  std::shared_ptr<RemoteEntityStore> setlistStore;
  const DriftSetlistSyncStore* setlistSync = nullptr;
  const SettingsRepository* settings = nullptr;
  std::shared_ptr<RemoteEntityStore> songStore;
  const SongRepository* songs = nullptr;
  DriftSongSyncStore* songSync = nullptr;
  std::shared_ptr<SyncStatusController> syncStatus;
  std::shared_ptr<SyncFailedBandsController> syncFailedBands;
  // The timers and the monotonic clock of the engines, the member stamp, the
  // role mirror and the conflict copies; the system's when empty.
  OneShotTimers* timers = nullptr;
  std::function<std::chrono::milliseconds()> monotonic{};
};

// BandSyncEngines.forBand.
using BandSyncEnginesFactory = std::function<std::unique_ptr<BandSyncEngines>(BandSyncEngineInputs)>;

}  // namespace qv
