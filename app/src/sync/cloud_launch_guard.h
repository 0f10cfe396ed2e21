#pragma once

// The launch guard of the cloud work as start-up wires it: whether
// unattended cloud work may run after this launch, the passes that settle
// its marker, and the attended pass start-up installs. Its implementation
// belongs to the band sync engine; until it exists, start-up has no guard.

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

class SettingsRepository;
class SyncStatusController;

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
  // Back to undecided on sign-out.
  virtual void clearForSignOut() = 0;
  // The last writes at exit: waits for a pending settle, then settles.
  virtual QCoro::Task<> settleForExit() = 0;
  // The work of an attended pass; runAttendedPhase runs it.
  virtual void setAttendedPass(std::function<QCoro::Task<>()> pass) = 0;
  virtual QCoro::Task<> runAttendedPhase() = 0;
  // Whether an attended pass has started and not settled, and whether the
  // guard is armed.
  virtual bool inAttendedPhase() const = 0;
  virtual bool isArmed() const = 0;

 Q_SIGNALS:
  void changed();
};

// Builds the guard with a provider of the current build number, the
// settings repository and the sync status controller.
using CloudLaunchGuardFactory = std::function<std::shared_ptr<CloudLaunchGuard>(
    std::function<QCoro::Task<QString>()> buildNumber, std::shared_ptr<const SettingsRepository> settings,
    std::shared_ptr<SyncStatusController> syncStatus)>;

}  // namespace qv
