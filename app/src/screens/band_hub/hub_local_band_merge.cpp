// The hub's side of moving the device-local band into a cloud band: the
// merge facts the detail pane shows, the offer after a sign-in or a join,
// and the pane's merge action.

#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "band/band_manager.h"
#include "band/local_band_merge_offer.h"
#include "core/background_task.h"
#include "db/exit_guard.h"
#include "screens/band_hub/band_screen.h"
#include "screens/band_hub/local_band_merge_sheet.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// Gives none for a signed-out user, so callers can tell that apart from an account.
std::optional<QString> signedInUid(const std::optional<AuthUser>& user) {
  return user ? std::optional<QString>(user->uid) : std::nullopt;
}

// Everything it needs comes by value, so the merge runs to its end when the hub closes meanwhile;
// only the closing message needs the hub. A missing manager throws instead of returning, so the
// runner that called it sees a failure and no "Moved" text appears.
QCoro::Task<> mergeAndTell(QPointer<BandScreen> hub, std::shared_ptr<BandManager> manager, Band source, Band target,
                           QString summary) {
  if (!manager) throw StateError(u"No band manager"_s);
  QCoro::Task<BandMergeResult> merging = manager->mergeLocalBandInto(source, target);
  co_await std::move(merging);
  if (!hub) co_return;
  replaceHubMessage(hub, u"Moved "_s + summary + u" into "_s + target.name);
}

QCoro::Task<> offerThrough(QPointer<BandScreen> hub) {
  if (!hub) co_return;
  QCoro::Task<> offering = hub->offerMergeAfterExplicitAction();
  co_await std::move(offering);
}

}  // namespace

void BandScreen::wireMergeActions() {
  QPointer<BandScreen> self(this);
  // An offer action that is already set stays. The default one holds the hub weakly, so calling it
  // after the hub has gone does nothing.
  if (!actions_.offerLocalBandMerge) actions_.offerLocalBandMerge = [self] { return offerThrough(self); };
}

bool BandScreen::mergeOffered(const Band& band) const {
  return state_.mergeableLocalBands.contains(band.id) && state_.mergeTargetAvailable;
}

// A local band with content is either offered or blocked, by whether a writable cloud band exists.
// For a pristine or cloud band both answers are false.
bool BandScreen::mergeBlocked(const Band& band) const {
  return state_.mergeableLocalBands.contains(band.id) && !state_.mergeTargetAvailable;
}

// Works the merge facts out again only when the user, the band ids or the unsynced ids changed.
// User u1 with bands a and b, where b is unsynced, gives the signature "u1#a,b#b"; the same text
// again returns early unless forced.
void BandScreen::refreshMergeState(bool force) {
  const std::optional<QString> uid = signedInUid(state_.user);
  QStringList ids;
  for (const Band& band : state_.bands) ids << band.id;
  QStringList unsynced = inputs_.unsyncedBands ? inputs_.unsyncedBands->value() : QStringList();
  // Sorted, so that the same ids in another order don't count as a change.
  std::sort(unsynced.begin(), unsynced.end());
  const QString signature = uid.value_or(QString()) + u'#' + ids.join(u',') + u'#' + unsynced.join(u',');
  if (!force && state_.mergeStateSignature == signature) return;
  state_.mergeStateSignature = signature;
  // Numbers this run, so that an older computation still waiting on the library sees it has been
  // overtaken and drops its result.
  const int run = ++state_.mergeStateRuns;
  // After the frame, so that working it out never delays the list.
  afterFrame([run, uid, bands = state_.bands](BandScreen& hub) {
    // The guard starts the computation at once, while the hub is there.
    runDetached(&hub, u"band hub merge state"_s,
                abandonOnExit(u"band hub merge state"_s,
                              [hub = &hub, run, uid, bands] { return hub->computeMergeState(run, uid, bands); }));
  });
}

