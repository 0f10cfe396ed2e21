#pragma once

// The main window content for one band: the Songs and Setlists tabs in an
// indexed stack that keeps both alive, the two process-wide keys (Ctrl+Tab,
// Ctrl+B), the trash entry of the global menu, the band's start-up
// maintenance and the version checks. The home view builds one per shown
// band; a new band gets a new shell, the same band keeps its shell and hands
// it new inputs.
//
// Thread: the UI thread, like every view.

#include "art/song_scoped_file_store.h"
#include "main/root_view.h"
#include "records/band.h"
#include "sync/active_sync_controller.h"
#include "ui/band_chip_data.h"
#include "ui/library_screens.h"

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QKeyEvent;
class QStackedWidget;

namespace qv {

class EarlyKeyHandlerRegistration;
class RemoteMemberStore;
class Repositories;
class SyncStatusController;
class TabActive;

// The library's screens and services every tab shell is built with; the
// same for every band (the integrator fills it from StartupNeighbours and
// StartupContext).
struct ShellServices {
  TabScreenBuilder songListScreen;                                         // empty: the Songs tab without neighbours
  TabScreenBuilder setlistListScreen;                                      // empty: the stand-in Setlists page
  TrashScreenBuilder trashScreen;                                          // empty: no trash opener
  SongEditScreenBuilder songEditScreen;                                    // empty: no song editor
  ChartViewOpener openChartView;                                           // empty: titles open nothing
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
  // The orphan sweep keeps files changed at or after this time (a file is
  // written before its row); the process's start unless tests move it.
  QDateTime orphanFilesSparedSince = SongScopedFileStore::processStartTime();
};

// How many start-up maintenances are running now, in the whole process
// (tests wait for none before the database closes).
int runningStartupMaintenances();

// A band's tab shell as the home view holds it: built for one band and
// handed that band's later inputs while it stays the shown band.
class TabShellView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // Takes the new name, flags, sync status controller, seeded-now flag and
  // erase handler of the same band and shows them in place. Another band's
  // inputs are ignored: a new band gets a new shell.
  virtual void takeInputs(TabShellInputs inputs) = 0;
};

namespace detail {

class AppTabShell : public TabShellView {  // objectName "AppTabShell"
  Q_OBJECT
 public:
  // Registers the two keys, starts the maintenance and the minimum-version
  // check, binds the trash entry and, after the first frame, runs the update
  // check. `inputs.repositories` must be set.
  explicit AppTabShell(TabShellInputs inputs, QWidget* parent = nullptr);
  // Unregisters both keys and ends both subscriptions; the trash opener
  // stays bound for the next shell.
  ~AppTabShell() override;

  // Refreshes both band chips in place.
  void takeInputs(TabShellInputs inputs) override;

  // 0: Songs, 1: Setlists.
  int selectedTab() const { return selected_; }
  // Shows `tab` (0 or 1; anything else is ignored) and tells both screens.
  void select(int tab);
  const QString& bandId() const { return inputs_.bandId; }

  // What both tabs show in their band chip now.
  BandChipData bandChip() const;
  // The page of `tab` (its screen or stand-in), inside its TabActive; null
  // until the shell was placed.
  TabScreen* tabScreen(int tab) const;

 protected:
  // The tabs are built once the shell stands under a theme, so that they
  // measure with it (at the latest when it is first shown).
  bool event(QEvent* event) override;

 private:
  void placeTabsUnderTheme();
  bool canHandleGlobalNavigation() const;
  bool interceptTabSwitch(const QKeyEvent& event);
  bool interceptBandsHub(const QKeyEvent& event);
  void followIdentity();
  void bindTrashOpener();
  void watchTrash();
  void buildTabs();
  TabScreen* buildTab(int tab);
  void refreshBandChips();
  void showSelected();

  TabShellInputs inputs_;
  int selected_ = 0;
  bool signedOut_;
  bool tabsBuilt_ = false;
  QStackedWidget* stack_;
  std::array<QWidget*, 2> hosts_{};
  std::array<TabActive*, 2> active_{};
  std::array<TabScreen*, 2> screens_{};
  std::unique_ptr<EarlyKeyHandlerRegistration> tabSwitchKey_;
  std::unique_ptr<EarlyKeyHandlerRegistration> bandsHubKey_;
};

}  // namespace detail
}  // namespace qv
