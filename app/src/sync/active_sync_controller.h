#pragma once

#include "sync/remote/remote_entity_store.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

// Erases one song or setlist document of a band from the cloud.
using RemoteEraseHandler =
    std::function<QCoro::Task<EraseOutcome>(QString bandId, ErasableCollection collection, QString docId)>;

// What the home view installs for the engines of the band it shows.
struct ActiveSyncHandlers {
  // Stops the band's engines when it is the current band.
  std::function<void(const QString& bandId)> stopActiveBand{};
  // Starts them when it is the current band.
  std::function<void(const QString& bandId)> resumeActiveBand{};
  // Starts the current band's engines.
  std::function<void()> resumeCurrentEngines{};
  // Binds the current band's own-role mirror again.
  std::function<void(const QString& bandId)> restartOwnRoleListener{};
  // Stops the current band's engines and completes when their
  // cancellations have finished.
  std::function<QCoro::Task<>()> quiesceActiveBand{};
};

// The handles through which start-up, exit and the band hub stop, resume,
// restart and quiesce the active band's engines without holding them, the
// band whose roster or own role was last invalidated, and the remote-erase
// handler (none when the cloud app did not start). Created empty at
// start-up; an operation without its handler does nothing. UI thread.
class ActiveSyncController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Installs the home view's five handlers in place of earlier ones and
  // gives the installation's number.
  quint64 installHandlers(ActiveSyncHandlers handlers);
  // Clears the five handlers when `installation` is still the current one,
  // so that engines disposed after their successor was installed leave the
  // successor's handlers in place.
  void clearHandlers(quint64 installation);

  void stopActiveBand(const QString& bandId) const;
  void resumeActiveBand(const QString& bandId) const;
  void resumeCurrentEngines() const;
  // Runs the restart-own-role handler when one is installed; in any case
  // records the band as changedBandId and notifies.
  void restartOwnRoleListener(const QString& bandId);
  // Records the band as changedBandId and notifies: screens showing that
  // band's roster or invitations refresh.
  void invalidateRosterCache(const QString& bandId);
  // Awaits the quiesce handler; completes at once without one.
  QCoro::Task<> quiesceActiveBand() const;

  // The band of the last restart or invalidation; none before either.
  const std::optional<QString>& changedBandId() const { return changedBandId_; }

  // Installed by start-up when the cloud app started.
  void setRemoteEraseHandler(RemoteEraseHandler handler) { remoteErase_ = std::move(handler); }
  // Empty when the cloud app did not start.
  const RemoteEraseHandler& remoteEraseHandler() const { return remoteErase_; }

 Q_SIGNALS:
  // A restart of the own-role listener or a roster invalidation.
  void changed();

 private:
  ActiveSyncHandlers handlers_;
  quint64 installation_ = 0;
  std::optional<QString> changedBandId_;
  RemoteEraseHandler remoteErase_;
};

}  // namespace qv
