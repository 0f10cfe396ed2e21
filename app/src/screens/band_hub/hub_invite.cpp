// The hub's invite operations: taking a device-local band to the cloud and
// inviting, bringing the invite section into view, the band code's copy,
// share and rotate, the user's remembered name, and the invite section and
// Sync & invite door as the detail pane shows them.

#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "band/band_manager.h"
#include "band/band_roles.h"
#include "band/join_links.h"
#include "core/background_task.h"
#include "menu/keyboard_dialogs.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "screens/band_hub/band_screen.h"
#include "screens/band_hub/gated_invite_door.h"
#include "screens/band_hub/invite_member_views.h"
#include "screens/band_hub/invite_section.h"
#include "ui/share_band_invite.h"
#include "ui/widgets/message_bar_host.h"
#include "updates/update_check_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace qv {

namespace {

const QString kInviteFailed = QStringLiteral("Invite failed");
const QString kRotateFailed = QStringLiteral("Rotate failed");
const QString kShareKey = QStringLiteral("band-invite-share");

// The runner's actions: free coroutines, whose parameters live in their
// frames (a coroutine lambda's captures die with the lambda).
QCoro::Task<> createCloudBand(std::shared_ptr<BandManager> manager, Band band, QString displayName, QString bandName) {
  // The band that createBand() returns is dropped, because the runner takes actions without a
  // result. Failure reaches it as an exception.
  QCoro::Task<Band> creating = manager->createBand(std::move(band), std::move(displayName), std::move(bandName));
  co_await std::move(creating);
}

QCoro::Task<> rotateBandCode(std::shared_ptr<BandManager> manager, Band band) {
  QCoro::Task<QString> rotating = manager->rotateCode(std::move(band));
  co_await std::move(rotating);
}

// The member list's callbacks, for the band its section shows.
QCoro::Task<> removeMemberOn(QPointer<BandScreen> hub, Band band, BandMemberInfo member) {
  // The task may start after the hub is gone. In that case it ends without doing anything, and the
  // two wrappers below answer false.
  if (!hub) co_return;
  QCoro::Task<> removing = hub->removeMember(std::move(band), std::move(member));
  co_await std::move(removing);
}

QCoro::Task<bool> toggleContributorOn(QPointer<BandScreen> hub, Band band, BandMemberInfo member,
                                      bool makeContributor) {
  if (!hub) co_return false;
  QCoro::Task<bool> toggling = hub->toggleContributor(std::move(band), std::move(member), makeContributor);
  const bool done = co_await std::move(toggling);
  co_return done;
}

QCoro::Task<bool> renameOwnNameOn(QPointer<BandScreen> hub, Band band, QString name) {
  if (!hub) co_return false;
  QCoro::Task<bool> renaming = hub->renameOwnName(std::move(band), std::move(name));
  const bool done = co_await std::move(renaming);
  co_return done;
}

}  // namespace

// Fills in only the actions that are still empty, so those supplied from elsewhere are kept. The
// invite section and the gated door read these same entries, so they must be wired before either
// is built.
void BandScreen::wireInviteActions() {
  QPointer<BandScreen> self(this);
  if (!actions_.invite)
    actions_.invite = [self] {
      if (self) self->invite();
    };
  if (!actions_.copyCode)
    actions_.copyCode = [self] {
      if (self) self->copyCode();
    };
  if (!actions_.shareInvite)
    actions_.shareInvite = [self] {
      if (self) runDetached(self, QStringLiteral("band hub share invite"), self->shareInvite());
    };
  if (!actions_.rotateCode)
    actions_.rotateCode = [self] {
      if (self) runDetached(self, QStringLiteral("band hub rotate code"), self->rotateCode());
    };
}

// Any one of three signs is enough: the band is listed as unsynced, its carry-over failed, or its
// manager deleted it. A missing set counts as not containing the band.
bool BandScreen::membershipLost(const Band& band) const {
  return (inputs_.unsyncedBands && inputs_.unsyncedBands->contains(band.id)) ||
         (inputs_.carryOverFailures && inputs_.carryOverFailures->contains(band.id)) || deletedByManager(band);
}

// The common gate for copying, sharing and rotating the code: the selected band has to be
// server-backed and its membership not lost. Otherwise the caller gets nullopt and does nothing.
std::optional<Band> BandScreen::invitableBand() const {
  const std::optional<Band> band = selectedBand();
  if (!band || !isServerBacked(*band) || membershipLost(*band)) return std::nullopt;
  return band;
}

void BandScreen::invite() {
  const std::optional<Band> band = selectedBand();
  if (state_.inviting || !band || deletedByManager(band)) return;
  // A device-local band first goes through the whole sync flow. A band already on the server skips
  // it and only has its invite section brought into view.
  if (!isServerBacked(*band)) {
    runDetached(this, QStringLiteral("band hub sync and invite"), inviteYourBand(*band));
    return;
  }
  completeSyncAndInvite();
}

