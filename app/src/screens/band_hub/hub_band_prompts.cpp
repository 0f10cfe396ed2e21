// Creating, joining and renaming bands from the hub, and remembering the
// user's name in a band.

#include "band/band_id_sets.h"
#include "band/band_manager.h"
#include "band/band_roles.h"
#include "band/terms_acceptance.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "menu/text_prompt_dialog.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "screens/band_hub/band_prompts.h"
#include "screens/band_hub/band_screen.h"
#include "ui/onboarding/first_run_coach_tour.h"

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// Runs each prompt as a coroutine: ask for the text, let the band manager do the work and, after
// creating or joining, store the name the user gave for themselves. Creating and renaming go
// through runner_, which is handed the text for a failure; joining works in submitJoin, which
// answers the join prompt with an error text or null. The hub can close while a dialog is open, so
// its existence is checked after each one.
const QString kOwnerWithoutAccount = u"local"_s;

bool contains(const std::shared_ptr<BandIdSetController>& set, const QString& bandId) {
  return set && set->contains(bandId);
}

// The owner of a remembered name: the real account, else this device.
QString nameOwner(const std::shared_ptr<AuthService>& auth) {
  const std::optional<AuthUser> user = auth ? auth->currentUser() : std::nullopt;
  return user && !user->isAnonymous ? user->uid : kOwnerWithoutAccount;
}

// Stores the name twice, for this band and then as the owner's general name, so the latest name
// given in any band becomes the general one. The parameters are copies in the coroutine frame, so
// both writes can finish after the hub has closed.
QCoro::Task<> rememberOwnName(std::shared_ptr<const Repositories> repositories, std::shared_ptr<AuthService> auth,
                              QString bandId, QString name) {
  // When the name is blank, or nothing remains of it after dropEmailLike, the names stored earlier
  // stay as they are.
  const QString kept = dropEmailLike(name.trimmed());
  if (kept.isEmpty() || !repositories) co_return;
  const QString owner = nameOwner(auth);
  const SettingsRepository& settings = repositories->settings();
  QCoro::Task<> forBand = settings.set(bandOwnNameKey(bandId, owner), kept);
  co_await std::move(forBand);
  QCoro::Task<> general = settings.set(ownNameKey(owner), kept);
  co_await std::move(general);
}

// The action given to the runner returns no value, so the new band comes back through out. It
// stays empty when createLocalBand throws, which is how newBand knows that there is no band to
// store a name for.
QCoro::Task<> createLocal(std::shared_ptr<BandManager> manager, QString name,
                          std::shared_ptr<std::optional<Band>> out) {
  QCoro::Task<Band> creating = manager->createLocalBand(std::move(name));
  *out = co_await std::move(creating);
}

QCoro::Task<> renameThrough(std::shared_ptr<BandManager> manager, Band band, QString name) {
  QCoro::Task<> renaming = manager->renameBand(std::move(band), std::move(name));
  co_await std::move(renaming);
}

// Gives the focus back to the band list when the flow holding it ends,
// whichever way it ends.
class ListFocusBack {
 public:
  // Meant as a local of a coroutine: the destructor runs when the frame ends, be it by an early
  // co_return, an exception or the normal end. Copying is deleted because a copy would restore the
  // focus a second time.
  ListFocusBack(BandScreen* hub, std::function<void(BandScreen&)> restore) : hub_(hub), restore_(std::move(restore)) {}
  ~ListFocusBack() {
    if (hub_) restore_(*hub_);
  }
  ListFocusBack(const ListFocusBack&) = delete;
  ListFocusBack& operator=(const ListFocusBack&) = delete;

 private:
  QPointer<BandScreen> hub_;
  std::function<void(BandScreen&)> restore_;
};

}  // namespace

// Shared first step of creating and joining: it notifies the coach tour, then resolves the name to
// offer, with the selected band's id when there is one.
QCoro::Task<QString> BandScreen::offeredOwnName() {
  FirstRunCoachTour::instance().notifyAdvance(CoachMarkStopId::bandHubStartJoin);
  const std::optional<Band> selected = selectedBand();
  const std::optional<QString> bandId = selected ? std::optional<QString>(selected->id) : std::nullopt;
  QCoro::Task<ResolvedOwnName> resolving = resolveOwnName(bandId);
  const ResolvedOwnName own = co_await std::move(resolving);
  co_return own.name;
}

