#pragma once

// The cloud launch guard over a persistent marker in the settings table:
// set when unattended cloud work begins, cleared once it settled. A launch
// that finds the marker still set counts a strike; the second strike in a
// row trips the guard for the running build, which then holds unattended
// work back (the sync status shows paused) until an attended pass settles
// or another build runs. States and transitions: cloud_launch_guard.h.
//
// Keys: "cloud_guard.pending" ("true"/"false"), "cloud_guard.strikes" (an
// integer) and "cloud_guard.tripped_build" (the build, "" when not
// tripped). Each step's keys are written in one transaction.
//
// UI thread. The settings repository, the status controller and the timers
// outlive the guard.

#include "keyboard/one_shot_timers.h"
#include "sync/cloud_launch_guard.h"

#include <QFuture>
#include <chrono>
#include <optional>

namespace qv {

// After arming, the marker settles by itself once this window has passed.
inline constexpr std::chrono::milliseconds kCloudGuardMarkerWindow{30'000};

inline constexpr char16_t kCloudGuardPendingKey[] = u"cloud_guard.pending";
inline constexpr char16_t kCloudGuardStrikesKey[] = u"cloud_guard.strikes";
inline constexpr char16_t kCloudGuardTrippedBuildKey[] = u"cloud_guard.tripped_build";

class MarkerLaunchGuard final : public CloudLaunchGuard {
  Q_OBJECT
 public:
  // `runningBuild` gives the running build's number ("" or a failure: not
  // known, so a change of build cannot be told).
  MarkerLaunchGuard(std::function<QCoro::Task<QString>()> runningBuild,
                    std::shared_ptr<const SettingsRepository> settings, std::shared_ptr<SyncStatusController> status,
                    OneShotTimers* timers = nullptr);
  ~MarkerLaunchGuard() override;

  // Memoised per uid: the same uid gets the same answer (a failure too);
  // another uid decides again.
  QCoro::Task<bool> mayRunUnattended(QString uid) override;
  void reportBootstrapSettled() override;
  void reportBackupSettled() override;
  void reportLeftResumed() override;
  QCoro::Task<> clearForSignOut() override;
  QCoro::Task<> settleForExit() override;
  void setAttendedPass(std::function<QCoro::Task<>()> pass) override { attendedPass_ = std::move(pass); }
  // Joins the phase that is running.
  QCoro::Task<> runAttendedPhase() override;
  bool inAttendedPhase() const override { return attendedPhase_; }
  CloudGuardState state() const override { return state_; }

 private:
  QCoro::Task<bool> decide();
  QCoro::Task<std::optional<QString>> runningBuildOrNone();
  // Sets the marker and starts the window; the marker's write.
  QFuture<void> armMarker();
  // The settle's write of the keys (the last one when nothing is armed).
  QFuture<void> settle();
  QCoro::Task<> settleKeys(bool hadStrikes, bool hadTrip);
  void settleDetached();
  void settleIfBothResolved();
  void enterPaused(const QString& build);
  void setState(CloudGuardState state);
  QCoro::Task<> clearKeys();
  QCoro::Task<> attendedPhaseSteps(quint64 number);

  std::function<QCoro::Task<QString>()> runningBuild_;
  std::shared_ptr<const SettingsRepository> settings_;
  std::shared_ptr<SyncStatusController> status_;
  OneShotTimers& timers_;
  CloudGuardState state_ = CloudGuardState::undecided;
  int strikes_ = 0;
  std::optional<QString> trippedBuild_;
  std::optional<QFuture<bool>> decision_;
  std::optional<QString> decisionKey_;
  bool markerArmed_ = false;
  bool bootstrapSettled_ = false;
  bool backupSettled_ = false;
  std::unique_ptr<OneShotTimer> watchdog_;
  std::function<QCoro::Task<>()> attendedPass_;
  std::optional<QFuture<void>> attendedRun_;
  quint64 attendedRuns_ = 0;
  std::optional<QFuture<void>> clearing_;
  quint64 clearings_ = 0;
  bool attendedPhase_ = false;
  std::optional<QFuture<void>> settleRun_;
};

}  // namespace qv
