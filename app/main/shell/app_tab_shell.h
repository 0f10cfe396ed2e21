#pragma once

#include "main/root_view.h"
#include "records/band.h"
#include "sync/active_sync_controller.h"
#include "ui/library_screens.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace qv {

class Repositories;
class SyncStatusController;

// The library's screens and services every tab shell is built with; the
// same for every band (the integrator fills it from StartupNeighbours and
// StartupContext).
struct ShellServices {
  TabScreenBuilder songListScreen;                                         // empty: the stand-in Songs page
  TabScreenBuilder setlistListScreen;                                      // empty: the stand-in Setlists page
  TrashScreenBuilder trashScreen;                                          // empty: no trash opener
  std::function<std::shared_ptr<RemoteMemberStore>()> memberStoreFactory;  // empty without cloud
  RootViewUpdates updates;  // main/root_view.h: settings, manifest client, download page
};

struct TabShellInputs {
  std::shared_ptr<const Repositories> repositories;
  Band band;
  QString bandId;
  QString bandName;
  bool cloudBand = false;
  bool unsynced = false;
  bool erased = false;
  bool deletedByManager = false;
  std::shared_ptr<SyncStatusController> syncStatus;  // null unless sync runs
  bool seededNow = false;
  RemoteEraseHandler remoteErase;  // sync/active_sync_controller.h
  ShellServices services;
};

}  // namespace qv
