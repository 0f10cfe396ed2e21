/*
 * Builds the two tab pages of one band in a stacked widget and ties them to process-wide state:
 * early key handlers, the trash and band menu states and the local identity. The constructor makes
 * empty hosts at once, but the pages follow only when a theme stands above the shell or it is
 * first shown, so select() and refreshBandChips() check tabsBuilt_ before touching them. A tab
 * change goes through select(), which tells the pages and lets showSelected() switch the stack.
 * New inputs and identity changes end in refreshBandChips(), which gives both pages a chip made
 * from inputs_ and signedOut_.
 */
#include "main/shell/app_tab_shell.h"

#include "config/build_info.h"
#include "core/background_task.h"
#include "core/listen_while_alive.h"
#include "db/exit_guard.h"
#include "keyboard/early_key_handlers.h"
#include "main/shell/song_list_playback.h"
#include "main/shell/stand_in_tab_pages.h"
#include "main/shell/startup_maintenance.h"
#include "menu/global_menu_controller.h"
#include "menu/menu_states.h"
#include "records/local_identity.h"
#include "repositories/repositories.h"
#include "repositories/trash/trash_streams.h"
#include "screens/songs/song_list_screen.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/tab_active.h"
#include "ui/library_screen.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "updates/update_check_controller.h"

#include <QKeyEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {
namespace {

// Pushes the band's trash over `context`; ends when it has left the stack.
QCoro::Task<> openTrash(QWidget* context, TrashScreenBuilder build, TrashScreenInputs inputs) {
  // The closure owns the builder and its inputs, so building the page needs nothing from the shell
  // that bound the opener.
  std::function<QWidget*()> screen = [build = std::move(build), inputs = std::move(inputs)] { return build(inputs); };
  QCoro::Task<> pushing = pushLibraryScreen(context, std::move(screen));
  co_await std::move(pushing);
}

// Takes the manifest client by value: the coroutine suspends while the build info loads, and a
// reference could dangle by the time checkOnce() gets it.
QCoro::Task<> checkMinSupportedVersion(std::optional<ManifestClient> manifest) {
  QCoro::Task<BuildInfo> building = BuildInfo::load();
  const BuildInfo build = co_await std::move(building);
  QCoro::Task<> checking = MinVersionGate::instance().checkOnce(build.version, std::move(manifest));
  co_await std::move(checking);
}

// Other modifiers may be held as well, so Ctrl+Shift+Tab, which Qt reports as Key_Backtab, passes
// too.
bool ctrlHeld(const QKeyEvent& event) { return event.modifiers().testFlag(Qt::ControlModifier); }

// Auto-repeat is left out so that holding Ctrl+Tab switches once instead of flipping between the
// tabs.
bool isKeyDown(const QKeyEvent& event) { return event.type() == QEvent::KeyPress && !event.isAutoRepeat(); }

}  // namespace

