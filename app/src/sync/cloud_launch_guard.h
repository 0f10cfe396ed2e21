#pragma once

// The launch guard of the cloud work a launch starts by itself (the band
// bootstrap, the band's engines, the automatic backup, the artwork and logo
// transfers): whether that work may run after this launch, the passes that
// settle its marker, and the attended pass start-up installs. A build whose
// unattended cloud work ended the process in two launches in a row is held
// back until the user starts an attended pass (MarkerLaunchGuard).
//
// States:
//
//   from       event                                  to
//   undecided  mayRunUnattended answers true          armed, marker set, 30 s window
//   undecided  mayRunUnattended answers false         paused
//   armed      the window ends, both passes settled,  armed, marker clear
//              the foreground left, or exit
//   paused     runAttendedPhase                       paused, marker set, attended
//                                                     phase (the engines may run)
//   paused in  the phase settles                      armed, no strikes, no
//   a phase                                           tripped build
//   any        clearForSignOut                        undecided, keys cleared
//
// A decision is made once per signed-in uid and process unless a sign-out
// clears it.

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

class SettingsRepository;
class SyncStatusController;

// undecided: nothing decided for the signed-in user yet; armed: unattended
// work may run (the marker may be set); paused: the guard has tripped.
enum class CloudGuardState { undecided, armed, paused };

// UI thread. Emits changed() whenever its state changes.
class CloudLaunchGuard : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~CloudLaunchGuard() override;

  // Whether unattended cloud work may run now for `uid`.
  virtual QCoro::Task<bool> mayRunUnattended(QString uid) = 0;
  // The launch's bootstrap, respectively backup, pass settled (the guard
  // disarms once both did).
  virtual void reportBootstrapSettled() = 0;
  virtual void reportBackupSettled() = 0;
  // The application left the resumed state.
  virtual void reportLeftResumed() = 0;
  // Back to undecided on sign-out, every key cleared; a failing write of the
  // keys reaches the caller.
  virtual QCoro::Task<> clearForSignOut() = 0;
  // The last writes at exit: waits for a pending settle, then settles.
  virtual QCoro::Task<> settleForExit() = 0;
  // The work of an attended pass; runAttendedPhase runs it.
  virtual void setAttendedPass(std::function<QCoro::Task<>()> pass) = 0;
  virtual QCoro::Task<> runAttendedPhase() = 0;
  // Whether an attended pass has started and not settled.
  virtual bool inAttendedPhase() const = 0;
  virtual CloudGuardState state() const = 0;
  bool isArmed() const { return state() == CloudGuardState::armed; }

 Q_SIGNALS:
  void changed();
};

// Builds the guard with a provider of the current build number, the
// settings repository and the sync status controller.
using CloudLaunchGuardFactory = std::function<std::shared_ptr<CloudLaunchGuard>(
    std::function<QCoro::Task<QString>()> buildNumber, std::shared_ptr<const SettingsRepository> settings,
    std::shared_ptr<SyncStatusController> syncStatus)>;

}  // namespace qv