QCoro::Task<> BandScreen::computeMergeState(int run, std::optional<QString> uid, QList<Band> bands) {
  QPointer<BandScreen> self(this);
  const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  QSet<QString> mergeable;
  bool target = false;
  const bool anyCloud = std::any_of(bands.begin(), bands.end(), [](const Band& band) { return isServerBacked(band); });
  // Without a user, a cloud band or the repositories nothing is queried, and the empty results
  // below clear any earlier offer.
  if (uid && anyCloud && repositories) {
    QCoro::Task<QList<Band>> finding = writableCloudBands(bands, *repositories, *uid);
    const QList<Band> targets = co_await std::move(finding);
    target = !targets.isEmpty();
    for (const Band& band : bands) {
      // A hub gone, or a newer run, asks the library nothing more.
      if (!self || run != state_.mergeStateRuns) co_return;
      if (isServerBacked(band)) continue;
      QCoro::Task<bool> checking = bandIsPristine(band.id, *repositories);
      const bool pristine = co_await std::move(checking);
      if (!pristine) mergeable.insert(band.id);
    }
  }
  // Checked again after the last wait: a stale run must not overwrite the facts of a newer one.
  if (!self || run != state_.mergeStateRuns) co_return;
  // Rebuilds only on a real difference, as most of these runs may find the same facts.
  if (target == state_.mergeTargetAvailable && mergeable == state_.mergeableLocalBands) co_return;
  state_.mergeTargetAvailable = target;
  state_.mergeableLocalBands = mergeable;
  rebuild();
}

// Resolves the offer, shows the sheet and runs the merge the user picks. With onlyIfUnanswered, a
// band whose prompt was already answered for this account is skipped; the pane's own action passes
// false and asks regardless. The hub is checked after each wait before its members are used.
QCoro::Task<> BandScreen::offerMerge(bool onlyIfUnanswered, std::optional<Band> localBand) {
  QPointer<BandScreen> self(this);
  const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  const std::optional<AuthUser> user = inputs_.auth ? inputs_.auth->currentUser() : std::nullopt;
  if (!user || !repositories) co_return;
  const QString uid = user->uid;
  QCoro::Task<std::optional<LocalBandMergeOffer>> resolving =
      resolveLocalBandMergeOffer(*repositories, std::move(localBand), uid);
  const std::optional<LocalBandMergeOffer> offer = co_await std::move(resolving);
  if (!offer || !self) co_return;
  const QString localId = offer->localBand.id;
  if (onlyIfUnanswered) {
    QCoro::Task<bool> asking = mergePromptAnswered(localId, *repositories, uid);
    const bool answered = co_await std::move(asking);
    if (answered || !self) co_return;
  }
  const std::optional<QString> active = inputs_.activeBand ? inputs_.activeBand->value() : std::nullopt;
  QCoro::Task<std::optional<Band>> showing = showLocalBandMergeSheet(this, active, *offer, timers_);
  const std::optional<Band> target = co_await std::move(showing);
  if (!self) co_return;
  // Closing the sheet without a target counts as an answer, so the automatic offer stays away from
  // this band for this account.
  if (!target) {
    QCoro::Task<bool> marking = markMergePromptAnswered(localId, *repositories, uid);
    co_await std::move(marking);
    co_return;
  }
  // With no active band this also differs, so the players stop unless the target is already the
  // active band.
  if (active != target->id) stopReferenceAudio();
  // Copies of the manager, both bands and the summary travel with the action, so it doesn't read
  // the hub's state while it runs.
  std::function<QCoro::Task<>()> action = [self, manager = inputs_.bandManager, source = offer->localBand,
                                           chosen = *target, summary = offer->itemSummary()] {
    return mergeAndTell(self, manager, source, chosen, summary);
  };
  QCoro::Task<bool> running = runner_.run(std::move(action), u"Merge failed"_s);
  co_await std::move(running);
  // Forced, because a merge can change what a band holds while the ids in the signature stay the
  // same. It runs whatever the runner's outcome.
  if (self) self->refreshMergeState(true);
}

QCoro::Task<> BandScreen::offerMergeAfterExplicitAction() {
  QCoro::Task<> offering = offerMerge(true, std::nullopt);
  co_await std::move(offering);
}

QCoro::Task<> BandScreen::mergeBand(Band band) {
  QPointer<BandScreen> self(this);
  std::exception_ptr failure;
  // The failure is kept until focus is back on the list, then rethrown for the detached runner, so
  // both outcomes leave the keyboard in the same place.
  try {
    QCoro::Task<> offering = offerMerge(false, std::move(band));
    co_await std::move(offering);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) self->restoreListFocus();
  if (failure) std::rethrow_exception(failure);
}

void BandScreen::startMergeBand(const Band& band) { runDetached(this, u"band hub merge"_s, mergeBand(band)); }

}  // namespace qv