namespace detail {

// The parameter is moved from here, so the body reads inputs_ only. signedOut_ starts from the
// present uid, which leaves followIdentity() with nothing but changes to handle.
AppTabShell::AppTabShell(TabShellInputs inputs, QWidget* parent)
    : TabShellView(parent), inputs_(std::move(inputs)), signedOut_(!LocalIdentity::instance().uid()) {
  setObjectName(QStringLiteral("AppTabShell"));
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  fill->addWidget(stack_);
  for (int tab = 0; tab < 2; ++tab) {
    auto* host = new QWidget;
    host->setObjectName(standInTabName(tab).toLower() + QStringLiteral("-tab"));
    auto* hostFill = new QVBoxLayout(host);
    hostFill->setContentsMargins(0, 0, 0, 0);
    // selected_ is still 0 here, so the first TabActive starts active and the second inactive.
    active_[static_cast<size_t>(tab)] = new TabActive(host, tab == selected_);
    hosts_[static_cast<size_t>(tab)] = host;
    stack_->addWidget(host);
  }
  // Builds the pages now if the parent already stands under a theme; otherwise event() tries
  // again. It has to follow the loop, since the build uses hosts_ and active_.
  placeTabsUnderTheme();

  // Both handlers capture a bare this, so their registrations are members that the destructor
  // drops.
  tabSwitchKey_ = addEarlyKeyHandler([this](QKeyEvent& event) { return interceptTabSwitch(event); });
  bandsHubKey_ = addEarlyKeyHandler([this](QKeyEvent& event) { return interceptBandsHub(event); });
  followIdentity();
  // Not owned by the shell: a failure after the shell went must still be
  // reported; runStartupMaintenance decides what counts as abandoned.
  runDetached(QStringLiteral("Startup maintenance"),
              runStartupMaintenance(QPointer<const QObject>(this), inputs_.repositories, inputs_.bandId,
                                    inputs_.orphanFilesSparedSince));
  bindTrashOpener();
  watchTrash();
  afterFirstFrame(this, [this] {
    // Read when the first frame is done, so inputs taken before then count; later ones no longer
    // change this check.
    const bool seededNow = inputs_.seededNow;
    // Yields null after a seeding launch, and also once the shell is gone, because the QPointer
    // clears itself.
    std::function<QWidget*()> dialogContext = [shell = QPointer<QWidget>(this), seededNow]() -> QWidget* {
      return seededNow ? nullptr : shell.data();
    };
    runDetached(this, QStringLiteral("Update check"), runUpdateCheck(inputs_.services.updates, dialogContext));
  });
  runDetached(this, QStringLiteral("Minimum version check"),
              checkMinSupportedVersion(inputs_.services.updates.manifest));
}

AppTabShell::~AppTabShell() {
  // Unregistered first, so that no key press reaches a shell whose pages are being deleted.
  tabSwitchKey_.reset();
  bandsHubKey_.reset();
  // Their band chips point into the sync status controller that inputs_
  // may hold last, so they go first.
  for (TabScreen*& screen : screens_) {
    // Deleting a page also takes it out of its host, so QWidget's destructor, which frees the
    // hosts, does not meet it again. Left to that destructor, the pages would go after inputs_ had
    // already been destroyed. Pages that were never built are null, and deleting null does
    // nothing.
    delete screen;
    screen = nullptr;
  }
}

void AppTabShell::takeInputs(TabShellInputs inputs) {
  if (inputs.bandId != inputs_.bandId) return;
  // Kept until the screens hold the new chip: theirs points into it.
  const std::shared_ptr<SyncStatusController> previousStatus = std::move(inputs_.syncStatus);
  // Only the fields assigned here follow the new inputs; repositories, services and
  // orphanFilesSparedSince stay as the shell was built with.
  inputs_.band = std::move(inputs.band);
  inputs_.bandName = std::move(inputs.bandName);
  inputs_.cloudBand = inputs.cloudBand;
  inputs_.unsynced = inputs.unsynced;
  inputs_.erased = inputs.erased;
  inputs_.deletedByManager = inputs.deletedByManager;
  inputs_.syncStatus = std::move(inputs.syncStatus);
  inputs_.seededNow = inputs.seededNow;
  inputs_.remoteErase = std::move(inputs.remoteErase);
  // Bound again because the opener was given the earlier remoteErase.
  bindTrashOpener();
  refreshBandChips();
}

// Reparenting or polishing may have put a theme above the shell, so both try the build again. The
// event goes on to the base class in every case.
bool AppTabShell::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) {
    placeTabsUnderTheme();
  } else if (event->type() == QEvent::Show && !tabsBuilt_) {
    // Shown outside every theme: the tabs paint with the fallback.
    buildTabs();
    showSelected();
  }
  return TabShellView::event(event);
}

void AppTabShell::placeTabsUnderTheme() {
  if (tabsBuilt_ || !findThemeOf(this)) return;
  buildTabs();
  showSelected();
}

void AppTabShell::select(int tab) {
  if (tab != 0 && tab != 1) return;
  selected_ = tab;
  // Before the build only selected_ changes; buildTab() passes it to each page later.
  if (tabsBuilt_) {
    for (TabScreen* screen : screens_) screen->setSelectedTab(tab);
  }
  showSelected();
}

BandChipData AppTabShell::bandChip() const {
  BandChipData chip;
  chip.bandName = inputs_.bandName;
  chip.isCloudBand = inputs_.cloudBand;
  chip.band = inputs_.band;
  // A bare pointer that stays valid only while the shell shares ownership of the controller, so
  // chips must be replaced before it is released.
  chip.syncStatus = inputs_.cloudBand ? inputs_.syncStatus.get() : nullptr;
  chip.unsynced = inputs_.unsynced;
  chip.erased = inputs_.erased;
  chip.deletedByManager = inputs_.deletedByManager;
  chip.signedOut = signedOut_;
  return chip;
}

// at() throws std::out_of_range for anything but 0 and 1; a negative tab becomes a huge index.
TabScreen* AppTabShell::tabScreen(int tab) const { return screens_.at(static_cast<size_t>(tab)); }

// The shortcuts give way to a running coach tour, an open global menu and any state in which the
// shell's route is not the current one.
bool AppTabShell::canHandleGlobalNavigation() const {
  if (FirstRunCoachTour::instance().isRunning()) return false;
  if (GlobalMenuController::instance().isOpen()) return false;
  return isRouteCurrent(this);
}