void BandScreen::wirePromptActions() {
  QPointer<BandScreen> self(this);
  auto start = [self](const char* what, auto work) {
    return [self, what, work] {
      if (self) runDetached(self, QString::fromLatin1(what), work(*self));
    };
  };
  if (!actions_.newBand) actions_.newBand = start("band hub new band", [](BandScreen& hub) { return hub.newBand(); });
  if (!actions_.joinBand) actions_.joinBand = start("band hub join", [](BandScreen& hub) { return hub.joinBand(); });
  if (!actions_.joinBandWithCode)
    actions_.joinBandWithCode = [self](QString code) {
      if (self) runDetached(self, u"band hub join with code"_s, self->joinBand(std::move(code)));
    };
  if (!actions_.renameBand)
    actions_.renameBand = start("band hub rename", [](BandScreen& hub) { return hub.renameSelectedBand(); });
  if (!actions_.canRename) actions_.canRename = [self](const Band& band) { return self && self->canRename(band); };
}

QCoro::Task<> BandScreen::newBand() {
  if (!inputs_.bandManager) co_return;
  const ListFocusBack focusBack(this, [](BandScreen& hub) { hub.restoreListFocus(); });
  QPointer<BandScreen> self(this);
  QCoro::Task<QString> offering = offeredOwnName();
  const QString offered = co_await std::move(offering);
  if (!self) co_return;
  QCoro::Task<std::optional<detail::BandAndName>> prompting = detail::promptCreate(this, offered);
  const std::optional<detail::BandAndName> answer = co_await std::move(prompting);
  if (!self || !answer) co_return;
  auto created = std::make_shared<std::optional<Band>>();
  // The manager, the name and the result holder are captured by value, so the action uses nothing
  // of the hub while it runs.
  std::function<QCoro::Task<>()> action = [manager = inputs_.bandManager, name = answer->first, created] {
    return createLocal(manager, name, created);
  };
  QCoro::Task<bool> running = runner_.run(std::move(action), u"Create band failed"_s);
  co_await std::move(running);
  if (!self || !*created) co_return;
  QCoro::Task<> remembering = persistOwnName((*created)->id, answer->name);
  co_await std::move(remembering);
}

QCoro::Task<> BandScreen::joinBand(QString initialCode) {
  if (!inputs_.bandManager) co_return;
  const ListFocusBack focusBack(this, [](BandScreen& hub) { hub.restoreListFocus(); });
  QPointer<BandScreen> self(this);
  QCoro::Task<QString> offering = offeredOwnName();
  const QString offered = co_await std::move(offering);
  if (!self) co_return;
  // The captured self is read only before the first suspension; after it the coroutine needs just
  // its own locals. A returned text is the error, and null means that the join went through.
  detail::JoinSubmit submit = [self](QString code, QString name) -> QCoro::Task<std::optional<QString>> {
    // The hub may be gone by the time the user confirms; nothing joins then.
    if (!self) {
      const QString closed = detail::joinFailureText(std::make_exception_ptr(StateError(u"The band hub closed"_s)),
                                                     detail::NonFatalRecorder());
      co_return closed;
    }
    QCoro::Task<std::optional<QString>> joining = self->submitJoin(std::move(code), std::move(name));
    co_return co_await std::move(joining);
  };
  QCoro::Task<std::optional<detail::BandAndName>> prompting =
      detail::promptJoin(this, std::move(submit), std::move(initialCode), offered);
  const std::optional<detail::BandAndName> answer = co_await std::move(prompting);
  // The merge offer follows only a prompt that ended with an answer, and only if the hub has that
  // action.
  if (!self || !answer || !actions_.offerLocalBandMerge) co_return;
  QCoro::Task<> merging = actions_.offerLocalBandMerge();
  co_await std::move(merging);
}

