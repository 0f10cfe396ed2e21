/*
 * Installs the slot that turns a filled StartupContext and the neighbour screens into the root
 * view. The slot gathers the home page's inputs when it runs and stores a copy in a builder
 * function for later use, while the app inputs partly point into the context and at process-wide
 * objects. It must run after the slots whose results it reads, and it leaves the view in
 * c.rootView for the sequence.
 */
#include "main/startup/root_slot.h"

#include "art/song_art_repository.h"
#include "art/watched_song_art_service.h"
#include "core/background_task.h"
#include "main/platform/platform_screen_awake.h"
#include "main/process_objects.h"
#include "main/shell/app_home.h"
#include "main/shell/app_tab_shell.h"
#include "main/shell/quorvella_app.h"
#include "main/startup/startup_context.h"
#include "metronome/metronome_click_engine.h"
#include "repositories/drift_repositories.h"

#include <QWidget>

namespace qv {
namespace {

// The context has no rootUpdates when it has no settings; the shell then gets a default value in
// their place.
ShellServices shellServicesOf(const StartupNeighbours& n, const StartupContext& c) {
  return ShellServices{.songListScreen = n.songListScreen,
                       .setlistListScreen = n.setlistListScreen,
                       .trashScreen = n.trashScreen,
                       .songEditScreen = n.songEditScreen,
                       .openChartView = n.openChartView,
                       .memberStoreFactory = c.memberStoreFactory,
                       .updates = c.rootUpdates.value_or(RootViewUpdates{})};
}

AppHomeInputs homeInputsOf(const StartupNeighbours& n, const StartupContext& c) {
  return AppHomeInputs{.repositories = c.repositories,
                       .activeBand = c.activeBand,
                       .deletedBands = c.deletedBands,
                       .unsyncedBands = c.unsyncedBands,
                       .erasedBands = c.erasedBands,
                       .syncStatus = c.syncStatus,
                       .syncNow = c.syncNow,
                       .activeSync = c.activeSync,
                       .engineFactory = c.engineFactory,
                       .firstRun = FirstRunSeams{.seedFirstRunBands = n.seedFirstRunBands,
                                                 .backfillFirstRunTourArt = n.backfillFirstRunTourArt,
                                                 .songEditScreen = n.songEditScreen,
                                                 .batchImport = n.batchImport},
                       .services = shellServicesOf(n, c),
                       .buildTabShell = [](TabShellInputs inputs) -> TabShellView* {
                         return new detail::AppTabShell(std::move(inputs));
                       },
                       .timers = nullptr};
}

}  // namespace

void fillRootViewSlot(StartupSlots& hooks, std::shared_ptr<const StartupNeighbours> neighbours) {
  hooks.rootView = [n = std::move(neighbours)](StartupContext& c) {
    AppHomeInputs home = homeInputsOf(*n, c);
    QuorvellaAppInputs app;
    app.repositories = c.repositories;
    // Points into the context, which must therefore outlive the view; the startup keeps the
    // context of every attempt.
    app.display = &c.displaySettings;
    app.localAudio = c.localAudioPlayer;
    app.youtube = c.youtube;
    app.spotify = c.spotify;
    app.dockedVideoHidden = c.dockedVideoHidden;
    // A screen-awake object supplied by the neighbours wins over the process-wide one.
    app.screenAwake = n->screenAwake ? n->screenAwake : &processScreenAwake();
    app.activeBand = c.activeBand;
    app.artSize = &processLibraryArtSize();
    if (c.rootUpdates) app.updateDownloadPage = c.rootUpdates->downloadPage;
    app.metronome = &metronomeClickEngine();
    app.navigatorKey = &appNavigatorKey();
    app.lockUnavailable = c.lockUnavailable;
    app.messages = c.messages;
    // Captures home by value, because the slot's local variables are gone by the time the builder
    // may be called.
    app.buildHome = [home](QWidget* parent) { return new detail::AppHome(home, parent); };
    // One artwork service for every artwork view under the root, living as
    // long as the root view.
    auto songArt = std::make_shared<WatchedSongArtService>(c.repositories->songArt().shared_from_this());
    // Only a raw pointer goes to the app. The lambda connected to destroyed holds the shared
    // pointer, so the service is still there while QuorvellaApp's own destructor runs and is
    // disposed of afterwards.
    app.songArt = songArt.get();
    c.rootView = std::make_unique<QuorvellaApp>(std::move(app));
    QObject::connect(c.rootView.get(), &QObject::destroyed, [songArt] { songArt->dispose(); });
    return completedTask();
  };
}

}  // namespace qv