bool AppTabShell::interceptTabSwitch(const QKeyEvent& event) {
  const bool tabKey = event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab;
  if (!isKeyDown(event) || !tabKey || !ctrlHeld(event) || !canHandleGlobalNavigation()) return false;
  // With two tabs, forward and backward lead to the same page, so Tab and Backtab share one
  // toggle.
  select(selected_ == 0 ? 1 : 0);
  return true;
}

bool AppTabShell::interceptBandsHub(const QKeyEvent& event) {
  if (!isKeyDown(event) || event.key() != Qt::Key_B || !ctrlHeld(event)) return false;
  BandMenuState& band = BandMenuState::instance();
  // Without an opener Ctrl+B is reported as not handled.
  if (!band.hasOpener() || !canHandleGlobalNavigation()) return false;
  band.openFromShortcut(this);
  return true;
}

void AppTabShell::followIdentity() {
  listenWhileAlive<std::optional<QString>>(this, LocalIdentity::instance().identityChanges(),
                                           [this](const std::optional<QString>& uid) {
                                             const bool signedOut = !uid;
                                             // Going from one uid to another leaves the chip as it
                                             // is; only crossing between signed in and signed out
                                             // needs a refresh.
                                             if (signedOut == signedOut_) return;
                                             signedOut_ = signedOut;
                                             refreshBandChips();
                                           });
}

void AppTabShell::bindTrashOpener() {
  if (!inputs_.services.trashScreen) return;
  // Copies instead of this: the opener stays in the process-wide TrashMenuState and can be called
  // after the shell is gone.
  TrashScreenBuilder build = inputs_.services.trashScreen;
  TrashScreenInputs trash{inputs_.repositories, inputs_.bandId, inputs_.remoteErase};
  TrashMenuState::instance().bindOpener([build, trash](QWidget* context) { return openTrash(context, build, trash); });
}

void AppTabShell::watchTrash() {
  listenWhileAlive<bool>(
      this,
      abandonWatchOnExit(QStringLiteral("trash watch"), watchTrashHasItems(*inputs_.repositories, inputs_.bandId)),
      [](const bool& hasItems) { TrashMenuState::instance().setHasItems(hasItems); }, reportWatchStreamError);
}

void AppTabShell::buildTabs() {
  // Set before building, so that an event arriving meanwhile does not start a second build.
  tabsBuilt_ = true;
  for (int tab = 0; tab < 2; ++tab) {
    TabScreen* built = buildTab(tab);
    screens_[static_cast<size_t>(tab)] = built;
    hosts_[static_cast<size_t>(tab)]->layout()->addWidget(built);
  }
}

TabScreen* AppTabShell::buildTab(int tab) {
  TabScreenInputs screen;
  screen.repositories = inputs_.repositories;
  screen.bandId = inputs_.bandId;
  screen.selectedTab = selected_;
  // The page may keep this callback; once the shell is gone a call does nothing.
  screen.selectTab = [shell = QPointer<AppTabShell>(this)](int index) {
    if (shell) shell->select(index);
  };
  screen.bandChip = bandChip();
  screen.memberStoreFactory = inputs_.services.memberStoreFactory;
  screen.songEditScreen = inputs_.services.songEditScreen;
  screen.openChartView = inputs_.services.openChartView;
  const TabScreenBuilder& builder = tab == 0 ? inputs_.services.songListScreen : inputs_.services.setlistListScreen;
  // Built before its host takes it, under the host's theme all the same.
  const BuildingFor building(hosts_[static_cast<size_t>(tab)]);
  if (builder) return builder(std::move(screen));
  if (tab == 0) {
    // Reads screen.repositories, so it must run before screen is moved from.
    SongListNeighbours songs = withReferencePlayback(SongListNeighbours{}, screen.repositories);
    return new SongListScreen(std::move(screen), std::move(songs));
  }
  return new StandInTabPage(tab, std::move(screen), inputs_.services.updates.downloadPage,
                            hosts_[static_cast<size_t>(tab)]);
}

void AppTabShell::refreshBandChips() {
  // Nothing is lost before the build, as buildTab() takes the chip of that moment.
  if (!tabsBuilt_) return;
  for (TabScreen* screen : screens_) screen->setBandChip(bandChip());
}

void AppTabShell::showSelected() {
  QWidget* shown = hosts_[static_cast<size_t>(selected_)];
  // The shown tab first, so that the focus leaving the hidden one can land
  // in it; a disabled tab takes no focus.
  shown->setEnabled(true);
  stack_->setCurrentWidget(shown);
  // After select(1), for example, host 1 is already enabled and shown, and this loop makes host 0
  // inactive and disabled.
  for (int tab = 0; tab < 2; ++tab) {
    const bool selected = tab == selected_;
    active_[static_cast<size_t>(tab)]->setActive(selected);
    if (!selected) hosts_[static_cast<size_t>(tab)]->setEnabled(false);
  }
}

}  // namespace detail
}  // namespace qv