// Wraps syncAndInvite() with the inviting flag, which shows the panes as busy and blocks a second
// run. The flag is tested here as well as in invite(), since this coroutine starts on its own
// task.
QCoro::Task<> BandScreen::inviteYourBand(Band band) {
  if (isServerBacked(band) || state_.inviting) co_return;
  QPointer<BandScreen> self(this);
  state_.inviting = true;
  rebuild();
  // The exception is held back so that the flag, the rebuild and the focus are put right on
  // failure too; it is thrown again afterwards. Without that the hub would stay busy after an
  // error.
  std::exception_ptr failure;
  try {
    QCoro::Task<> flow = syncAndInvite(band);
    co_await std::move(flow);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    self->state_.inviting = false;
    self->rebuild();
    self->restoreListFocus();
  }
  if (failure) std::rethrow_exception(failure);
}

// The steps run in order: validate, ask for what is missing, sign in if a provider was chosen,
// create the cloud band, remember the name, show the invite section. Each step can end the flow,
// and after each wait the hub is checked before its members are used again.
QCoro::Task<> BandScreen::syncAndInvite(Band band) {
  QPointer<BandScreen> self(this);
  const std::shared_ptr<BandManager> manager = inputs_.bandManager;
  if (!manager) co_return;
  // Lambdas and tasks are made in statements of their own (see
  // docs/coroutines.md).
  std::function<QCoro::Task<>()> validate = [manager, band] { return manager->validateBandForCloud(band); };
  // Validation comes before the dialog, so the user is not asked to sign in for a band that would
  // then be refused.
  QCoro::Task<bool> validating = runner_.run(std::move(validate), kInviteFailed);
  const bool fits = co_await std::move(validating);
  if (!fits || !self) co_return;
  QCoro::Task<std::optional<detail::InviteSignInResult>> asking = promptInviteSignIn(this, band);
  const std::optional<detail::InviteSignInResult> answer = co_await std::move(asking);
  if (!answer || !self) co_return;
  if (answer->chosenProvider) {
    // The run's outcome is not returned, so it is read from the auth service's current user just
    // below.
    QCoro::Task<> signingIn = runChosenProvider(*answer->chosenProvider);
    co_await std::move(signingIn);
    if (!self) co_return;
    // A cancelled or failed sign-in was told by the run; a guest goes no
    // further either.
    const std::optional<AuthUser> user = inputs_.auth ? inputs_.auth->currentUser() : std::nullopt;
    if (!user || user->isAnonymous) co_return;
  }
  const QString displayName = answer->displayName;
  const QString bandName = answer->bandName;
  std::function<QCoro::Task<>()> create = [manager, band, displayName, bandName] {
    return createCloudBand(manager, band, displayName, bandName);
  };
  QCoro::Task<bool> creating = runner_.run(std::move(create), kInviteFailed);
  const bool created = co_await std::move(creating);
  if (!created || !self) co_return;
  // The name is remembered only once the band exists in the cloud, so a failed creation leaves the
  // stored name as it was.
  QCoro::Task<> remembering = persistOwnName(band.id, displayName);
  co_await std::move(remembering);
  if (self) self->completeSyncAndInvite();
}

void BandScreen::completeSyncAndInvite() { revealInvite(); }

void BandScreen::revealInvite() {
  // In the narrow layout the detail has to be opened first, as the section to scroll to may not
  // exist before that.
  if (!state_.twoPane) openNarrowDetail();
  // Waits for a frame so that the pane is built, then looks the widgets up by object name. If
  // either one is missing or the section is hidden, the scroll position is left alone.
  afterFrame([](BandScreen& hub) {
    auto* scroll = hub.findChild<QScrollArea*>(QStringLiteral("band-detail-scroll"));
    QWidget* section = scroll ? scroll->findChild<QWidget*>(QStringLiteral("band-detail-section")) : nullptr;
    if (!section || !scroll->widget() || !section->isVisibleTo(scroll)) return;
    // Forces pending layout work to be done now; otherwise the section's position could still be
    // the old one. A section 640 pixels below the top of the content sets the bar to 640, or to
    // its maximum if that is smaller.
    if (QLayout* layout = scroll->widget()->layout()) layout->activate();
    // Aligned to the top of the viewport, at once.
    scroll->verticalScrollBar()->setValue(section->mapTo(scroll->widget(), QPoint(0, 0)).y());
  });
}

QCoro::Task<> BandScreen::shareInvite() {
  const std::optional<Band> band = invitableBand();
  if (!band) co_return;
  // The message text is built from the band as it was when the share began, so a later change of
  // selection does not affect it.
  QCoro::Task<> sharing = shareBandInvite(this, bandInviteMessage(band->bandCode, band->name));
  co_await std::move(sharing);
}

