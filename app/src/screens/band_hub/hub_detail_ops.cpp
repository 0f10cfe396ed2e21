// The hub's side of the detail pane: the pane built from the hub's state,
// re-sync of the current band, the sync hold after an account change, and
// the member operations of the member list and sheet.

#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "band/band_manager.h"
#include "band/band_roles.h"
#include "config/env_config.h"
#include "core/background_task.h"
#include "core/build_env.h"
#include "core/one_shot_timers.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "screens/band_hub/band_detail_pane.h"
#include "screens/band_hub/band_list_pane.h"
#include "screens/band_hub/band_screen.h"
#include "screens/band_hub/member_sheet.h"
#include "sync/cloud_launch_guard.h"
#include "sync/remote/remote_entity_store.h"
#include "sync/sync_now_controller.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/message_bar_host.h"
#include "updates/update_check_controller.h"
#include "updates/update_manifest.h"

#include <QScrollBar>

namespace qv {

namespace {

// How long the re-sync messages stay.
constexpr std::chrono::milliseconds kReSyncMessage{4000};

// Takes the guard by value, so the coroutine frame owns a share of it and the pass can run to its
// end after the hub that started it is gone.
QCoro::Task<> runAttendedPass(std::shared_ptr<CloudLaunchGuard> guard) { co_await guard->runAttendedPhase(); }

// The store, the ids and the role are parameters rather than lambda captures: they live in this
// coroutine's frame until the write ends, even if the runner's std::function is destroyed earlier.
// The two coroutines below follow the same pattern.
QCoro::Task<> updateRoleOf(std::shared_ptr<RemoteMemberStore> store, QString bandId, QString role, QString uid) {
  co_await store->updateRole(std::move(bandId), std::move(role), std::move(uid));
}

QCoro::Task<> removeMemberOf(std::shared_ptr<RemoteMemberStore> store, QString bandId, QString uid) {
  co_await store->removeMember(std::move(bandId), std::move(uid));
}

QCoro::Task<> renameOwnMemberThrough(std::shared_ptr<BandManager> manager, Band band, QString name,
                                     std::shared_ptr<RemoteMemberStore> store) {
  co_await manager->renameOwnMember(std::move(band), std::move(name), std::move(store));
}

// Removes the message on show first, so that the new text does not have to wait behind it. Without
// a message bar host for the hub, nothing is shown.
void tellShortly(QWidget* hub, const QString& text) {
  if (MessageBarHost* bar = MessageBarHost::of(hub)) {
    bar->removeCurrentMessage();
    bar->showMessage(text, kReSyncMessage);
  }
}

// The address is worked out on the first call and kept for the life of the program, so the
// returned reference stays valid.
const QString& downloadPage() {
  static const QString page = downloadPageUrlFor(EnvConfig::addressesOf(buildEnv()));
  return page;
}

}  // namespace

// Holds only for the active, server-backed band, and then either route is enough. With the guard
// paused and no sync handler the answer is still true, because reSync() runs the guard's pass in
// that case.
bool BandScreen::canReSync(const Band& band) const {
  const bool current = inputs_.activeBand && inputs_.activeBand->value() == band.id;
  if (!current || !isServerBacked(band)) return false;
  return (inputs_.syncNow && inputs_.syncNow->hasHandler()) ||
         (inputs_.launchGuard && inputs_.launchGuard->state() == CloudGuardState::paused);
}

// The callbacks reach the hub through a QPointer, so one that fires after the hub is destroyed
// does nothing or returns null. Those that need a band hold their own copy, and so keep to this
// band when the selection moves on.
BandDetailPaneInputs BandScreen::detailPaneInputs(const Band& band) {
  const BandRowFacts facts = rowFactsOf(band);
  const bool current = inputs_.activeBand && inputs_.activeBand->value() == band.id;
  const bool liveCloud = current && isServerBacked(band);
  const std::optional<QString> uid = state_.user ? std::optional<QString>(state_.user->uid) : std::nullopt;
  // The loaded memberships belong to one band at a time. For a different band an empty list is
  // used, so that the pending-contributor test below is not decided by another band's members.
  const QList<Membership> memberships =
      state_.membershipsBandId == band.id ? state_.selectedMemberships : QList<Membership>();
  QPointer<BandScreen> self(this);

  BandDetailPaneInputs in;
  in.band = band;
  in.twoPane = state_.twoPane;
  in.repositories = inputs_.repositories;
  in.current = current;
  in.busy = busy() || state_.signInBusy || state_.inviting;
  in.syncOff = facts.unsynced;
  in.accessLost = facts.accessLost;
  in.erased = facts.erased;
  in.deletedByManager = facts.deletedByManager;
  in.managerName = facts.managerName;
  in.lastSyncFailed = bandSyncLastKnownFailed(band, facts.syncFailed);
  // Status and hold are passed only when this band is active and server-backed. Other bands get
  // null and false, which keeps the active band's sync state off their panes.
  in.syncStatus = liveCloud ? inputs_.syncStatus.get() : nullptr;
  in.syncHold = liveCloud && (state_.syncHoldPending || state_.syncHold);
  in.signedIn = uid.has_value();
  in.canReSync = canReSync(band);
  in.pendingContributor = isPendingContributor(memberships, uid, state_.user && state_.user->isAnonymous);
  in.versionGate = &MinVersionGate::instance();
  in.downloadPage = downloadPage();
  // When the pane is rebuilt for the same band, the counts and the scroll position of the old pane
  // carry over. A pane for another band starts without them.
  if (detailPane_ && detailPane_->band().id == band.id) {
    in.knownCounts = detailPane_->countsLine()->counts();
    in.scrollOffset = detailPane_->verticalScrollBar()->value();
  }
  in.onSwitch = [self, band] {
    if (self) self->switchTo(band);
  };
  in.onReSync = [self] {
    if (self) self->reSync();
  };
  in.inviteSection = [self, band] { return self ? self->buildInviteSection(band) : nullptr; };
  in.gatedInviteDoor = [self, band] { return self ? self->buildGatedInviteDoor(band) : nullptr; };
  // The logo callbacks stay empty when the action is not allowed; detailPaneLook() records an
  // empty function as false.
  if (canSetLogo(band)) {
    in.onSetLogo = [self, band] {
      if (self) self->setBandLogo(band);
    };
  }
  if (canRemoveLogo(band)) {
    in.onRemoveLogo = [self, band] {
      if (self) self->removeBandLogo(band);
    };
  }
  in.rejoinSection = [self, band]() -> QWidget* {
    if (!self) return nullptr;
    return self->buildRejoinSection(band, [self](const Band& lost) {
      if (self) self->rejoin(lost);
    });
  };
  in.contributorPrompt = [self, band] { return self ? self->buildContributorPrompt(band) : nullptr; };
  // The hooks are copied out of the inputs at the moment this lambda is made. It must stay below
  // the assignments of the three callbacks, or the menu would be given empty functions.
  in.manageMenu = [self, band, hooks = BandManageMenuHooks{in.onSetLogo, in.onRemoveLogo, in.onReSync}] {
    return self ? self->buildManageMenu(band, hooks) : nullptr;
  };
  return in;
}

// Takes a copy of the inputs plus the hub state that the lazily built parts read for themselves.
// Of the logo callbacks only their presence is noted as a flag of its own.
detail::DetailPaneLook BandScreen::detailPaneLook(const BandDetailPaneInputs& in) {
  const Band& band = in.band;
  detail::DetailPaneLook look;
  look.pane = in;
  look.canSetLogo = bool(in.onSetLogo);
  look.canRemoveLogo = bool(in.onRemoveLogo);
  // What the invite section, the Sync & invite door and the band's menu read.
  look.memberDevice = memberDeviceOf(band);
  look.nonManagerMember = isMemberDevice();
  look.memberStore = state_.memberStore.get();
  if (state_.user) look.ownUid = state_.user->uid;
  look.bandSyncing = !MinVersionGate::instance().belowMinimum();
  look.mergeOffered = mergeOffered(band);
  look.mergeBlocked = mergeBlocked(band);
  look.canRename = actions_.canRename && actions_.canRename(band);
  look.localOnly = logoBandLocalOnly(band);
  const ColorScheme& scheme = themeForPainting(this).scheme;
  // Colours are kept as plain rgba values, so a theme change gives a different look even when
  // nothing about the band has changed.
  look.ink = {scheme.onSurface.rgba(), scheme.onSurfaceVariant.rgba(), scheme.primary.rgba(), scheme.error.rgba()};
  return look;
}

QWidget* BandScreen::buildDetailPane(const Band& band) {
  // detailPane_ still points to the previous pane here, which is how its counts and scroll offset
  // can be read.
  BandDetailPaneInputs in = detailPaneInputs(band);
  // The look has to be taken before the inputs are moved into the pane on the next line.
  detailLook_ = detailPaneLook(in);
  auto* pane = new BandDetailPane(std::move(in), this);
  detailPane_ = pane;
  return pane;
}

// Tests again what canReSync() tested when the pane was built, since the selection, the active
// band or the guard may have changed by the time the action runs.
void BandScreen::reSync() {
  const std::optional<Band> band = selectedBand();
  if (!band || !isServerBacked(*band) || !inputs_.activeBand || inputs_.activeBand->value() != band->id) return;
  // A paused guard wins over a registered handler: its attended phase runs and syncNow() is not
  // called.
  if (inputs_.launchGuard && inputs_.launchGuard->state() == CloudGuardState::paused) {
    // The pass belongs to the guard and outlives the hub.
    runDetached(QStringLiteral("band hub attended pass"), runAttendedPass(inputs_.launchGuard));
    tellShortly(this, QStringLiteral("Reconnecting to the cloud..."));
    return;
  }
  if (!inputs_.syncNow || !inputs_.syncNow->hasHandler()) return;
  inputs_.syncNow->syncNow();
  tellShortly(this, QStringLiteral("Re-syncing this band..."));
}

void BandScreen::watchDetailSources() {
  // Whether the current band can re-sync follows the handler and the guard.
  // Queued: the engines drop the handler while the window closes, when the
  // hub's neighbours may already be gone.
  if (inputs_.syncNow)
    connect(
        inputs_.syncNow.get(), &SyncNowController::changed, this, [this] { rebuild(); }, Qt::QueuedConnection);
  if (inputs_.launchGuard)
    connect(
        inputs_.launchGuard.get(), &CloudLaunchGuard::changed, this, [this] { rebuild(); }, Qt::QueuedConnection);
  if (!inputs_.syncStatus) return;
  // Seeded before the connection is made, so that an error already present is not taken for a
  // fresh entry at the first change signal.
  state_.lastSyncPhase = inputs_.syncStatus->phase();
  connect(inputs_.syncStatus.get(), &SyncStatusController::changed, this, [this] { onSyncStatusChanged(); });
}

// Limits how long a hold can last. When the time is up, the hold is cleared and the hub rebuilt.
// The earlier timer is dropped first, so it cannot end the new hold too soon.
void BandScreen::armSyncHoldCeiling() {
  syncHoldTimer_.reset();
  QPointer<BandScreen> self(this);
  OneShotTimers& timers = timers_ ? *timers_ : systemTimers();
  // A fired handle is inert; the next arm or cancel drops it.
  syncHoldTimer_ = timers.start(inputs_.limits.syncHoldCeiling, [self] {
    if (!self) return;
    self->state_.syncHold = false;
    self->rebuild();
  });
}

void BandScreen::cancelSyncHoldCeiling() { syncHoldTimer_.reset(); }

// Ends the hold at the second entry into the error phase. With the count at 0, a first entry makes
// it 1 and the hold stays; after a recovery, the next entry makes it 2 and the hold ends. If the
// count began at 1, the first new entry is enough.
void BandScreen::onSyncStatusChanged() {
  const SyncPhase phase = inputs_.syncStatus->phase();
  // Only the step from another phase into error counts. Further change signals while the phase
  // stays at error add nothing.
  const bool enteredError = phase == SyncPhase::error && state_.lastSyncPhase != SyncPhase::error;
  state_.lastSyncPhase = phase;
  if (!state_.syncHold || !enteredError) return;
  // An error present when the hold began counts as its first entry.
  if (++state_.syncHoldErrorEntries < 2) return;
  // The ceiling is cancelled along with the hold; left running, it could fire later and cut short
  // a hold begun in the meantime.
  cancelSyncHoldCeiling();
  state_.syncHold = false;
  rebuild();
}

// Answers whether the role was written. The result is false without a member store or when the
// runner reports failure, and the success message is shown only after a completed write.
QCoro::Task<bool> BandScreen::toggleContributor(Band band, BandMemberInfo member, bool makeContributor) {
  std::shared_ptr<RemoteMemberStore> store = state_.memberStore;
  if (!store) co_return false;
  QPointer<BandScreen> self(this);
  const QString role = makeContributor ? QStringLiteral("contributor") : QStringLiteral("member");
  std::function<QCoro::Task<>()> action = [store, bandId = band.id, role, uid = member.key] {
    return updateRoleOf(store, bandId, role, uid);
  };
  const bool done =
      co_await runner_.run(std::move(action), makeContributor ? QStringLiteral("Could not make Contributor")
                                                              : QStringLiteral("Could not remove Contributor"));
  // The hub may have been destroyed during the write, so members are touched only after this test.
  // The caller still learns the true outcome.
  if (!done || !self) co_return done;
  if (MessageBarHost* bar = MessageBarHost::of(this)) {
    bar->showMessage(member.displayName +
                     (makeContributor
                          ? QStringLiteral(" is a Contributor - they can edit the songs and setlists once signed in")
                          : QStringLiteral(" is back to Member - view only")));
  }
  co_return true;
}

QCoro::Task<> BandScreen::removeMember(Band band, BandMemberInfo member) {
  QPointer<BandScreen> self(this);
  QCoro::Task<bool> asking = confirmMemberRemoval(this, member);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self) co_return;
  // The store is read after the dialog has closed, so the removal uses the one the hub holds at
  // that moment.
  if (std::shared_ptr<RemoteMemberStore> store = state_.memberStore) {
    std::function<QCoro::Task<>()> action = [store, bandId = band.id, uid = member.key] {
      return removeMemberOf(store, bandId, uid);
    };
    co_await runner_.run(std::move(action), QStringLiteral("Remove failed"));
  }
  // Focus goes back to the list whether the removal succeeded or failed. A declined dialog has
  // already returned above.
  if (self) self->restoreListFocus();
}

QCoro::Task<bool> BandScreen::renameOwnName(Band band, QString name) {
  std::shared_ptr<RemoteMemberStore> store = state_.memberStore;
  std::shared_ptr<BandManager> manager = inputs_.bandManager;
  if (!store || !manager) co_return false;
  QPointer<BandScreen> self(this);
  std::function<QCoro::Task<>()> action = [manager, band, name, store] {
    return renameOwnMemberThrough(manager, band, name, store);
  };
  const bool done = co_await runner_.run(std::move(action), QStringLiteral("Rename failed"));
  if (!done || !self) co_return done;
  // The remembered copy of the name is written only after the rename has succeeded, and in the
  // background: the caller gets true without waiting for it.
  runDetached(this, QStringLiteral("band hub own name"), persistOwnName(band.id, name));
  co_return true;
}

}  // namespace qv
