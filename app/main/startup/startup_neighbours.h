#pragma once

// The services of later work that the builder wires in, each through the
// seam its own area declares. An empty member means that service does not
// exist yet: the builder skips every step that needs it (docs/startup.md
// lists what then happens). Tests fill them with recording fakes; each later
// piece of work hands in its own.

#include "art/sync/revisioned_blob_transport.h"
#include "art/sync/song_art_sync.h"
#include "auth/sync_identity_to_auth.h"
#include "backup/cloud_backup_service.h"
#include "backup/device_identity.h"
#include "backup/library_snapshot_service.h"
#include "band/band_logo_service.h"
#include "band/band_manager.h"
#include "band/terms_acceptance.h"
#include "import/tour_library.h"
#include "reference/cloud_players.h"
#include "sync/band_sync_engines.h"
#include "sync/cloud_launch_guard.h"
#include "sync/remote/remote_entity_store.h"
#include "ui/band_screen.h"
#include "ui/foundation/screen_awake.h"
#include "ui/library_screens.h"

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AuthService;

// The cloud document stores the builder makes (cloud only). Empty members
// take the own Firestore client's stores over the shared client.
struct CloudStoreFactories {
  std::function<std::shared_ptr<RemoteErasureStore>(std::shared_ptr<AuthService>)> erasureStore;
  std::function<std::shared_ptr<RemoteMemberStore>(std::shared_ptr<AuthService>)> memberStore;
  // A document reader of one band collection ("songs" or "setlists").
  std::function<std::shared_ptr<ServerDocReader>(std::shared_ptr<AuthService>, QString collection)> documentReader;
  std::function<std::shared_ptr<RemoteEntityStore>(std::shared_ptr<AuthService>)> songStore;
  std::function<std::shared_ptr<RemoteEntityStore>(std::shared_ptr<AuthService>)> setlistStore;
  std::function<std::shared_ptr<RemoteEntityStore>(std::shared_ptr<AuthService>,
                                                   std::function<QCoro::Task<QStringList>(QString bandId)> cachedIds)>
      noteStore;
  // eraseRemoteDoc.
  std::function<QCoro::Task<EraseOutcome>(ServerDocReader& reader, QString bandId, QString docId,
                                          std::function<QCoro::Task<>()> cleanup, QString updatedBy)>
      eraseRemoteDoc;
};

// Empty by default.
struct StartupNeighbours {
  // Reference players.
  YoutubePlayerFactory youtubePlayer;
  SpotifyPlayerFactory spotifyPlayer;
  // Band sync engine.
  CloudLaunchGuardFactory cloudLaunchGuard;
  BandSyncEnginesFactory bandSyncEngines;
  CloudStoreFactories cloudStores;
  // Accounts, sign-in and bands.
  SyncIdentityToAuth syncIdentityToAuth;
  BandManagerFactory bandManager;
  // Where the band manager's service client talks; none: the build
  // environment's band service (tests aim it at their loopback fake).
  std::optional<QString> bandServiceBaseUrl;
  BandLogoServiceFactory bandLogoService;
  BandLogoFetchInstaller buildBandLogoFetch;
  TermsAcceptanceRemoteFactory termsAcceptanceRemote;
  MarketingConsentStoreFactory marketingConsentStore;
  TermsAcceptanceFactory termsAcceptance;
  // Artwork, song files and backup.
  DeviceIdentityFactory deviceIdentity;
  LibrarySnapshotServiceFactory snapshotService;
  RestBackupStoreBuilder buildRestBackupStore;
  RevisionedBlobTransportFactory blobTransport;
  SongArtSyncFactory songArtSync;
  CloudBackupServiceFactory cloudBackup;
  // Band hub screen.
  BandScreenBuilder bandScreen;
  // Import and export: the first-run library the home view seeds on a fresh
  // install (empty: nothing is seeded), and its later artwork upgrade.
  std::function<QCoro::Task<FirstRunBands>(const Repositories& repositories, QString authorId)> seedFirstRunBands;
  std::function<QCoro::Task<int>(const Repositories& repositories)> backfillFirstRunTourArt;
  // The library's screens, which the tab shell and the home view build.
  TabScreenBuilder songListScreen;
  TabScreenBuilder setlistListScreen;
  TrashScreenBuilder trashScreen;
  SongEditScreenBuilder songEditScreen;
  ChartViewOpener openChartView;
  BatchImportOfOpenedFiles batchImport;
  // The stage view's screen-awake facility; null: the platform's.
  ScreenAwake* screenAwake = nullptr;
};

}  // namespace qv
