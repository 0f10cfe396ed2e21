// Deleting, leaving or removing the selected band, each behind its own two
// confirmations, and the band's menu and access cards as the hub builds
// them for the detail pane.

#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "band/band_manager.h"
#include "band/band_roles.h"
#include "core/background_task.h"
#include "menu/keyboard_dialogs.h"
#include "screens/band_hub/band_access_cards.h"
#include "screens/band_hub/band_manage_menus.h"
#include "screens/band_hub/band_screen.h"
#include "sync/cloud_launch_guard.h"
#include "sync/sync_now_controller.h"
#include "ui/foundation/plain_text.h"
#include "ui/widgets/message_bar_host.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// Picks one of three endings for the selected band and builds the cards that offer them.
// deleteOrLeaveSelectedBand first has the manager probe a server-backed band, then goes to
// deleteLocalBand, leaveBand or deleteServerBand, which ask for confirmation and hand the work to
// runner_. The build methods copy the hub's state into the inputs of a new widget, so its busy
// flag is that of the moment it was built. buildManageMenu also stores its button, which
// showManageMenu relies on.
const QString kCannotBeUndone = u"This cannot be undone."_s;

std::vector<QWidget*> confirmPoints(const QStringList& lines) {
  std::vector<QWidget*> out;
  for (const QString& line : lines) {
    QLabel* label = plainLabel(line);
    label->setWordWrap(true);
    out.push_back(label);
  }
  return out;
}

// The pane's controls wait while an action, a sign-in or the invite flow
// runs.
bool paneBusy(const BandScreen& hub) { return hub.busy() || hub.state().signInBusy || hub.state().inviting; }

}  // namespace

void BandScreen::wireManageActions() {
  QPointer<BandScreen> self(this);
  if (!actions_.deleteOrLeave)
    actions_.deleteOrLeave = [self] {
      if (self) runDetached(self, u"band hub delete or leave"_s, self->deleteOrLeaveSelectedBand());
    };
  if (!actions_.showManageMenu)
    actions_.showManageMenu = [self] {
      if (self) self->showManageMenu();
    };
}

// Opens the menu by clicking the button that buildManageMenu stored, so this call takes the same
// path as the mouse. Without a selected band or a visible button nothing happens, and Qt ignores a
// click on a disabled one.
void BandScreen::showManageMenu() {
  QAbstractButton* button = state_.bandMenuButton;
  if (!selectedBand() || !button || !button->isVisible()) return;
  button->click();
}

// False can also mean that the memberships of this band are not known, not just that the user
// manages it. deleteOrLeaveSelectedBand chooses between leaving and deleting by this answer.
bool BandScreen::memberDeviceOf(const Band& band) const {
  // Only the selected band's memberships are watched.
  if (!isServerBacked(band) || state_.membershipsBandId != band.id) return false;
  return isNonManagerMember(state_.selectedMemberships,
                            state_.user ? std::optional<QString>(state_.user->uid) : std::nullopt);
}

void BandScreen::showShortMessage(const QString& text) {
  if (MessageBarHost* host = MessageBarHost::of(this)) {
    host->removeCurrentMessage();
    host->showMessage(text, kDefaultMessageDuration);
  }
}

