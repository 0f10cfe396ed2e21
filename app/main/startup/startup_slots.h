#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <array>
#include <functional>
#include <memory>

namespace qv {

class AuthService;
struct StartupContext;

// One place in the start-up sequence where a service is built. An empty slot
// does nothing; a filled one builds its service over the context and leaves
// what later steps need in it. A slot's failure fails start-up with its
// step's label, or "startup" for a slot outside a labelled step.
using StartupSlot = std::function<QCoro::Task<>(StartupContext&)>;
// A slot whose work is started but not awaited; only a failure to start
// counts as a start-up failure.
using StartupStarter = std::function<void(StartupContext&)>;
// The cloud sign-in start: the working auth service, or a failure
// (WindowsStaleSessionOffline for a stale session that cannot be refreshed).
using CloudAuthStart = std::function<QCoro::Task<std::shared_ptr<AuthService>>()>;

// The labels of the ten settings steps and the five band-state steps, in
// their order.
inline constexpr std::array<const char16_t*, 10> kSettingsStepLabels = {
    u"Theme initialization",          u"Chart font initialization",
    u"Chord notation initialization", u"Chord position initialization",
    u"Chord shading initialization",  u"Section colour initialization",
    u"Shortcut hints initialization", u"Video size initialization",
    u"Video position initialization", u"Library art size initialization",
};
inline constexpr std::array<const char16_t*, 5> kBandStateStepLabels = {
    u"Band state initialization",
    u"Unsynced-bands state initialization",
    u"Sync-failed-bands state initialization",
    u"Erased-bands state initialization",
    u"Deleted-bands state initialization",
};

// Every service hook of the sequence, in sequence order. Each is filled by
// the part of the application that builds that service.
struct StartupSlots {
  // Stage 1: auth and storage.
  StartupSlot reviewCount;        // counts the launch for the review prompt
  StartupSlot artCache;           // opens the artwork disk cache in the data directory
  CloudAuthStart cloudAuthStart;  // empty: the cloud is unavailable in this build
  StartupStarter telemetry;       // desktop telemetry
  StartupStarter diagnostics;     // desktop diagnostics
  // Stage 2: window.
  StartupSlot placementController;  // sets context.placement
  // Stage 3: the builder.
  StartupSlot snapshotService;           // the library snapshot service over context.database
  StartupSlot sessionPurge;              // "Fresh-container session purge"
  StartupSlot identityAndSync;           // identity mirror, sync status, sync-now and active-sync
                                         // controllers; sets context.quiesce
  std::array<StartupSlot, 10> settings;  // by kSettingsStepLabels
  std::array<StartupSlot, 5> bandState;  // by kBandStateStepLabels
  StartupSlot deviceIdentity;            // names the device for attribution
  StartupSlot bandServiceAndPlayers;     // band service client, erasure store, band manager, launch guard,
                                         // YouTube and Spotify players; sets context.players and lastWrites
  StartupSlot backupStore;
  StartupSlot bandLogos;
  StartupSlot songArtwork;
  StartupSlot cloudBackup;
  StartupSlot authListeners;
  StartupSlot launchGuardPasses;
  StartupSlot termsAcceptance;
  StartupSlot artCacheSweep;
  StartupSlot bandHubOpener;
  StartupSlot remoteEraseHandler;
  StartupSlot localAudioPlayer;
  StartupSlot engineFactory;
  StartupSlot rootView;  // sets context.rootView
  // Exit.
  std::function<QCoro::Task<bool>()> confirmExitWithUnsavedChanges;  // true to leave; empty: leave
  std::function<bool()> fileDialogOpen;                              // empty: none is ever open
};

}  // namespace qv
