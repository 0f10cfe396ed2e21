/*
 * Wires the shell's services into the start-up slots: each fill function stores lambdas that run
 * later, take what earlier slots left in the StartupContext and leave their own service there.
 * Where a factory in the shared StartupNeighbours is empty, the matching context member stays
 * null, and later slots test for that. Most slots copy pointers as they stand when the slot runs,
 * so a service built afterwards is not seen; the band hub, the engine factory and the local audio
 * player's entry keep the context's address instead and read it on use. Listeners are tied to the
 * attempt's owner object or to the guard, and weak pointers keep the launch guard out of ownership
 * cycles.
 */
#include "main/startup/shell_slots.h"

#include "analytics/crash_reporting.h"
#include "art/song_art_repository.h"
#include "auth/auth_service.h"
#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "band/pending_join_code.h"
#include "band_service/join_api_client.h"
#include "config/build_info.h"
#include "config/env_config.h"
#include "core/background_task.h"
#include "core/build_env.h"
#include "core/listen_while_alive.h"
#include "core/log.h"
#include "core/process_state.h"
#include "core/runtime_module.h"
#include "db/app_database.h"
#include "main/exit/docked_player.h"
#include "main/startup/app_lifecycle.h"
#include "main/startup/cloud_passes.h"
#include "main/startup/cloud_stores.h"
#include "main/startup/remote_erase_handler.h"
#include "main/startup/root_slot.h"
#include "main/startup/startup_context.h"
#include "menu/menu_states.h"
#include "records/local_identity.h"
#include "reference/art_disk_cache.h"
#include "reference/audio/local_audio_player_controller.h"
#include "repositories/drift_repositories.h"
#include "repositories/song_sync_store.h"
#include "sync/active_sync_controller.h"
#include "sync/remote/loading_cloud_stores.h"
#include "sync/sync_now_controller.h"
#include "sync/sync_status_controller.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/library_screen.h"

#include <QWidget>

// Each slot is a plain lambda handing back its service's task: the task
// holds its own arguments, whereas a coroutine lambda's captures would be
// gone at its first suspension. The context outlives every task, and
// throughout a task is made in one statement and awaited in the next
// (docs/coroutines.md).

namespace qv {
namespace {

using Neighbours = std::shared_ptr<const StartupNeighbours>;

// Gives a ready value as a task, so that the plain lambdas below can answer at once without being
// coroutines themselves.
QCoro::Task<bool> answer(bool value) { co_return value; }

// `subscription` held until `owner` goes.
void holdUntilGone(QObject* owner, Subscription subscription) {
  // The heap copy belongs to the destroyed handler alone, which fires once. `owner` must not be
  // null: with no sender the handler would never run and the subscription would never be released.
  auto* held = new Subscription(std::move(subscription));
  QObject::connect(owner, &QObject::destroyed, [held] { delete held; });
}

// The process's artwork sync: a later attempt's replaces and disposes of it.
std::shared_ptr<SongArtSync>& processSongArtSync() {
  // Made on the first call and kept across attempts of the builder, which is how a later attempt
  // finds the sync of the one before it.
  static std::shared_ptr<SongArtSync> sync;
  return sync;
}
// Empties the slot when the process state is reset. The function-local static makes this work
// whatever the order in which source files initialise their globals.
const ProcessStateReset resetSongArtSync([] { processSongArtSync().reset(); });

// A player as the exit teardown stops it; found when exit comes, since the
// local audio player is built after the exit observer.
class DockedReferencePlayer final : public DockedPlayer {
 public:
  explicit DockedReferencePlayer(std::function<std::shared_ptr<ReferencePlayerController>()> player)
      : player_(std::move(player)) {}
  // The getter is asked anew on each call, and a player that does not exist yet counts as having
  // no track loaded.
  bool hasTrackLoaded() const override {
    const std::shared_ptr<ReferencePlayerController> player = player_();
    return player && player->hasTrackLoaded();
  }
  // A missing player gives an already finished task, so the caller can await the result without a
  // null check.
  QCoro::Task<> stop() override {
    const std::shared_ptr<ReferencePlayerController> player = player_();
    return player ? player->stop() : completedTask();
  }