QCoro::Task<> BandScreen::deleteOrLeaveSelectedBand() {
  QPointer<BandScreen> self(this);
  const std::optional<Band> band = selectedBand();
  if (!band) co_return;
  if (isServerBacked(*band) && !goneUpstream(band) && inputs_.bandManager) {
    // The manager gives up after 3 s; the facts known by then decide.
    QCoro::Task<bool> probing = inputs_.bandManager->probeBandFate(band->id);
    // The probe's own result is not used. It has to finish before the branches below, since
    // goneUpstream is asked again there and may answer differently by then.
    co_await std::move(probing);
    if (!self) co_return;
  }
  std::exception_ptr failure;
  try {
    // A band that is not server-backed or is gone from the cloud needs only a local removal, so
    // that test comes first. Of the rest, a known member leaves and anyone else goes on to delete
    // the band for all.
    if (!isServerBacked(*band) || goneUpstream(band)) {
      QCoro::Task<> removing = deleteLocalBand(*band);
      co_await std::move(removing);
    } else if (memberDeviceOf(*band)) {
      QCoro::Task<> leaving = leaveBand(*band);
      co_await std::move(leaving);
    } else {
      QCoro::Task<> deleting = deleteServerBand(*band);
      co_await std::move(deleting);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) self->restoreListFocus();
  // Held back until the focus is restored, then passed on to whoever awaits or runs this task.
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> BandScreen::deleteLocalBand(Band band) {
  QPointer<BandScreen> self(this);
  QString title = u"Remove "_s + band.name + u" from this device?"_s;
  QString label = u"Remove"_s;
  QStringList lines;
  // Erased is tested before deleted, so its wording wins when both hold. The title and label set
  // above serve these two cases; the last branch replaces both.
  if (erasedUpstream(band)) {
    lines = {u"Removes this band from this device. Its songs and setlists are already gone."_s,
             u"The band was permanently deleted by its manager, so nobody else is affected."_s, kCannotBeUndone};
  } else if (deletedByManager(band)) {
    lines = {u"Removes this band and every song and setlist in it from this device."_s,
             u"The band is already deleted in the cloud, so nobody else is affected."_s, kCannotBeUndone};
  } else {
    title = u"Delete "_s + band.name + u'?';
    label = u"Delete"_s;
    lines = {u"The band and every song and setlist in it is deleted from this device."_s,
             u"It never left this device, so no one else is affected."_s, kCannotBeUndone};
  }
  QCoro::Task<bool> asking = showDestructiveConfirmDialog(this, confirmPoints(lines), label, title);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self || !inputs_.bandManager) co_return;
  // The action holds the manager and a copy of the band instead of the hub, so it uses no member
  // of the screen while it runs.
  std::shared_ptr<BandManager> manager = inputs_.bandManager;
  QCoro::Task<bool> running = runner_.run([manager, band]() { return manager->deleteBand(band); }, u"Delete failed"_s);
  co_await std::move(running);
}

QCoro::Task<> BandScreen::leaveBand(Band band) {
  QPointer<BandScreen> self(this);
  QCoro::Task<bool> asking = showDestructiveConfirmDialog(
      this,
      confirmPoints(
          {u"You lose access to this band's shared library."_s,
           u"Its songs and setlists will no longer appear on this device."_s,
           u"You can rejoin anytime with the band code - the band's library will be right where you left it."_s}),
      u"Leave"_s, u"Leave "_s + band.name + u'?',
      {.secondConfirmBody = u"You can rejoin anytime with the band code."_s});
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self || !inputs_.bandManager) co_return;
  const bool unsynced = inputs_.unsyncedBands && inputs_.unsyncedBands->contains(band.id);
  // The member store is made when a leave first needs it and kept in state_ for later ones. With
  // no factory it stays null, and past the checks below a null store can reach the manager only
  // for an unsynced band.
  if (!state_.memberStore && inputs_.memberStoreFactory) state_.memberStore = inputs_.memberStoreFactory();
  // Without a member store only a band this device no longer syncs can be
  // left: it needs no cloud call. Anything else would vanish here while
  // the user stays a member in the cloud.
  if (!state_.memberStore && !unsynced) {
    showShortMessage(u"Leave failed. Try again in a moment."_s);
    co_return;
  }
  // An unsynced band passes both tests with neither a store nor a user; a synced band needs the
  // two.
  if (!state_.user && !unsynced) {
    showShortMessage(u"Sign in to leave this band."_s);
    co_return;
  }
  std::shared_ptr<BandManager> manager = inputs_.bandManager;
  std::shared_ptr<RemoteMemberStore> members = state_.memberStore;
  QCoro::Task<bool> running =
      runner_.run([manager, band, members]() { return manager->leaveBand(band, members); }, u"Leave failed"_s);
  co_await std::move(running);
}

