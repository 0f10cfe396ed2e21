#pragma once

#include "auth/auth_service.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <memory>
#include <optional>

namespace qv {

class ActiveSyncController;
class BandLogoService;
class BandManager;
class CloudBackupService;
class CloudLaunchGuard;
class SongArtSync;
class SyncNowController;

// The services the sign-in passes of start-up drive; each may be absent
// (its step is then skipped). Captured by value; in the running program all
// live for the process.
struct CloudPasses {
  // The owner of the start-up's detached work (required): once it is gone,
  // as when a test tears its start-up down, a pass stops before its next
  // step and reports nothing more to the guard, whose writes would reach a
  // library nobody owns.
  QPointer<const QObject> owner;
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<CloudLaunchGuard> guard;
  std::shared_ptr<BandManager> bandManager;
  std::shared_ptr<BandLogoService> bandLogos;
  std::shared_ptr<SongArtSync> songArtSync;
  std::shared_ptr<CloudBackupService> cloudBackup;
  std::shared_ptr<ActiveSyncController> activeSync;
  std::shared_ptr<SyncNowController> syncNow;
};

// The auth-state listener, for one event: tells crash reporting whether a
// user is signed in; without a user the guard is cleared for the sign-out;
// with one, and only when the guard lets unattended work run for the uid,
// the backup pass is reported settled at once when no backup will run (no
// backup service, or an anonymous user), then the bootstrap runs and is
// reported settled (also when it failed, whose error then goes on), then
// the logos are flushed and the artwork is flushed and fetched. Without a
// guard nothing holds the work back and nothing is reported to one.
// Failures go to the caller.
QCoro::Task<> onAuthState(CloudPasses passes, std::optional<AuthUser> user);

// The guard's attended pass: with a user signed in, the bootstrap and its
// settled report, the logo flush, the artwork flush and fetch, the current
// engines resumed while the guard is attended or armed, then the backup
// reported settled at once or after the automatic backup (also when it
// failed). Nothing without a user.
QCoro::Task<> attendedPass(CloudPasses passes);

// The cloud backup's after-restore action: the bootstrap, a sync now, then
// the owed artwork fetched.
QCoro::Task<> afterRestore(CloudPasses passes);

// The guard's listener: resumes the current engines while the guard is in
// its attended pass or armed.
void onGuardChanged(const CloudPasses& passes);

}  // namespace qv