void BandScreen::copyCode() {
  const std::optional<Band> band = invitableBand();
  if (!band) return;
  QGuiApplication::clipboard()->setText(band->bandCode);
  if (MessageBarHost* messages = MessageBarHost::of(this)) {
    messages->removeCurrentMessage();
    messages->showMessage(QStringLiteral("Band code ") + band->bandCode + QStringLiteral(" copied"));
  }
}

QCoro::Task<> BandScreen::rotateCode() {
  const std::optional<Band> band = invitableBand();
  // A member's device stops here, before the dialog opens.
  if (!band || isMemberDevice()) co_return;
  QPointer<BandScreen> self(this);
  KeyboardConfirmOptions options;
  options.message =
      QStringLiteral("The current code stops working immediately. Members who already joined keep their access.");
  std::exception_ptr failure;
  try {
    QCoro::Task<bool> asking = showKeyboardConfirmDialog(this, QStringLiteral("Rotate"),
                                                         QStringLiteral("Rotate band code?"), std::move(options));
    const bool confirmed = co_await std::move(asking);
    // The band manager is reached through the guarded pointer, because the hub can be destroyed
    // while the dialog is open.
    if (confirmed && self && self->inputs_.bandManager) {
      const std::shared_ptr<BandManager> manager = self->inputs_.bandManager;
      const Band rotated = *band;
      // The new code shows once the band row reports it.
      std::function<QCoro::Task<>()> rotate = [manager, rotated] { return rotateBandCode(manager, rotated); };
      QCoro::Task<bool> running = self->runner_.run(std::move(rotate), kRotateFailed);
      co_await std::move(running);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Runs after a confirmed rotation, a declined dialog and an exception alike, which is why the
  // exception is stored first and thrown again only afterwards.
  if (self) self->restoreListFocus();
  if (failure) std::rethrow_exception(failure);
}

QWidget* BandScreen::buildInviteSection(const Band& band) {
  QPointer<BandScreen> self(this);
  const bool current = inputs_.activeBand && inputs_.activeBand->value() == band.id;
  InviteSectionInputs in;
  in.band = band;
  in.repositories = inputs_.repositories;
  in.busy = busy() || state_.signInBusy || state_.inviting;
  in.isMemberDevice = isMemberDevice();
  in.memberStore = state_.memberStore;
  // The sync sources describe the active band, so for any other band the section is built without
  // them.
  if (current) {
    in.syncStatus = inputs_.syncStatus;
    in.activeSync = inputs_.activeSync;
  }
  if (state_.user) in.ownUid = state_.user->uid;
  in.bandSyncing = !MinVersionGate::instance().belowMinimum();
  in.onCopy = actions_.copyCode;
  in.onShare = actions_.shareInvite;
  in.onRotate = actions_.rotateCode;
  in.shareKey = kShareKey;
  // The callbacks go through the free coroutines above, whose parameters keep the band and member
  // alive in the frame. A lambda written as a coroutine would lose its captures if the section
  // were destroyed in mid-run.
  in.memberCallbacks.remove = [self, band](BandMemberInfo member) {
    return removeMemberOn(self, band, std::move(member));
  };
  in.memberCallbacks.toggleContributor = [self, band](BandMemberInfo member, bool makeContributor) {
    return toggleContributorOn(self, band, std::move(member), makeContributor);
  };
  in.memberCallbacks.renameOwnName = [self, band](QString name) {
    return renameOwnNameOn(self, band, std::move(name));
  };
  setInviteMemberViews(in);
  // The hub holds this state weakly. If an older section still owns it while the new one is built,
  // both share it and nothing is lost in a rebuild; once no section is left, a fresh state is
  // made.
  std::shared_ptr<detail::InviteSectionState> kept = state_.inviteSection.lock();
  if (!kept) {
    kept = std::make_shared<detail::InviteSectionState>();
    state_.inviteSection = kept;
  }
  // Built under the hub, so that it takes the colours of the theme it is
  // shown in; the pane takes it from there.
  return new InviteSection(std::move(in), std::move(kept), this);
}

QWidget* BandScreen::buildGatedInviteDoor(const Band& band) {
  QPointer<BandScreen> self(this);
  GatedInviteDoorInputs in;
  // The same three conditions as in the detail pane and the invite section, so that all of them
  // are disabled together.
  in.busy = busy() || state_.signInBusy || state_.inviting;
  in.offerMerge = mergeOffered(band);
  in.mergeBlocked = mergeBlocked(band);
  in.onInvite = actions_.invite;
  // Captures a copy of the band, so the merge starts for the band the door was built for, whatever
  // is selected by then.
  in.onMerge = [self, band] {
    if (self) self->startMergeBand(band);
  };
  return new GatedInviteDoor(std::move(in), this);
}

}  // namespace qv
