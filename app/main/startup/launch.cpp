#include "main/startup/launch.h"

#include "analytics/desktop_diagnostics.h"
#include "analytics/desktop_reporting.h"
#include "analytics/desktop_telemetry.h"
#include "art/sync/cloud_song_art_sync.h"
#include "art/sync/rest_revisioned_blob_transport.h"
#include "backup/account_cloud_backup_service.h"
#include "backup/device_identity.h"
#include "backup/library_snapshot_service.h"
#include "backup/rest_backup_store.h"
#include "band/band_logo_file_store.h"
#include "band/band_logo_resolver.h"
#include "band/band_manager_service.h"
#include "band/identity_sync.h"
#include "band/logos/band_logo_fetch.h"
#include "band/logos/cloud_band_logo_service.h"
#include "band/terms_acceptance.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/worker_run.h"
#include "db/exit_guard.h"
#include "db/migrations/library_schema.h"
#include "import/tour_library.h"
#include "keyboard/early_key_handlers.h"
#include "main/app_entry.h"
#include "main/exit/unsaved_changes_question.h"
#include "main/platform/app_exit_requests.h"
#include "main/platform/widget_window_controller.h"
#include "main/process_objects.h"
#include "main/screens/window_screens.h"
#include "main/shell/song_list_playback.h"
#include "main/startup/artwork_slots.h"
#include "main/startup/cloud_stores.h"
#include "main/startup/firebase_auth_start.h"
#include "main/startup/font_licenses.h"
#include "main/startup/player_slots.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/settings_slots.h"
#include "main/startup/shell_slots.h"
#include "main/startup/startup_context.h"
#include "menu/global_menu_controller.h"
#include "records/local_identity.h"
#include "review/review_navigation_observer.h"
#include "review/review_prompt.h"
#include "screens/band_hub/band_screen.h"
#include "screens/chart_view/chart_view_screen.h"
#include "screens/editor/song_edit_builder.h"
#include "screens/import/batch_import_dialog.h"
#include "screens/setlists/setlist_list_screen.h"
#include "screens/setlists/setlist_pickers.h"
#include "screens/songs/song_list_screen.h"
#include "screens/trash/trash_screen.h"
#include "settings/shared_preferences.h"
#include "sync/band_engines/band_engines.h"
#include "sync/marker_launch_guard.h"
#include "sync/remote/loading_cloud_stores.h"
#include "ui/chrome/window_resize_edges.h"
#include "ui/file_dialogs.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/theme/button_style.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/shortcut_tooltip.h"
#include "ui/window/app_window.h"
#include "ui/window/desktop_window_placement_controller.h"
#include "ui/window/screen_info.h"

#include <QFontDatabase>
#include <QMainWindow>