QCoro::Task<std::optional<QString>> BandScreen::submitJoin(QString code, QString name) {
  QPointer<BandScreen> self(this);
  // The join completes on the service and in the library when the hub
  // closes meanwhile; only what the hub shows needs it.
  const BandScreenInputs inputs = inputs_;
  try {
    QCoro::Task<Band> joining = inputs.bandManager->joinBand(code, name);
    const Band band = co_await std::move(joining);
    QCoro::Task<> remembering = rememberOwnName(inputs.repositories, inputs.auth, band.id, name);
    co_await std::move(remembering);
  } catch (...) {
    co_return detail::joinFailureText(std::current_exception(), inputs.nonFatalErrors);
  }
  // A join that worked makes an earlier sign-in error out of date, so it is cleared; without one
  // the sign-in part is left alone.
  if (self && (self->state_.signInError || self->state_.signInErrorDetails)) {
    self->state_.signInError.reset();
    self->state_.signInErrorDetails.reset();
    self->refreshSignIn();
  }
  if (inputs.termsAcceptance) {
    const std::optional<AuthUser> user = inputs.auth ? inputs.auth->currentUser() : std::nullopt;
    const std::optional<QString> uid = user && !user->isAnonymous ? std::optional<QString>(user->uid) : std::nullopt;
    // Started without the hub as its context, unlike the other detached tasks here, since the
    // record does not concern the screen. An anonymous or missing user is recorded with a null
    // uid.
    runDetached(u"band hub terms record"_s, inputs.termsAcceptance->record(uid));
  }
  co_return std::nullopt;
}

// The band is ignored: the user goes through the normal join action, as for a band that is new to
// them.
void BandScreen::rejoin(const Band& /*band*/) {
  if (actions_.joinBand) actions_.joinBand();
}

// A band that is local to this device may be renamed. Otherwise the device must not be a plain
// member's and the membership must still stand: a band in unsyncedBands or carryOverFailures, or
// one deleted by its manager, is refused. Without a band manager, a band in unsyncedBands counts
// as local and is therefore allowed.
bool BandScreen::canRename(const std::optional<Band>& band) const {
  if (!band) return false;
  const bool localOnly = inputs_.bandManager ? inputs_.bandManager->isLocalOnly(*band)
                                             : !isServerBacked(*band) || contains(inputs_.unsyncedBands, band->id);
  if (localOnly) return true;
  if (isMemberDevice()) return false;
  const bool membershipLost = contains(inputs_.unsyncedBands, band->id) ||
                              contains(inputs_.carryOverFailures, band->id) || deletedByManager(band);
  return !membershipLost;
}

QCoro::Task<> BandScreen::renameSelectedBand() {
  const std::optional<Band> band = selectedBand();
  // Checked again because the rename action itself does not ask canRename before it starts. A
  // missing selection is refused here too.
  if (!canRename(band)) co_return;
  QCoro::Task<> renaming = renameBand(*band);
  co_await std::move(renaming);
}

QCoro::Task<> BandScreen::renameBand(Band band) {
  const ListFocusBack focusBack(this, [](BandScreen& hub) { hub.restoreListFocus(); });
  QPointer<BandScreen> self(this);
  TextPromptOptions options;
  options.title = u"Rename band"_s;
  options.label = u"Band name"_s;
  options.initialValue = band.name;
  options.confirmLabel = u"Rename"_s;
  options.selectAll = true;
  options.validator = [](const QString& text) -> std::optional<QString> {
    if (text.trimmed().isEmpty()) return u"Enter a band name"_s;
    return std::nullopt;
  };
  QCoro::Task<std::optional<QString>> prompting = showTextPromptDialog(this, std::move(options));
  const std::optional<QString> typed = co_await std::move(prompting);
  if (!self) co_return;
  const QString name = typed ? typed->trimmed() : QString();
  // A cancelled prompt gives an empty name and changes nothing. Typing "Foxes " for the band Foxes
  // trims to the same name, so no rename is started either.
  if (!name.isEmpty() && name != band.name && inputs_.bandManager) {
    std::function<QCoro::Task<>()> action = [manager = inputs_.bandManager, band, name] {
      return renameThrough(manager, band, name);
    };
    QCoro::Task<bool> running = runner_.run(std::move(action), u"Rename failed"_s);
    co_await std::move(running);
  }
}

QCoro::Task<> BandScreen::persistOwnName(QString bandId, QString name) {
  QCoro::Task<> remembering = rememberOwnName(inputs_.repositories, inputs_.auth, std::move(bandId), std::move(name));
  co_await std::move(remembering);
}

}  // namespace qv