QCoro::Task<> BandScreen::deleteServerBand(Band band) {
  QPointer<BandScreen> self(this);
  // Checked before the question, so nobody confirms twice only to learn that a user is missing.
  if (!state_.user) {
    showShortMessage(u"Couldn't verify your session - sign out from the menu above, then try again."_s);
    co_return;
  }
  QCoro::Task<bool> asking = showDestructiveConfirmDialog(
      this,
      confirmPoints({u"The band stops for every member: no more sharing, no more sync. The band code stops working."_s,
                     u"Members keep whatever is already on their devices. That cannot be recalled."_s,
                     u"Removes it from this device and the cloud. Nobody, including you, can get it back."_s}),
      u"Delete"_s, u"Delete "_s + band.name + u'?');
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self || !inputs_.bandManager) co_return;
  std::shared_ptr<BandManager> manager = inputs_.bandManager;
  QCoro::Task<bool> running =
      runner_.run([manager, band]() { return manager->deleteBand(band); }, u"Delete failed"_s,
                  u"Couldn't delete - your session couldn't be verified. The band was NOT deleted."_s);
  co_await std::move(running);
}

QWidget* BandScreen::buildManageMenu(const Band& band, BandManageMenuHooks hooks) {
  QPointer<BandScreen> self(this);
  // The active band need not be the selected one that the menu is built for. Re-sync below is
  // offered for the active band alone.
  const bool current = inputs_.activeBand && inputs_.activeBand->value() == band.id;
  BandManageMenuInputs in;
  in.canRename = actions_.canRename && actions_.canRename(band);
  in.localOnly = inputs_.bandManager
                     ? inputs_.bandManager->isLocalOnly(band)
                     : !isServerBacked(band) || (inputs_.unsyncedBands && inputs_.unsyncedBands->contains(band.id));
  in.memberDevice = memberDeviceOf(band);
  in.goneUpstream = goneUpstream(band);
  // A paused guard is enough by itself: an active, server-backed band without a sync handler still
  // gets re-sync while the guard is paused. In other guard states the handler decides.
  in.canReSync = current && isServerBacked(band) &&
                 ((inputs_.syncNow && inputs_.syncNow->hasHandler()) ||
                  (inputs_.launchGuard && inputs_.launchGuard->state() == CloudGuardState::paused));
  in.busy = paneBusy(*this);
  in.onSetLogo = std::move(hooks.onSetLogo);
  in.onRemoveLogo = std::move(hooks.onRemoveLogo);
  in.onReSync = std::move(hooks.onReSync);
  in.onRename = actions_.renameBand;
  in.onDeleteOrLeave = actions_.deleteOrLeave;
  auto* menu = new BandManageMenu(std::move(in));
  state_.bandMenuButton = menu->button();
  return menu;
}

QWidget* BandScreen::buildRejoinSection(const Band& band, std::function<void(const Band&)> rejoin) {
  std::function<void()> onRejoin = actions_.joinBand;
  // The band is copied into the callback, because a click can come long after the reference passed
  // in has ended. Without a hook the plain join action stays in place.
  if (rejoin) onRejoin = [rejoin = std::move(rejoin), band] { rejoin(band); };
  return new RejoinSection({.busy = paneBusy(*this), .onRejoin = std::move(onRejoin)});
}

QWidget* BandScreen::buildContributorPrompt(const Band&) {
  QPointer<BandScreen> self(this);
  // The chooser opens below the prompt's button.
  auto button = std::make_shared<QPointer<QWidget>>();
  ContributorSignInPromptInputs in;
  in.busy = paneBusy(*this);
  // The callback is needed to construct the prompt, but the button exists only afterwards, so the
  // two share a holder that is filled last. If the button has been destroyed by the time of the
  // call, the hub itself is passed as the context.
  in.onSignIn = [self, button] {
    if (!self) return;
    QWidget* context = *button ? button->data() : self.data();
    runDetached(self, u"band hub contributor sign-in"_s, self->openUpgradeChooser(context, false));
  };
  auto* prompt = new ContributorSignInPrompt(std::move(in));
  *button = prompt->button();
  return prompt;
}

}  // namespace qv
