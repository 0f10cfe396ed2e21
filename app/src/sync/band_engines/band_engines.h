#pragma once

// Everything that syncs one band: the songs, setlists and notes engines,
// started and stopped together, bound to sign-in, and the band's own-role
// mirror. It stamps the member's last sync on the server after successful
// syncs and keeps the band in the failed-bands set while its sync fails.
//
// Lifecycle:
//
//   forBand ──▶ built, stopped ──bindAuth──▶ following sign-in ──dispose──▶ gone
//
// While following sign-in, each engine starts itself on a sign-in unless
// `hold` answers true and stops on a sign-out (SyncEngine::bindAuth); this
// object adds what concerns the band as a whole: a sign-in of another
// account without a sign-out between stops all three, clears the failed
// bands and starts them again under the new account (unless held); every
// auth event rebinds the role mirror; a sign-out or account switch cancels
// the deferred stamp. Once the exit flag is set, start, bindAuth and
// restartOwnRoleMirror do nothing; stop and stopAndAwaitCancels still work.
//
// The member stamp is taken at most once per 300 s, measured on the
// monotonic clock, so that a stepped wall clock neither defers nor hurries
// it; a completion inside the spacing arms one deferred stamp for the rest
// of it.
//
// UI thread. Everything in the inputs outlives this object.

#include "core/stream.h"
#include "keyboard/one_shot_timers.h"
#include "sync/band_sync_engines.h"

#include <QDateTime>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

namespace qv {

class OwnRoleMirror;
class SyncEngine;
enum class BandCollection;

// The least spacing of two member stamps.
inline constexpr std::chrono::milliseconds kMemberStampInterval{300'000};

class BandEngines final : public QObject, public BandSyncEngines {
  Q_OBJECT
 public:
  explicit BandEngines(BandSyncEngineInputs inputs);
  ~BandEngines() override;

  void bindAuth(std::shared_ptr<AuthService> auth, std::function<bool()> hold) override;
  void start() override;
  void stop() override;
  QCoro::Task<> stopAndAwaitCancels() override;
  void restartOwnRoleMirror() override;
  void syncNow() override;
  void dispose() override;

  const QString& bandId() const { return bandId_; }
  const SyncEngine& engine(BandCollection collection) const;
  const OwnRoleMirror& roleMirror() const { return *roleMirror_; }

 private:
  void onAuthState(const std::optional<QString>& uid);
  void onStatusChanged();
  void onSyncCompleted();
  void stampIfHealthy();
  void cancelArmedStamp();
  void startEngines();
  void stopEngines();
  std::chrono::milliseconds monotonicNow() const;

  BandSyncEngineInputs inputs_;
  const QString bandId_;
  OneShotTimers& timers_;
  std::unique_ptr<SyncEngine> songs_;
  std::unique_ptr<SyncEngine> setlists_;
  std::unique_ptr<SyncEngine> notes_;
  std::unique_ptr<OwnRoleMirror> roleMirror_;
  std::function<bool()> hold_;
  Subscription authSub_;
  std::optional<QString> uid_;
  // When the last stamp was taken: the monotonic reading spaces the stamps,
  // the wall time is only logged.
  std::optional<std::chrono::milliseconds> lastStampMonotonic_;
  std::optional<QDateTime> lastStampAt_;
  std::optional<QDateTime> lastSeenSyncedAt_;
  bool firstIdleSeen_ = false;
  std::unique_ptr<OneShotTimer> stampTimer_;
  QMetaObject::Connection statusListener_;
  quint64 stampGeneration_ = 0;
};

// BandSyncEngines.forBand: the band's three engines, stopped, with its
// role mirror (30 s retry). bindAuth comes next.
std::unique_ptr<BandSyncEngines> forBand(BandSyncEngineInputs inputs);

}  // namespace qv