namespace qv {

namespace {

// The band manager with the logo store's file removal and the band switch
// under the exit guard.
std::shared_ptr<BandManager> landedBandManager(BandManagerInputs inputs) {
  inputs.logoFiles.removeBandFiles = [](QString bandId, std::optional<qint64> keep) {
    return bandLogoFileStore().removeBandFiles(std::move(bandId), keep);
  };
  inputs.logoFiles.removeAllBandFiles = [](QString bandId) {
    return bandLogoFileStore().removeAllBandFiles(std::move(bandId));
  };
  inputs.exitGuard = [](QString label, std::function<QCoro::Task<>()> action) {
    return abandonOnExit(std::move(label), std::move(action));
  };
  return std::make_shared<DeviceBandManager>(std::move(inputs));
}

// The window's first text would read the system's font configuration and
// list its fonts on the UI thread, several milliseconds; a worker does it
// while the library opens. Qt locks its font database for it, so a UI
// thread that needs a font sooner waits for that work instead of repeating it.
void prepareFontDatabaseOnWorker() {
  (void)runOnWorker([] { (void)QFontDatabase::families(); });
}

}  // namespace

// The services of later work that exist already.
StartupNeighbours landedNeighbours() {
  StartupNeighbours neighbours;
  neighbours.bandManager = &landedBandManager;
  // The local identity follows the sign-in.
  neighbours.syncIdentityToAuth = [](std::shared_ptr<AuthService> auth,
                                     std::shared_ptr<const Repositories> repositories) {
    return syncIdentityToAuth(*auth, std::move(repositories), LocalIdentity::instance());
  };
  // Song artwork exchanged with the band through the cloud.
  neighbours.blobTransport = [](std::shared_ptr<AuthService> auth) {
    std::shared_ptr<CloudDocuments> documents = loadingCloudDocuments(processCloudModule(), auth);
    return RestRevisionedBlobTransport::production(std::move(auth), std::move(documents));
  };
  neighbours.songArtSync = [](SongArtSyncInputs inputs) { return CloudSongArtSync::create(std::move(inputs)); };
  // Band logos: published over the transport the band logos slot builds,
  // and downloaded by the process's resolver once signed in to the cloud.
  neighbours.bandLogoService = [](const BandRepository& bands, std::shared_ptr<RevisionedBlobTransport> transport,
                                  BandLogoPublishGate gate) -> std::shared_ptr<BandLogoService> {
    return CloudBandLogoService::create(bands, std::move(transport), std::move(gate));
  };
  neighbours.buildBandLogoFetch = [](std::shared_ptr<AuthService> auth) {
    std::shared_ptr<CloudDocuments> documents = loadingCloudDocuments(processCloudModule(), auth);
    installBandLogoResolver(std::make_shared<StoredBandLogoResolver>(
        bandLogoFileStore(), buildBandLogoFetch(std::move(auth), std::move(documents))));
  };
  // Library snapshots and the cloud backup of the account.
  neighbours.deviceIdentity =
      [](std::shared_ptr<const SettingsRepository> settings) -> std::shared_ptr<DeviceIdentity> {
    return std::make_shared<SettingsDeviceIdentity>(
        std::move(settings),
        SettingsDeviceIdentity::systemPlatform([]() -> LocalIdentity& { return LocalIdentity::instance(); }));
  };
  neighbours.snapshotService = [](AppDatabase& database) { return std::make_shared<LibrarySnapshotService>(database); };
  neighbours.buildRestBackupStore = &buildRestBackupStore;
  neighbours.cloudBackup = [](CloudBackupInputs inputs) -> std::shared_ptr<CloudBackupService> {
    return AccountCloudBackupService::create(std::move(inputs));
  };
  // With the bundled assets.
  neighbours.seedFirstRunBands = [](const Repositories& repositories, QString authorId) {
    return seedFirstRunBands(repositories, std::move(authorId));
  };
  neighbours.backfillFirstRunTourArt = [](const Repositories& repositories) {
    return backfillFirstRunTourArt(repositories);
  };
  // The chart lookup remembers its picker's sheet type on the device.
  neighbours.songEditScreen = songEditScreenBuilder({.preferences = processPreferences()}, processPdfEngine());
  // Several files handed to the program go through the batch import.
  neighbours.batchImport = batchImportOfOpenedFiles();
  neighbours.openChartView = chartViewOpener(landedChartViewServices());
  neighbours.songListScreen = [](TabScreenInputs inputs) -> TabScreen* {
    SongListNeighbours songs = withReferencePlayback(SongListNeighbours{}, inputs.repositories);
    songs.addSongsToSetlist = &addSongsToSetlist;
    return new SongListScreen(std::move(inputs), std::move(songs));
  };
  neighbours.setlistListScreen = [](TabScreenInputs inputs) -> TabScreen* {
    return new SetlistListScreen(std::move(inputs));
  };
  neighbours.trashScreen = [](TrashScreenInputs inputs) -> QWidget* { return new TrashScreen(std::move(inputs)); };
  neighbours.bandScreen = [](BandScreenInputs inputs) -> QWidget* { return new BandScreen(std::move(inputs)); };
  neighbours.youtubePlayer = dockedYoutubePlayerFactory();
  neighbours.spotifyPlayer = dockedSpotifyPlayerFactory();
  // Band sync: the engine factory reaches it only when the cloud app
  // started, the store factories likewise.
  neighbours.bandSyncEngines = &forBand;
  neighbours.cloudLaunchGuard =
      [](std::function<QCoro::Task<QString>()> buildNumber, std::shared_ptr<const SettingsRepository> settings,
         std::shared_ptr<SyncStatusController> syncStatus) -> std::shared_ptr<CloudLaunchGuard> {
    return std::make_shared<MarkerLaunchGuard>(std::move(buildNumber), std::move(settings), std::move(syncStatus));
  };
  neighbours.termsAcceptanceRemote = [](std::shared_ptr<AuthService> auth) -> std::shared_ptr<TermsAcceptanceRemote> {
    return loadingTermsAcceptance(processCloudModule(), std::move(auth));
  };
  neighbours.marketingConsentStore = [](std::shared_ptr<AuthService> auth) -> std::shared_ptr<MarketingConsentStore> {
    return loadingMarketingConsent(processCloudModule(), std::move(auth));
  };
  // Acceptances stay pending on the device while there is no remote.
  neighbours.termsAcceptance = [](std::shared_ptr<TermsAcceptanceRemote> remote, PreferencesSource preferences) {
    return std::make_shared<TermsAcceptance>(std::move(remote), std::move(preferences));
  };
  return neighbours;
}

ChartViewServices landedChartViewServices() {
  ChartViewServices chartView;
  chartView.reviewPrompt = &ReviewPrompt::instance();
  chartView.reviewNavigation = &ReviewNavigationObserver::instance();
  chartView.coachTour = &FirstRunCoachTour::instance();
  chartView.menu = &GlobalMenuController::instance();
  chartView.songEditScreen = songEditScreenBuilder({.preferences = processPreferences()}, processPdfEngine());
  chartView.addSongsToSetlist = &addSongsToSetlist;
  return chartView;
}

QCoro::Task<> launchQuorvella(QuorvellaStartup* startup) {
  registerBundledFontLicense();
  QCoro::Task<> running = startup->run();
  co_await std::move(running);
}

bool startQuorvella(QMainWindow* window, QvHostWindow* host) {
  prepareFontDatabaseOnWorker();
  // Everything here lives as long as the process, which ends without
  // running destructors.
  auto* exitRequests = new AppExitRequests();
  try {
    exitRequests->installSignalHandlers();
  } catch (const StateError& error) {
    debugLog(error.message());
    return false;
  }
  // Tooltips of shortcut data attached to widgets follow the theme of the
  // view they are in.
  installShortcutTooltips();
  installThemeButtonStyle();
  // Every key reaches the early handlers (the coach tour's) before a view.
  installEarlyKeyDispatcher();
  auto* controller = new WidgetWindowController(window);
  setAppWindowController(controller);
  new WindowResizeEdges(window, *controller);
  auto* messages = new MessageBarHost(window);
  auto* screens = new WindowScreens(window, messages, systemTimers(), {},
                                    [host](QWidget* content) { host->attachContent(content); });
  StartupEnvironment environment;
  environment.window = controller;
  environment.presenter = screens;
  environment.exitRequests = exitRequests;
  environment.messages = messages;
  environment.databaseSchema = [] { return quorvellaSchema(); };
  fillSettingsSlots(environment.hooks);
  fillArtworkSlots(environment.hooks);
  fillPlayerSlots(environment.hooks);
  fillShellSlots(environment.hooks, landedNeighbours(), window);
  environment.hooks.cloudAuthStart = firebaseAuthStart();
  configureDesktopReporting(productionReportingSetup(processReportsPreference(), processPreferences()));
  environment.hooks.telemetry = [](StartupContext&) {
    runDetached(QStringLiteral("Desktop telemetry"), initDesktopTelemetry());
  };
  environment.hooks.diagnostics = [](StartupContext&) { initDesktopDiagnostics(); };
  environment.hooks.fileDialogOpen = [] { return fileDialogInFlight(); };
  environment.hooks.confirmExitWithUnsavedChanges = [] {
    return confirmExitWithUnsavedChanges(appNavigatorKey(), processUnsavedChangesGuard());
  };
  environment.hooks.placementController = [controller](StartupContext& context) -> QCoro::Task<> {
    context.placement =
        std::make_shared<DesktopWindowPlacementController>(*controller, *new QtScreenInfo, context.preferences);
    co_return;
  };
  auto* startup = new QuorvellaStartup(std::move(environment));
  runDetached(QStringLiteral("Start-up"), launchQuorvella(startup));
  return true;
}

}  // namespace qv