 private:
  std::function<std::shared_ptr<ReferencePlayerController>()> player_;
};

// Copies the pointers as they stand now: a service that a later slot builds is missing from a
// result taken earlier.
CloudPasses passesOf(const StartupContext& c) {
  return CloudPasses{.owner = c.owner.get(),
                     .auth = c.auth,
                     .guard = c.launchGuard,
                     .bandManager = c.bandManager,
                     .bandLogos = c.bandLogos,
                     .songArtSync = c.songArtSync,
                     .cloudBackup = c.cloudBackup,
                     .activeSync = c.activeSync,
                     .syncNow = c.syncNow};
}

// Loads a controller and stores it only once loading has succeeded, so a throwing load leaves
// `slot` as it was and passes the error to whoever awaits the step. `settings` is taken by value
// to keep the repository alive across the suspension; `slot` is a reference into the context,
// which must therefore outlive the task.
template <class Controller>
QCoro::Task<> loadInto(std::shared_ptr<Controller>& slot, std::shared_ptr<const SettingsRepository> settings) {
  QCoro::Task<std::unique_ptr<Controller>> loading = Controller::load(*settings);
  std::unique_ptr<Controller> loaded = co_await std::move(loading);
  slot = std::move(loaded);
}

// The device's name labels this device's writes; a failing name leaves the
// label unset.
QCoro::Task<> labelDevice(std::shared_ptr<DeviceIdentity> identity) {
  // Whatever is thrown ends in the log, so a device that cannot be named does not fail the
  // deviceIdentity slot, whose task this is.
  try {
    QCoro::Task<QString> naming = identity->name();
    const QString name = co_await std::move(naming);
    LocalIdentity::instance().setUpdatedDevice(name);
  } catch (...) {
    debugLog(QStringLiteral("Device naming failed: ") + describeException(std::current_exception()));
  }
}

// Handed uncalled to the launch guard's factory, so the build information is read when the number
// is asked for and not while the slots run.
QCoro::Task<QString> currentBuildNumber() {
  QCoro::Task<BuildInfo> loading = BuildInfo::load();
  const BuildInfo info = co_await std::move(loading);
  co_return info.buildNumber;
}

// Sends local artwork before fetching what is owed; a flush that throws skips the fetch. The
// shared pointer in the coroutine's frame keeps the sync alive through both awaits, even if a
// later attempt replaces it in the process-wide slot meanwhile.
QCoro::Task<> flushThenFetch(std::shared_ptr<SongArtSync> sync) {
  QCoro::Task<> flushing = sync->flushPending();
  co_await std::move(flushing);
  QCoro::Task<> fetching = sync->fetchOwed();
  co_await std::move(fetching);
}

// Drops the number the sweep returns, giving a task without a result for runDetached.
QCoro::Task<> sweepArtCache() {
  QCoro::Task<int> sweeping = artDiskCache().sweep();
  co_await std::move(sweeping);
}

QCoro::Task<> openBandHub(QWidget* view, std::function<QWidget*()> build) {
  QCoro::Task<> pushing = pushLibraryScreen(view, std::move(build));
  co_await std::move(pushing);
}

void fillIdentityAndSync(StartupSlots& hooks, const Neighbours& n) {
  hooks.identityAndSync = [n](StartupContext& c) {
    // The returned subscription would otherwise be destroyed at the end of this statement; holding
    // it ties it to the attempt's owner.
    if (n->syncIdentityToAuth) holdUntilGone(c.owner.get(), n->syncIdentityToAuth(c.auth, c.repositories));
    c.syncStatus = std::make_shared<SyncStatusController>();
    // A cloud module that cannot be loaded shows in the sync status; the
    // library works on offline.
    if (c.cloud) {
      CloudModuleAccess* access = processCloudModule().get();
      // The listener sits on the process's cloud module and can outlast this attempt, so it holds
      // the status weakly and drops a message once that status is gone.
      access->setFailureListener(
          [status = std::weak_ptr<SyncStatusController>(c.syncStatus), access](const QString& message) {
            if (const auto shown = status.lock()) shown->reportError(message, access);
          });
      // A signed-in member's band will sync: the module's libraries load
      // off the UI thread once the first frame is shown.
      c.afterRootFirstFrame.push_back([auth = c.auth] {
        // Asked when the work runs, not when the slot does, so a sign-in or sign-out in between
        // counts.
        if (auth && auth->currentUser()) cloudModuleFile().preload();
      });
    }
    c.syncNow = std::make_shared<SyncNowController>();
    c.activeSync = std::make_shared<ActiveSyncController>();
    if (c.cloud) c.quiesce = [sync = c.activeSync] { return sync->quiesceActiveBand(); };
    return completedTask();
  };
  hooks.snapshotService = [n](StartupContext& c) {
    // The database must already be in the context when a factory is given, since it is
    // dereferenced here. Without a factory the cloud backup and the band hub receive a null
    // snapshot service.
    if (n->snapshotService) c.snapshots = n->snapshotService(*c.database);
    return completedTask();
  };
}

// In the order of kBandStateStepLabels, so that a failure names its step.
void fillBandState(StartupSlots& hooks) {
  // The type of the context member picks the controller: for c.activeBand, loadInto calls
  // ActiveBandController::load.
  hooks.bandState[0] = [](StartupContext& c) { return loadInto(c.activeBand, c.settingsRepository); };
  hooks.bandState[1] = [](StartupContext& c) { return loadInto(c.unsyncedBands, c.settingsRepository); };
  hooks.bandState[2] = [](StartupContext& c) { return loadInto(c.syncFailedBands, c.settingsRepository); };
  hooks.bandState[3] = [](StartupContext& c) { return loadInto(c.erasedBands, c.settingsRepository); };
  hooks.bandState[4] = [](StartupContext& c) { return loadInto(c.deletedBands, c.settingsRepository); };
}

void fillBandServiceAndPlayers(StartupSlots& hooks, const Neighbours& n, QWidget* window) {
  hooks.deviceIdentity = [n](StartupContext& c) {
    // With no identity the next slot leaves the band service client's id provider empty, and the
    // device label stays unset.
    if (!n->deviceIdentity) return completedTask();
    c.deviceIdentity = n->deviceIdentity(c.settingsRepository);
    return labelDevice(c.deviceIdentity);
  };
  hooks.bandServiceAndPlayers = [n, window](StartupContext& c) {
    // Built first because the launch guard's connection below and the artwork slot's both use it
    // as their sender.
    c.lifecycle = std::make_shared<AppLifecycle>(window);
    // Has to come before the band manager, which is given this pointer by value.
    if (c.cloud) c.erasureStore = withOwnFirestoreStores(n->cloudStores).erasureStore(c.auth);
    if (n->bandManager) {
      // The band manager is its only user here.
      DeviceIdProvider deviceId;
      if (c.deviceIdentity) deviceId = [identity = c.deviceIdentity] { return identity->id(); };
      // An address from the neighbours wins. The build environment's address is worked out either
      // way, as value_or evaluates its argument, but is used only when the neighbours give none.
      c.bandService = std::make_shared<JoinApiClient>(
          n->bandServiceBaseUrl.value_or(EnvConfig::addressesOf(buildEnv()).bandServiceBaseUrl), kJoinApiDefaultTimeout,
          std::move(deviceId));
      std::shared_ptr<const Repositories> repositories = c.repositories;
      // One repository aggregate fills both `repositories` and `bandRepositories`, so the manager
      // works on the same data under either name. The sync and band-state controllers must be in
      // the context by now, because their pointers are copied here.
      c.bandManager = n->bandManager(BandManagerInputs{.activeBand = c.activeBand,
                                                       .activeSync = c.activeSync,
                                                       .bandService = c.bandService,
                                                       .auth = c.auth,
                                                       .repositories = repositories,
                                                       .deletedBands = c.deletedBands,
                                                       .erasedBands = c.erasedBands,
                                                       .erasureStore = c.erasureStore,
                                                       .bandRepositories = repositories,
                                                       .unsyncedBands = c.unsyncedBands});
    }
    if (n->cloudLaunchGuard) {
      c.launchGuard = n->cloudLaunchGuard(currentBuildNumber, c.settingsRepository, c.syncStatus);
      c.lastWrites = [guard = c.launchGuard] { return guard->settleForExit(); };
      // The guard is the receiver, so Qt drops the connection when the guard goes and the raw
      // pointer in the lambda cannot outlive it. Only a change to hidden is reported; the other
      // states pass unheeded.
      QObject::connect(c.lifecycle.get(), &AppLifecycle::stateChanged, c.launchGuard.get(),
                       [guard = c.launchGuard.get()](AppLifecycleState state) {
                         if (state == AppLifecycleState::hidden) guard->reportLeftResumed();
                       });
    }
    // With both factories set c.players gets three entries; with neither it still gets one, for
    // the local audio player, which reports no track until that player exists.
    if (n->youtubePlayer) c.youtube = n->youtubePlayer();
    if (n->spotifyPlayer) c.spotify = n->spotifyPlayer();
    // Stopped at exit in this order, all three within the docks' limit.
    if (c.youtube) c.players.push_back(std::make_shared<DockedReferencePlayer>([p = c.youtube] { return p; }));
    if (c.spotify) c.players.push_back(std::make_shared<DockedReferencePlayer>([p = c.spotify] { return p; }));
    // The context lives as long as the process.
    c.players.push_back(std::make_shared<DockedReferencePlayer>(
        [context = &c]() -> std::shared_ptr<ReferencePlayerController> { return context->localAudioPlayer; }));
    return completedTask();
  };
}

void fillArtworkAndBackup(StartupSlots& hooks, const Neighbours& n) {
  hooks.backupStore = [n](StartupContext& c) {
    // While this stays null the cloudBackup slot does nothing, so no backup service is built or
    // bound to sign-in.
    if (n->buildRestBackupStore) c.backupStore = n->buildRestBackupStore(c.auth);
    return completedTask();
  };
  hooks.bandLogos = [n](StartupContext& c) {
    if (n->blobTransport) {
      // Asked twice, once for each side. Without the factory both stay null, and the logo service
      // and artwork sync are built with null transports.
      c.publishingTransport = n->blobTransport(c.auth);
      c.fetchingTransport = n->blobTransport(c.auth);
    }
    if (n->bandLogoService) {
      const bool cloud = c.cloud;
      // Decides for each band whether its logo may be published. The cloud flag is fixed now, but
      // the unsynced set is asked at each call: a band is refused while it is in that set and
      // allowed once it has left. Without that controller only the cloud flag and the band code
      // decide.
      BandLogoPublishGate gate = [cloud, unsynced = c.unsyncedBands](const Band& band) {
        return cloud && band.bandCode != QStringLiteral("LOCAL1") && !(unsynced && unsynced->contains(band.id));
      };
      // A logo service that throws while being built does not fail the slot; c.bandLogos stays
      // null and start-up goes on.
      try {
        c.bandLogos = n->bandLogoService(c.repositories->bands(), c.publishingTransport, std::move(gate));
      } catch (...) {
        debugLog(QStringLiteral("Band logo service unavailable: ") + describeException(std::current_exception()));
      }
    }
    // Called for its effect alone, and outside the try above, so an exception here does fail the
    // slot.
    if (c.cloud && n->buildBandLogoFetch) n->buildBandLogoFetch(c.auth);
    return completedTask();
  };
  hooks.songArtwork = [n](StartupContext& c) {
    if (!n->songArtSync) return completedTask();
    std::shared_ptr<AuthService> auth = c.auth;
    // The account is passed as functions, so the sync sees the user of the moment and not the one
    // at start-up. An anonymous user has a uid but answers false to signedInNotAnonymous. The band
    // gate is looser than the logo gate: it checks neither the cloud flag nor the band code. The
    // raw pointers refer to objects the context owns.
    c.songArtSync = n->songArtSync(SongArtSyncInputs{
        .currentUid = [auth]() -> std::optional<QString> {
          const std::optional<AuthUser> user = auth->currentUser();
          return user ? std::optional<QString>(user->uid) : std::nullopt;
        },
        .database = c.database.get(),
        .fetching = c.fetchingTransport,
        .signedInNotAnonymous =
            [auth] {
              const std::optional<AuthUser> user = auth->currentUser();
              return user && !user->isAnonymous;
            },
        .artwork = &c.repositories->songArt(),
        .store = &c.repositories->songArtStore(),
        .bandGate = [unsynced =
                         c.unsyncedBands](const QString& bandId) { return !(unsynced && unsynced->contains(bandId)); },
        .publishing = c.publishingTransport});
    // The exchange stores the new sync and hands back the one before it, which is null on a first
    // attempt. The old one is disposed of before the new one binds to local changes, so the two do
    // not both answer them.
    if (std::shared_ptr<SongArtSync> old = std::exchange(processSongArtSync(), c.songArtSync)) old->dispose();
    c.songArtSync->bindLocalChanges();
    QObject* owner = c.owner.get();
    std::shared_ptr<SongArtSync> sync = c.songArtSync;
    // Only a change to resumed starts a round. The owner is the receiver, so the connection ends
    // with it.
    QObject::connect(c.lifecycle.get(), &AppLifecycle::stateChanged, owner, [owner, sync](AppLifecycleState state) {
      if (state == AppLifecycleState::resumed)
        runDetached(owner, QStringLiteral("Artwork sync on resume"), flushThenFetch(sync));
    });
    DriftSongSyncStore& songSync = c.repositories->songSync();
    // These two callbacks split flushThenFetch in half: a changed artwork revision asks only for
    // the fetch, and synced songs ask only for the flush.
    songSync.onArtRevChanged.set(owner, QStringLiteral("Owed artwork fetch"), [sync] { return sync->fetchOwed(); });
    songSync.onSongsSynced.set(owner, QStringLiteral("Pending artwork flush"), [sync] { return sync->flushPending(); });
    // Once at start, without holding start-up up.
    runDetached(owner, QStringLiteral("Artwork sync at start"), flushThenFetch(sync));
    return completedTask();
  };
  hooks.cloudBackup = [n](StartupContext& c) {
    if (!c.backupStore || !n->cloudBackup) return completedTask();
    // The guard's pass holds the backup service, so nothing the service
    // holds keeps the guard.
    CloudPasses passes = passesOf(c);
    passes.guard.reset();
    // `passes` was copied before this assignment, so its own cloudBackup is null and the
    // afterRestore action does not make the service hold itself.
    c.cloudBackup = n->cloudBackup(
        CloudBackupInputs{.deviceIdentity = c.deviceIdentity,
                          .reconcileActiveBandAfterRestore = [manager = c.bandManager]() -> QCoro::Task<> {
                            return manager ? manager->reconcileActiveBandAfterRestore() : completedTask();
                          },
                          .afterRestore = [passes] { return afterRestore(passes); },
                          .store = c.backupStore,
                          .repositories = c.repositories,
                          .snapshots = c.snapshots,
                          .unsyncedBands = c.unsyncedBands});
    const std::weak_ptr<CloudLaunchGuard> guard = c.launchGuard;
    std::shared_ptr<BandManager> manager = c.bandManager;
    c.cloudBackup->bindAuth(
        c.auth,
        [guard](QString uid) -> QCoro::Task<bool> {
          // A guard that is gone or was never built holds nothing back, so the answer is then yes;
          // the settled report below is simply dropped in that case.
          const std::shared_ptr<CloudLaunchGuard> held = guard.lock();
          return held ? held->mayRunUnattended(std::move(uid)) : answer(true);
        },
        [manager] { return manager ? manager->bootstrapFromCloud() : completedTask(); },
        [guard] {
          if (const std::shared_ptr<CloudLaunchGuard> held = guard.lock()) held->reportBackupSettled();
        });
    return completedTask();
  };
}

void fillAuthListeners(StartupSlots& hooks) {
  hooks.authListeners = [](StartupContext& c) {
    QObject* owner = c.owner.get();
    // Ends with the owner, which lives as long as the process.
    if (c.syncFailedBands) holdUntilGone(owner, c.syncFailedBands->clearOnIdentityChange(c.auth->authStateChanges()));
    // Unlike the guard's own pass in the next slot, this copy may hold the guard strongly, because
    // the listener belongs to the owner and not to the guard. Taken after the artwork and backup
    // services are in place, it carries them as well.
    CloudPasses passes = passesOf(c);
    // Each auth-state value starts a detached pass of its own, and nothing here makes one wait for
    // the pass before it.
    listenWhileAlive<std::optional<AuthUser>>(
        owner, c.auth->authStateChanges(),
        Observer<std::optional<AuthUser>>{[owner, passes](const std::optional<AuthUser>& user) {
                                            runDetached(owner, QStringLiteral("Auth-state listener"),
                                                        onAuthState(passes, user));
                                          },
                                          {},
                                          {}});
    return completedTask();
  };
  hooks.launchGuardPasses = [](StartupContext& c) {
    if (!c.launchGuard) return completedTask();
    // The guard holds its pass, so the pass holds the guard weakly.
    CloudPasses passes = passesOf(c);
    passes.guard.reset();
    const std::weak_ptr<CloudLaunchGuard> guard = c.launchGuard;
    // Makes a fresh copy at each call and puts the guard back in if it still lives. The stored
    // `passes` never holds the guard; the returned copy does, but only for as long as that copy
    // itself lives.
    auto withGuard = [guard, passes] {
      CloudPasses now = passes;
      now.guard = guard.lock();
      return now;
    };
    QObject::connect(c.launchGuard.get(), &CloudLaunchGuard::changed, c.owner.get(),
                     [withGuard] { onGuardChanged(withGuard()); });
    c.launchGuard->setAttendedPass([withGuard] { return attendedPass(withGuard()); });
    return completedTask();
  };
}

void fillTermsAndSweep(StartupSlots& hooks, const Neighbours& n) {
  hooks.termsAcceptance = [n](StartupContext& c) {
    if (c.cloud && n->marketingConsentStore) c.marketingConsent = n->marketingConsentStore(c.auth);
    if (c.cloud && n->termsAcceptanceRemote) c.termsRemote = n->termsAcceptanceRemote(c.auth);
    if (n->termsAcceptance) {
      // The remote may be null here, without the cloud or its factory; the acceptance service is
      // built all the same, with the preferences.
      c.termsAcceptance = n->termsAcceptance(c.termsRemote, c.preferences);
      c.termsAcceptance->retryPendingOn(c.auth, c.syncStatus);
    }
    return completedTask();
  };
  hooks.artCacheSweep = [](StartupContext& c) {
    // Queued so that the sweep does not delay the first frame. The list is gone through once, so
    // this slot has to run before scheduleAfterRootFirstFrame is called.
    c.afterRootFirstFrame.push_back([] { runDetached(QStringLiteral("Art cache sweep"), sweepArtCache()); });
    return completedTask();
  };
}

void fillBandHubOpener(StartupSlots& hooks, const Neighbours& n) {
  hooks.bandHubOpener = [n](StartupContext& c) {
    if (c.cloud) {
      CloudStoreFactories stores = withOwnFirestoreStores(n->cloudStores);
      // Captures the sign-in service and the store factory rather than the context, and makes no
      // store until it is called.
      c.memberStoreFactory = [auth = c.auth, make = stores.memberStore] { return make(auth); };
    }
    if (!n->bandScreen) return completedTask();
    // The context's address is captured and its members are read when the hub opens, so services
    // added after this slot ran still reach the screen. The context must outlive the opener, which
    // BandMenuState is given below.
    StartupContext* context = &c;
    c.bandHubOpener = [context, build = n->bandScreen](QWidget* view) {
      auto screen = [context, build]() -> QWidget* {
        const StartupContext& s = *context;
        // Built when the screen is, so the pending join code is taken at that moment: one that
        // arrives after start-up still reaches the hub. Without a band manager the carry-over
        // failures are null.
        return build(BandScreenInputs{
            .repositories = s.repositories,
            .bandManager = s.bandManager,
            .activeBand = s.activeBand,
            .auth = s.auth,
            .unsyncedBands = s.unsyncedBands,
            .syncFailedBands = s.syncFailedBands,
            .erasedBands = s.erasedBands,
            .deletedBands = s.deletedBands,
            .carryOverFailures = s.bandManager ? s.bandManager->carryOverFailuresController() : nullptr,
            .syncStatus = s.syncStatus,
            .syncNow = s.syncNow,
            .activeSync = s.activeSync,
            .launchGuard = s.launchGuard,
            .memberStoreFactory = s.memberStoreFactory,
            .snapshots = s.snapshots,
            .cloudBackup = s.cloudBackup,
            .marketingConsent = s.marketingConsent,
            .termsAcceptance = s.termsAcceptance,
            .bandLogos = s.bandLogos,
            .limits = BandScreenLimits{},
            .pendingJoinCode = PendingJoinCode::instance().take(),
            .nonFatalErrors = recordNonFatalError});
      };
      // The opener returns at once, and the push goes on detached, tied to the view it was opened
      // from.
      runDetached(view, QStringLiteral("Band hub"), openBandHub(view, std::move(screen)));
    };
    BandMenuState::instance().bindOpener(c.bandHubOpener);
    return completedTask();
  };
}

void fillCloudOnly(StartupSlots& hooks, const Neighbours& n) {
  hooks.remoteEraseHandler = [n](StartupContext& c) {
    if (!c.cloud) return completedTask();
    // The artwork sync is copied here, so this slot must run after songArtwork; before it the
    // handler would be given null.
    c.activeSync->setRemoteEraseHandler(
        makeRemoteEraseHandler(c.auth, withOwnFirestoreStores(n->cloudStores), c.songArtSync));
    return completedTask();
  };
  hooks.engineFactory = [n](StartupContext& c) {
    if (!c.cloud || !n->bandSyncEngines) return completedTask();
    StartupContext* context = &c;
    CloudStoreFactories stores = withOwnFirestoreStores(n->cloudStores);
    // Called once for each band's engines. The store factories are fixed now, while the services
    // are looked up in the context at each call.
    c.engineFactory = [context, stores, forBand = n->bandSyncEngines](QString bandId) {
      const StartupContext& s = *context;
      const DriftRepositories& r = *s.repositories;
      std::shared_ptr<BandManager> manager = s.bandManager;
      const DriftNoteSyncStore* noteSync = &r.noteSync();
      // The repository pointers are raw and belong to the context's aggregate, so the engines must
      // not outlive it. Without a band manager the two reconcile hooks differ: the one after a
      // denial just finishes, while the one before removals has to answer and says false.
      BandSyncEngineInputs inputs{
          .bandId = bandId,
          .memberStore = stores.memberStore(s.auth),
          .memberships = &r.memberships(),
          .noteStore = stores.noteStore(s.auth, [noteSync](QString id) { return noteSync->cachedBandNoteIds(id); }),
          .noteSync = noteSync,
          .reconcileErasureAfterDenial = [manager, bandId]() -> QCoro::Task<> {
            return manager ? manager->reconcileErasureAfterDenial(bandId) : completedTask();
          },
          .reconcileBandFateBeforeRemovals = [manager, bandId]() -> QCoro::Task<bool> {
            return manager ? manager->reconcileBandFateBeforeRemovals(bandId) : answer(false);
          },
          .setlistStore = stores.setlistStore(s.auth),
          .setlistSync = &r.setlistSync(),
          .settings = &r.settings(),
          .songStore = stores.songStore(s.auth),
          .songs = &r.songs(),
          .songSync = &r.songSync(),
          .syncStatus = s.syncStatus,
          .syncFailedBands = s.syncFailedBands};
      // The engines are bound to sign-in before they are returned. The condition given there is
      // true only for a guard that is neither in its attended phase nor armed; with no guard it is
      // false and nothing waits.
      std::unique_ptr<BandSyncEngines> engines = forBand(std::move(inputs));
      // The engines wait instead of starting on a sign-in while the guard
      // keeps unattended work back.
      engines->bindAuth(s.auth,
                        [guard = s.launchGuard] { return guard && !guard->inAttendedPhase() && !guard->isArmed(); });
      return engines;
    };
    return completedTask();
  };
}

}  // namespace

// One const copy of the neighbours is shared by the lambdas, which keep it alive. The fill
// functions above only store those lambdas; the services are made when the slots run.
void fillShellSlots(StartupSlots& hooks, StartupNeighbours neighbours, QWidget* window) {
  const auto n = std::make_shared<const StartupNeighbours>(std::move(neighbours));
  fillIdentityAndSync(hooks, n);
  fillBandState(hooks);
  fillBandServiceAndPlayers(hooks, n, window);
  fillArtworkAndBackup(hooks, n);
  fillAuthListeners(hooks);
  fillTermsAndSweep(hooks, n);
  fillBandHubOpener(hooks, n);
  fillCloudOnly(hooks, n);
  fillRootViewSlot(hooks, n);
}

void scheduleAfterRootFirstFrame(QWidget* root, const StartupContext& context) {
  // The exchange sets the flag and reads its old value in one step: the first call gets false and
  // goes on, a second gets true and returns. The flag is set even when the list is empty, so work
  // added later is not scheduled. It is mutable because the context arrives const.
  if (std::exchange(context.afterRootFirstFrameScheduled, true)) return;
  for (const std::function<void()>& work : context.afterRootFirstFrame) afterFirstFrame(root, work);
}

}  // namespace qv
