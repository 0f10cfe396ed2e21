#pragma once

#include "main/exit/dock_exit_observer.h"
#include "main/root_view.h"
#include "repositories/settings_repository.h"
#include "settings/display_settings.h"
#include "settings/shared_preferences.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace qv {

class ActiveBandController;
class ActiveSyncController;
class AppDatabase;
class AppLifecycle;
class AuthService;
class BandLogoService;
class BandManager;
class BandSyncEngines;
class CloudBackupService;
class CloudLaunchGuard;
class DeletedBandsController;
class DeviceIdentity;
class DockedVideoSwitch;
class DriftRepositories;
class ErasedBandsController;
class JoinApiClient;
class LibrarySnapshotService;
class RemoteBackupStore;
class LocalAudioPlayerController;
class MarketingConsentStore;
class MessageBarHost;
class RemoteErasureStore;
class RemoteMemberStore;
class RevisionedBlobTransport;
class SongArtSync;
class SpotifyPlayerController;
class SyncFailedBandsController;
class SyncNowController;
class SyncStatusController;
class TermsAcceptance;
class TermsAcceptanceRemote;
class UnsyncedBandsController;
class WindowPlacement;
class YoutubePlayerController;

// What start-up builds, handed to every slot so that each can use what the
// steps before it built and leave what it builds for the steps after it.
// The first three members come from the two preparing stages and are shared
// by every attempt; the rest belong to one attempt of the builder.
//
// Thread: the UI thread. Lives as long as the process (a failed attempt's
// context too: its objects are left behind, not torn down).
struct StartupContext {
  QString dataDirectory;
  std::shared_ptr<AuthService> auth;
  // None until the window placement is built.
  std::shared_ptr<WindowPlacement> placement;

  // Whether the system's own document-store client is used.
  bool cloud = false;
  std::shared_ptr<AppDatabase> database;
  // Every repository and store, over `database`.
  std::shared_ptr<DriftRepositories> repositories;
  bool lockUnavailable = false;
  // The device preferences, for the steps and controllers below app/main.
  PreferencesSource preferences = processPreferences();
  // The library settings table (the aggregate's member).
  std::shared_ptr<const SettingsRepository> settingsRepository;
  // Filled by the settings steps; the root view hands it down.
  DisplaySettings displaySettings;
  std::shared_ptr<DockedVideoSwitch> dockedVideoHidden;
  // Stopped at exit: YouTube, then Spotify.
  std::vector<std::shared_ptr<DockedPlayer>> players;
  // The local audio player, built last of the three; lives as long as the
  // process.
  std::shared_ptr<LocalAudioPlayerController> localAudioPlayer;
  // The launch guard's settling of its marker, run at exit.
  ExitAction lastWrites;
  // Stops the active band's cloud work at exit (cloud only).
  ExitAction quiesce;
  std::shared_ptr<DockExitObserver> exitObserver;
  // The root view; an empty root page when no slot built one.
  std::unique_ptr<QWidget> rootView;
  // What the root view shows its notices on and runs its update check over
  // (none without settings); set by the builder before the root view slot.
  MessageBarHost* messages = nullptr;
  std::optional<RootViewUpdates> rootUpdates;

  // The owner of the builder's listeners and detached work.
  std::shared_ptr<QObject> owner = std::make_shared<QObject>();
  // Follows the application's state for the lifecycle observers.
  std::shared_ptr<AppLifecycle> lifecycle;
  // The sync controllers, created empty.
  std::shared_ptr<SyncStatusController> syncStatus;
  std::shared_ptr<SyncNowController> syncNow;
  std::shared_ptr<ActiveSyncController> activeSync;
  // The band-state controllers, loaded by the band-state steps.
  std::shared_ptr<ActiveBandController> activeBand;
  std::shared_ptr<UnsyncedBandsController> unsyncedBands;
  std::shared_ptr<SyncFailedBandsController> syncFailedBands;
  std::shared_ptr<ErasedBandsController> erasedBands;
  std::shared_ptr<DeletedBandsController> deletedBands;
  // The services of later work; each none until its service exists, and the
  // cloud ones none without the cloud.
  std::shared_ptr<LibrarySnapshotService> snapshots;
  std::shared_ptr<DeviceIdentity> deviceIdentity;
  std::shared_ptr<JoinApiClient> bandService;
  std::shared_ptr<RemoteErasureStore> erasureStore;
  std::shared_ptr<BandManager> bandManager;
  std::shared_ptr<CloudLaunchGuard> launchGuard;
  std::shared_ptr<YoutubePlayerController> youtube;
  std::shared_ptr<SpotifyPlayerController> spotify;
  std::shared_ptr<RemoteBackupStore> backupStore;
  // The logos and artwork publishing side, and the artwork fetching side.
  std::shared_ptr<RevisionedBlobTransport> publishingTransport;
  std::shared_ptr<RevisionedBlobTransport> fetchingTransport;
  std::shared_ptr<BandLogoService> bandLogos;
  std::shared_ptr<SongArtSync> songArtSync;
  std::shared_ptr<CloudBackupService> cloudBackup;
  std::shared_ptr<MarketingConsentStore> marketingConsent;
  std::shared_ptr<TermsAcceptanceRemote> termsRemote;
  std::shared_ptr<TermsAcceptance> termsAcceptance;
  // Pushes the band hub over a view (BandMenuState's opener); empty until
  // the band hub screen exists.
  std::function<void(QWidget* view)> bandHubOpener;
  // Read when the band hub opens; empty without the cloud.
  std::function<std::shared_ptr<RemoteMemberStore>()> memberStoreFactory;
  // The per-band engine factory the root view hands the home view; empty
  // without the cloud.
  std::function<std::unique_ptr<BandSyncEngines>(QString bandId)> engineFactory;
  // Work to run once after the root view's first frame: the builder hands
  // its root to scheduleAfterRootFirstFrame (shell_slots.h), which sets the
  // flag so that a later call schedules the work no second time.
  std::vector<std::function<void()>> afterRootFirstFrame;
  mutable bool afterRootFirstFrameScheduled = false;
};

}  // namespace qv
