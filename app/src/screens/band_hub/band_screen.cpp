/*
 * Shows the user's bands under an account strip, in one or two panes, and starts what is chosen
 * there. Changes of bands, memberships, band sets and sign-in are written to state_, and rebuild
 * redraws from it: bodyLayout names the wanted body, rebuildBody makes it, and the strip comes
 * after because it goes by the body built. Resizes go through relayout and sign-in steps through
 * refreshSignIn, which do less. Steps that must wait for the current call to finish are posted
 * with afterFrame. Actions must be wired before the first rebuild, which hands them to the panes.
 */
#include "screens/band_hub/band_screen.h"

#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "band/band_manager.h"
#include "band/band_roles.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/listen_while_alive.h"
#include "db/exit_guard.h"
#include "keyboard/intent.h"
#include "keyboard/shortcut_registry.h"
#include "menu/global_menu_button.h"
#include "menu/screen_shortcuts.h"
#include "menu/settings_commands.h"
#include "records/local_identity.h"
#include "repositories/band_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "screens/band_hub/account_strip.h"
#include "screens/band_hub/band_detail_pane.h"
#include "screens/band_hub/band_list_pane.h"
#include "screens/band_hub/start_other_band_nudge.h"
#include "sync/cloud_launch_guard.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/chrome/top_nav_buttons.h"
#include "ui/email_preferences_dialog.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/route_observer.h"
#include "ui/library/library_empty_state.h"
#include "ui/library/retire_widget.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/theme/app_theme.h"

#include <qcoro/qcorofuture.h>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

namespace qv {

namespace {

const QString kBandHub = QStringLiteral("Band Hub");

// Runs a task whose answer nobody reads.
template <class T>
QCoro::Task<> dropResult(QCoro::Task<T> task) {
  co_await std::move(task);
}

QWidget* divider(bool vertical, const QColor& color) {
  auto* line = new QWidget;
  if (vertical)
    line->setFixedWidth(1);
  else
    line->setFixedHeight(1);
  // A plain child widget does not paint its palette's window colour by itself; without this the
  // line would not show.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, color);
  line->setPalette(palette);
  return line;
}

// The detail page's key handling: Left closes it, Enter switches.
class DetailPage : public QWidget {
 public:
  DetailPage(std::function<void()> close, std::function<void()> enter)
      : close_(std::move(close)), enter_(std::move(enter)) {
    // Key presses reach keyPressEvent only while the page has the focus, so it must be able to
    // take it.
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Left counts only without modifiers; with one it goes on to the base class. Enter below is
    // taken with or without them.
    if (event->key() == Qt::Key_Left && event->modifiers() == Qt::NoModifier) {
      close_();
      return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      enter_();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  std::function<void()> close_;
  std::function<void()> enter_;
};

}  // namespace

// Sorts by lower-cased name, then puts the active band first. Zulu, alpha, Mike with Zulu active
// sort to alpha, Mike, Zulu and end as Zulu, alpha, Mike. Names equal but for case keep the order
// they came in, as the sort is stable. An active id that is not in the list changes nothing.
QList<Band> bandHubOrder(QList<Band> bands, const std::optional<QString>& activeBandId) {
  // Each name is lower-cased once, not at every comparison.
  std::vector<std::pair<QString, qsizetype>> keys;
  keys.reserve(bands.size());
  for (qsizetype i = 0; i < bands.size(); ++i) keys.emplace_back(bands[i].name.toLower(), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<Band> sorted;
  sorted.reserve(bands.size());
  // Each index stands in keys once, so no band is moved from twice. `bands` holds emptied values
  // until the next line replaces it.
  for (const auto& key : keys) sorted.push_back(std::move(bands[key.second]));
  bands = std::move(sorted);
  if (!activeBandId) return bands;
  const auto active =
      std::find_if(bands.begin(), bands.end(), [&](const Band& band) { return band.id == *activeBandId; });
  if (active == bands.end() || active == bands.begin()) return bands;
  // Rotates just the stretch up to and including the active band: it goes to the front, those
  // before it shift by one, and those after it stay.
  std::rotate(bands.begin(), active, active + 1);
  return bands;
}

// Tries the picked band, then the active one, then the first in the list. A picked id whose band
// has gone from the list falls through to the active band, so a non-empty list always gives a
// selection.
std::optional<Band> bandHubSelected(const QList<Band>& bands, const std::optional<QString>& pickedId,
                                    const std::optional<QString>& activeBandId) {
  if (bands.isEmpty()) return std::nullopt;
  for (const std::optional<QString>& id : {pickedId, activeBandId}) {
    if (!id) continue;
    for (const Band& band : bands)
      if (band.id == *id) return band;
  }
  return bands.front();
}

// 1 gives "1 song" and 0 gives "0 songs" for the noun "song"; it suits only nouns that take a
// plain "s".
QString bandHubPlural(qint64 count, const QString& noun) {
  return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// Wires the actions, builds the fixed frame (top bar, deletion banner, strip, body), then listens
// to the sources and draws for the first time. The wire calls come first because the shortcuts and
// panes are built from actions_. The bar, strip and body hosts stay for the hub's life; rebuilds
// change what is in them.
BandScreen::BandScreen(BandScreenInputs inputs, BandHubActions actions, OneShotTimers* timers, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      actions_(std::move(actions)),
      timers_(timers),
      runner_(this, [this] { rebuild(); }),
      listFocus_(new FocusNode(this)),
      detailFocus_(new FocusNode(this)),
      signInDoor_(new FocusNode(this)),
      nudge_(new StartOtherBandNudge(this, inputs_.repositories, [this] { rebuild(); })) {
  setObjectName(QStringLiteral("band-hub"));
  listFocus_->setObjectName(kBandHub);
  detailFocus_->setObjectName(QStringLiteral("Band Hub detail"));
  signInDoor_->setObjectName(QStringLiteral("Band Hub sign-in door"));
  wireSignInActions();
  wireMergeActions();
  watchDetailSources();
  wirePromptActions();
  wireInviteActions();
  wireBackupActions();
  wireManageActions();
  wireDeletionActions();
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  topBar_ = new QWidget;
  auto* barFill = new QVBoxLayout(topBar_);
  barFill->setContentsMargins(0, 0, 0, 0);
  bodyHost_ = new QWidget;
  bodyHost_->setObjectName(QStringLiteral("band-hub-body"));
  auto* bodyFill = new QVBoxLayout(bodyHost_);
  bodyFill->setContentsMargins(0, 0, 0, 0);
  bodyFill->setSpacing(0);
  stripHost_ = new QWidget;
  stripHost_->setObjectName(QStringLiteral("band-hub-strip"));
  auto* stripFill = new QVBoxLayout(stripHost_);
  stripFill->setContentsMargins(0, 0, 0, 0);
  stripFill->setSpacing(0);
  strip_ = new detail::AccountStrip;
  stripFill->addWidget(strip_, 1);
  QWidget* stripLine = divider(false, themeForPainting(this).scheme.outlineVariant);
  stripLine->setObjectName(QStringLiteral("band-hub-strip-divider"));
  stripFill->addWidget(stripLine);
  // Hidden until refreshAccountStrip finds a layout that shows it.
  stripHost_->hide();
  column->addWidget(topBar_);
  column->addWidget(buildDeletionBannerHost());
  column->addWidget(stripHost_);
  column->addWidget(bodyHost_, 1);

  // The closures below can be called after the hub is deleted; the pointer is then null and they
  // do nothing.
  QPointer<BandScreen> self(this);
  ScreenShortcutsSpec spec;
  spec.screenName = kBandHub;
  spec.menuItems = [self] { return self ? toMenuItems(self->commands(), self) : std::vector<GlobalMenuItem>(); };
  // Escape undoes the innermost thing first: a running sign-in or a pending e-mail code, then the
  // open detail page, and only then the hub itself.
  spec.actions.push_back({CancelIntent, std::make_shared<CallbackAction>([self] {
                            if (!self) return;
                            if (self->signInCancels())
                              self->cancelSignIn();
                            else if (self->detailPageShows())
                              self->closeNarrowDetail();
                            else
                              escapePop(self);
                          })});
  // Goes through the same steps as Escape, but leaves by popping the navigator directly.
  spec.onBack = [self] {
    if (!self) return;
    if (self->signInCancels()) {
      self->cancelSignIn();
      return;
    }
    if (self->detailPageShows()) {
      self->closeNarrowDetail();
      return;
    }
    if (Navigator* navigator = Navigator::of(self)) navigator->pop();
  };
  shortcuts_ = new ScreenShortcuts(std::move(spec), content_, this);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(shortcuts_);

  // Start, in the hub's order.
  nudge_->loadDismissed();
  if (inputs_.activeBand)
    connect(inputs_.activeBand.get(), &ActiveBandController::changed, this, [this] { onActiveBandChanged(); });
  // A set that was not handed in is skipped; the queries on the sets then read as "not contained".
  auto rebuildOnChange = [this](BandIdSetController* set) {
    if (set) connect(set, &BandIdSetController::changed, this, [this] { rebuild(); });
  };
  rebuildOnChange(inputs_.unsyncedBands.get());
  rebuildOnChange(inputs_.carryOverFailures.get());
  rebuildOnChange(inputs_.erasedBands.get());
  rebuildOnChange(inputs_.deletedBands.get());
  rebuildOnChange(inputs_.syncFailedBands.get());
  if (inputs_.auth) {
    // The user known now is taken before listening, so the first rebuild does not depend on the
    // stream having given one.
    state_.user = inputs_.auth->currentUser();
    listenWhileAlive<std::optional<AuthUser>>(this, inputs_.auth->authStateChanges(),
                                              [this](const std::optional<AuthUser>& user) {
                                                // The user is stored first, since rememberOwnRow and
                                                // rebuild read it from state_ and not from an
                                                // argument.
                                                state_.user = user;
                                                maybeClearStaleDeletionBanner(user);
                                                rememberOwnRow();
                                                nudge_->maybeRecompute(state_.user, state_.bands);
                                                rebuild();
                                              });
  }
  if (inputs_.repositories) {
    listenWhileAlive<QList<Band>>(
        this, abandonWatchOnExit(QStringLiteral("band hub bands watch"), inputs_.repositories->bands().watchAll()),
        [this](const QList<Band>& bands) { bandsArrived(bands); }, reportWatchStreamError);
  }
  // A QCoro task starts running when it is called, so the bootstrap has already gone to its first
  // suspension when its task is handed over here.
  startDeletionRestore(startCloudBootstrap());
  if (inputs_.pendingJoinCode) {
    const QString code = *inputs_.pendingJoinCode;
    // Posted, so the join starts after the constructor has returned and the hub is complete.
    afterFrame(
        [code](BandScreen& hub) { runDetached(&hub, QStringLiteral("band hub join link"), hub.joinFromLink(code)); });
  }
  registerShortcuts();
  rebuild();
}

// A sign-in still under way is told to stop, as there is no hub left to take its result. The
// shortcuts are removed with the name and owner that registerShortcuts gave.
BandScreen::~BandScreen() {
  if (state_.signInCancellation) state_.signInCancellation->cancel();
  AppShortcutRegistry::unregisterScreen(kBandHub, this);
}

// Fills only the slots left empty, so an action handed in by the creator of the hub is kept.
// `start` wraps a coroutine of the hub as a plain callback: it checks that the hub still lives,
// then runs the task detached under the given label.
void BandScreen::wireSignInActions() {
  QPointer<BandScreen> self(this);
  auto start = [self](const char* what, auto work) {
    return [self, what, work] {
      if (self) runDetached(self, QString::fromLatin1(what), work(*self));
    };
  };
  if (!actions_.signInWithGoogle)
    actions_.signInWithGoogle =
        start("band hub Google sign-in", [](BandScreen& hub) { return hub.signInWithGoogle(); });
  if (!actions_.signInWithApple)
    actions_.signInWithApple = start("band hub Apple sign-in", [](BandScreen& hub) { return hub.signInWithApple(); });
  if (!actions_.signInWithEmail) {
    actions_.signInWithEmail = start("band hub e-mail sign-in", [](BandScreen& hub) {
      // Read when the action runs, not when it is wired, because the user may have signed in or
      // out since.
      const bool guest = hub.state_.user && hub.state_.user->isAnonymous;
      return dropResult(hub.openEmailCodeDialog(&hub, guest));
    });
  }
  if (!actions_.upgrade)
    actions_.upgrade = start("band hub upgrade", [](BandScreen& hub) { return hub.openUpgradeChooser(&hub, true); });
  if (!actions_.signOut)
    actions_.signOut = [self] {
      if (self) self->signOut();
    };
  if (!actions_.emailPreferences)
    actions_.emailPreferences =
        start("band hub e-mail preferences", [](BandScreen& hub) { return hub.openEmailPreferences(); });
}

// Does nothing when signed out. The focus goes back to the list or detail page whether the dialog
// ended normally or threw: the exception is held, the focus restored, and the exception then
// passed on. The hub may be deleted while the dialog is open, so it is reached through `self`
// after the wait; a failure is rethrown even then.
QCoro::Task<> BandScreen::openEmailPreferences() {
  if (!state_.user) co_return;
  QPointer<BandScreen> self(this);
  EmailPreferencesInputs preferences{
      .consentStore = inputs_.marketingConsent, .uid = state_.user->uid, .email = state_.user->email};
  std::exception_ptr failure;
  try {
    co_await showEmailPreferencesDialog(this, std::move(preferences));
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) self->restoreListFocus();
  if (failure) std::rethrow_exception(failure);
}

bool BandScreen::signInCancels() const { return state_.signInBusy || state_.pendingEmailCode.has_value(); }

// True when the strip should fill the narrow hub in place of the list: while an e-mail code is
// awaited, or while a sign-in is past its resolving phase. In two panes there is room for both, so
// it is false there.
bool BandScreen::stripOwnsHub() const {
  return !state_.twoPane &&
         (state_.pendingEmailCode || (state_.signInBusy && state_.signInPhase != SignInPhase::resolving));
}

void BandScreen::refreshSignIn() {
  // Only the strip, the commands and, in the narrow layout, whether the
  // strip owns the hub follow the sign-in state: the panes stay.
  const bool stripShows =
      builtLayout_ && (*builtLayout_ == QStringLiteral("twoPane") || *builtLayout_ == QStringLiteral("narrow") ||
                       *builtLayout_ == QStringLiteral("strip"));
  // A full rebuild is needed when the strip is not on show or when it must start or stop filling
  // the hub. With "narrow" built and a sign-in leaving the resolving phase, stripOwnsHub turns
  // true while the built layout is not "strip", so the two differ and rebuild runs.
  if (!stripShows || (*builtLayout_ == QStringLiteral("strip")) != stripOwnsHub()) {
    rebuild();
    return;
  }
  refreshAccountStrip();
  if (shortcuts_) shortcuts_->rebuild();
}

// Gives null while the strip is hidden, and also while the hub itself is not shown, as isVisible
// asks the parents too.
detail::AccountStrip* BandScreen::accountStrip() const { return stripHost_->isVisible() ? strip_ : nullptr; }

// Goes by builtLayout_, not by bodyLayout, so it has to run after rebuildBody; rebuild and
// relayout keep that order. The progress, bandless and detail layouts hide the strip and leave its
// inputs as they were. With "strip" built, the body is hidden and the strip gets the stretch.
void BandScreen::refreshAccountStrip() {
  const bool shows =
      builtLayout_ && (*builtLayout_ == QStringLiteral("twoPane") || *builtLayout_ == QStringLiteral("narrow") ||
                       *builtLayout_ == QStringLiteral("strip"));
  const bool owns = shows && *builtLayout_ == QStringLiteral("strip");
  stripHost_->setVisible(shows);
  bodyHost_->setVisible(!owns);
  if (auto* column = qobject_cast<QVBoxLayout*>(content_->layout())) column->setStretchFactor(stripHost_, owns ? 1 : 0);
  if (!shows) return;
  QPointer<BandScreen> self(this);
  detail::AccountStripInputs in;
  // Before the first layout pass the bar can be taller than the content; the height is then 0, not
  // negative.
  in.availableHeight = std::max(0, content_->height() - topBar_->height());
  in.ownsHub = owns;
  in.user = state_.user;
  in.backupAvailable = inputs_.cloudBackup && state_.user && !state_.user->isAnonymous;
  in.backupStatusLoaded = state_.backupStatusLoaded;
  in.backupStatus = state_.backupStatus;
  in.backupCheckFailed = state_.backupStatusTimedOut;
  in.backupPaused = inputs_.launchGuard && inputs_.launchGuard->state() == CloudGuardState::paused;
  in.onOpenCloudBackup = actions_.openCloudBackup;
  in.hubBusy = busy();
  // The resolving phase does not count as waiting, as in stripOwnsHub.
  in.waiting = state_.signInBusy && state_.signInPhase != SignInPhase::resolving;
  in.phase = state_.signInPhase;
  in.attempt = state_.signInCancellation;
  in.reauthWaiting = state_.reauthWaiting;
  in.signInError = state_.signInError;
  in.signInErrorDetails = state_.signInErrorDetails;
  in.signInTimedOut = state_.signInTimedOut;
  in.marketingOptIn = state_.marketingOptIn;
  in.onMarketingOptInChanged = [self](bool value) {
    if (self) self->setMarketingOptIn(value);
  };
  in.consentStore = inputs_.marketingConsent;
  in.onSignInGoogle = actions_.signInWithGoogle;
  in.onSignInApple = actions_.signInWithApple;
  // Opens over the widget the strip gives and always as a non-guest sign-in, unlike the wired
  // action, which opens over the hub and looks at the user.
  in.onSignInEmail = [self](QWidget* context) {
    if (self)
      runDetached(self, QStringLiteral("band hub e-mail sign-in"),
                  dropResult(self->openEmailCodeDialog(context, false)));
  };
  in.onCancelSignIn = [self] {
    if (self) self->cancelSignIn();
  };
  in.signInFocusNode = signInDoor_;
  in.onSignInKey = [self](const QKeyEvent& event) { return self && self->handleSignInDoorKey(event); };
  in.onUpgrade = [self](QWidget* context) {
    if (self) runDetached(self, QStringLiteral("band hub upgrade"), self->openUpgradeChooser(context, true));
  };
  in.onSignOut = actions_.signOut;
  // The strip gets a task in both cases and can await it. `given` is a copy taken now, so it works
  // even when the hub is gone.
  in.onDeleteAccount = [self, given = actions_.deleteAccount]() -> QCoro::Task<> {
    // The hub's own flow is awaited; an action handed in is only started.
    if (self && self->ownsDeletionFlow_) return self->deleteAccount(self);
    if (given) given();
    return completedTask();
  };
  in.pendingEmailCode = state_.pendingEmailCode;
  in.resendReady = state_.emailCodeResendReady;
  in.onVerifyCode = [self](const QString& code) {
    if (self) runDetached(self, QStringLiteral("band hub code verify"), self->verifyEmailCode(code));
  };
  in.onCancelEmailCode = [self] {
    if (self) self->cancelEmailCode();
  };
  in.onResendCode = [self] {
    if (self) runDetached(self, QStringLiteral("band hub code resend"), self->resendEmailCode());
  };
  strip_->setInputs(std::move(in));
}

// Runs the step from the event loop, after the current call has returned, and drops it when the
// hub is deleted first. State may change in between, so a step should test again what it relies
// on, as the ones in relayout and openNarrowDetail do.
void BandScreen::afterFrame(std::function<void(BandScreen&)> step) {
  QPointer<BandScreen> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, step = std::move(step)] {
        if (self) step(*self);
      },
      Qt::QueuedConnection);
}

BandListPane* BandScreen::listPane() const { return listPane_.data(); }

// Worked out anew at each call from the bands, the pick and the active band; nothing is kept that
// could go stale when one of them changes.
std::optional<Band> BandScreen::selectedBand() const {
  return bandHubSelected(state_.bands, state_.selectedBandId,
                         inputs_.activeBand ? inputs_.activeBand->value() : std::nullopt);
}

bool BandScreen::erasedUpstream(const std::optional<Band>& band) const {
  return band && inputs_.erasedBands && inputs_.erasedBands->contains(band->id);
}

bool BandScreen::deletedByManager(const std::optional<Band>& band) const {
  return band && inputs_.deletedBands && inputs_.deletedBands->contains(band->id);
}

bool BandScreen::goneUpstream(const std::optional<Band>& band) const {
  return erasedUpstream(band) || deletedByManager(band);
}

// Judged by the selected band's memberships, which are empty from the moment the selection changes
// until its rows arrive.
bool BandScreen::isMemberDevice() const {
  return isNonManagerMember(state_.selectedMemberships,
                            state_.user ? std::optional<QString>(state_.user->uid) : std::nullopt);
}

// Takes a new list of bands. The list is stored in hub order before anything asks for the
// selection, as selectedBand falls back to the first entry. The membership watch is moved before
// the rebuild, so the panes are not drawn for one band with the rows of another.
void BandScreen::bandsArrived(const QList<Band>& bands) {
  const std::optional<QString> active = inputs_.activeBand ? inputs_.activeBand->value() : std::nullopt;
  state_.bands = bandHubOrder(bands, active);
  state_.bandsArrived = true;
  nudge_->maybeRecompute(state_.user, state_.bands);
  const std::optional<Band> selected = selectedBand();
  // Done once, with the first list that gives a selection; an empty first list leaves it for a
  // later one.
  if (!state_.initialHighlightPlaced && selected) {
    state_.initialHighlightPlaced = true;
    syncListSelectionToSelectedBand();
  }
  // Made when a server-backed band is first selected here, then kept for later bands.
  if (selected && isServerBacked(*selected) && !state_.memberStore && inputs_.memberStoreFactory)
    state_.memberStore = inputs_.memberStoreFactory();
  watchMembershipsOf(selected);
  rebuild();
}

// Moves the membership watch to the given band, or ends it for none. Asking again for the same
// band keeps the running watch and its rows, so callers need not check. The flag makes the first
// call go through even when there is no band, where both ids would compare equal.
void BandScreen::watchMembershipsOf(const std::optional<Band>& band) {
  const std::optional<QString> id = band ? std::optional<QString>(band->id) : std::nullopt;
  if (state_.membershipsWatched && id == state_.membershipsBandId) return;
  state_.membershipsWatched = true;
  state_.membershipsBandId = id;
  // Ends the old watch with its owner. membershipsArrived is not told which band its rows belong
  // to, so a late answer of the old watch would be stored as the new band's.
  delete membershipsOwner_;
  membershipsOwner_ = new QObject(this);
  state_.selectedMemberships.clear();
  if (!id || !inputs_.repositories) return;
  listenWhileAlive<QList<Membership>>(
      membershipsOwner_,
      abandonWatchOnExit(QStringLiteral("band hub memberships watch"),
                         inputs_.repositories->memberships().watchAll(*id)),
      [this](const QList<Membership>& memberships) { membershipsArrived(memberships); }, reportWatchStreamError);
}

void BandScreen::membershipsArrived(const QList<Membership>& memberships) {
  state_.selectedMemberships = memberships;
  rememberOwnRow();
  rebuild();
}

// Saves the name the user has in the selected band under "ownName." and the identity. Guests share
// the identity "local"; others use their uid. An empty name, or one that dropEmailLike empties, is
// not saved.
void BandScreen::rememberOwnRow() {
  if (!state_.user || !inputs_.repositories) return;
  const std::optional<Membership> own = ownMembership(state_.selectedMemberships, state_.user->uid);
  const QString name = own ? dropEmailLike(own->displayName) : QString();
  if (name.isEmpty()) return;
  const QString identity = state_.user->isAnonymous ? QStringLiteral("local") : state_.user->uid;
  const QString key = identity + QLatin1Char('|') + name;
  if (key == state_.ownNameKey) return;
  // Noted before the write is started, so that further rows with the same user and name, such as
  // "u1|Ana" twice, do not write again.
  state_.ownNameKey = key;
  runDetached(this, QStringLiteral("band hub own name"),
              inputs_.repositories->settings().set(QStringLiteral("ownName.") + identity, name));
}

// A change of the active band replaces what the user had picked. The bands are put in order again
// first, since the new active one belongs at the front; the highlight is set last and moves after
// the rebuild.
void BandScreen::onActiveBandChanged() {
  state_.selectedBandId = inputs_.activeBand ? inputs_.activeBand->value() : std::nullopt;
  if (!state_.bands.isEmpty()) state_.bands = bandHubOrder(state_.bands, state_.selectedBandId);
  watchMembershipsOf(selectedBand());
  rebuild();
  syncListSelectionToSelectedBand();
}

void BandScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// Runs at each resize but builds little: the bar and body return at once while the title and
// layout stay the same. Either the body or the whole hub being wide enough gives two panes. The
// shortcuts depend on the pane count, so they are registered again when it changes.
void BandScreen::relayout() {
  const bool twoPane = bodyHost_->width() >= kBandHubTwoPaneWidth || width() >= kBandHubTwoPaneWidth;
  if (twoPane != state_.twoPane) {
    state_.twoPane = twoPane;
    afterFrame([](BandScreen& hub) { hub.registerShortcuts(); });
  }
  if (state_.twoPane && state_.narrowDetailOpen) {
    // The detail page has no place beside two panes. Several resizes can post this step before it
    // runs; the first clears the flag and the others return.
    afterFrame([](BandScreen& hub) {
      if (!hub.state_.twoPane || !hub.state_.narrowDetailOpen) return;
      hub.state_.narrowDetailOpen = false;
      hub.rebuild();
      hub.restoreListFocus();
    });
  }
  rebuildTopBar();
  rebuildBody();
  refreshAccountStrip();
}

// Draws everything from state_ again. The list is kept and given new inputs where possible;
// otherwise builtLayout_ is cleared, because rebuildBody would return at once on an unchanged
// layout name.
void BandScreen::rebuild() {
  refreshMergeState();
  rebuildTopBar();
  refreshDeletionBanner();
  if (!refreshBodyInPlace()) {
    builtLayout_.reset();
    rebuildBody();
  }
  refreshAccountStrip();
  if (shortcuts_) shortcuts_->rebuild();
}

// The flag alone is not enough: it can still be set just after the hub grew to two panes, or when
// the last band has gone.
bool BandScreen::detailPageShows() const { return state_.narrowDetailOpen && !state_.twoPane && selectedBand(); }

void BandScreen::rebuildTopBar() {
  const std::optional<Band> page = detailPageShows() ? selectedBand() : std::nullopt;
  const QString title = page ? page->name : kBandHub;
  QLayout* fill = topBar_->layout();
  // Title and page kind are both compared: a band named "Band Hub" has the same title as the list
  // but needs the back button.
  if (topBar_->property("shownTitle").toString() == title && topBar_->property("detail").toBool() == bool(page) &&
      fill->count() > 0)
    return;
  topBar_->setProperty("shownTitle", title);
  topBar_->setProperty("detail", bool(page));
  retireLayoutItems(fill);
  QPointer<BandScreen> self(this);
  AppTopBar::Options options;
  options.title = new TopBarTitle(title);
  options.actions.push_back(new GlobalMenuButton(GlobalMenuController::instance(), FirstRunCoachTour::instance()));
  if (page) {
    options.backButton = new TopNavBackButton(
        [self] {
          if (self) self->closeNarrowDetail();
        },
        QStringLiteral("Back to bands"), QStringLiteral("Esc or Left"));
  }
  fill->addWidget(new AppTopBar(std::move(options)));
}

// The order matters: until the first list arrives the answer is "progress", so "bandless" means
// the list is known to be empty. The names are compared as text in refreshSignIn,
// refreshAccountStrip and rebuildBody and become part of the body's object name, so a change here
// must be made there too.
QString BandScreen::bodyLayout() const {
  if (!state_.bandsArrived) return QStringLiteral("progress");
  if (!selectedBand()) return QStringLiteral("bandless");
  if (state_.twoPane) return QStringLiteral("twoPane");
  if (stripOwnsHub()) return QStringLiteral("strip");
  return detailPageShows() ? QStringLiteral("detail") : QStringLiteral("narrow");
}

// What the body shows outside the panes: the nudge row, whether it can start a band, and the
// divider's colour. If one differs from the body built, refreshBodyInPlace gives up. The start
// condition must stay the same as in withNudge.
detail::BodyLook BandScreen::bodyLook() {
  return {.nudgeShows = nudge_->shows(),
          .nudgeStarts = !busy() && actions_.newBand,
          .divider = themeForPainting(this).scheme.outlineVariant.rgba()};
}

// Updates the list and detail panes without replacing the body, and returns false when the body
// must be built anew. That is so for layouts without a list, a changed layout or look, or no list
// pane yet.
bool BandScreen::refreshBodyInPlace() {
  const QString layout = bodyLayout();
  const bool listBody = layout == QStringLiteral("twoPane") || layout == QStringLiteral("narrow");
  if (!listBody || builtLayout_ != layout || !listPane_ || builtBody_ != bodyLook()) return false;
  // The pane takes the new bands where it stands.
  keptPane_ = listPane_;
  buildListPane();
  if (layout == QStringLiteral("twoPane")) {
    const std::optional<Band> band = selectedBand();
    // The detail pane is replaced only when its look has changed, so an unrelated update leaves it
    // as it stands.
    if (!detailPane_ || !band || detailLook_ != detailPaneLook(detailPaneInputs(*band))) refreshDetailPane();
  }
  return true;
}

void BandScreen::rebuildBody() {
  const QString layout = bodyLayout();
  if (builtLayout_ == layout) return;
  builtLayout_ = layout;
  builtBody_ = bodyLook();
  auto* fill = static_cast<QVBoxLayout*>(bodyHost_->layout());
  // Asked before the old body is retired, as its widgets take the focus with them.
  const bool hadFocus = listFocus_->hasFocus() || detailFocus_->hasFocus();
  // A list pane of the same layout moves to the new body: rebuilding its
  // list from nothing measured every row again, and more than once.
  keptPane_ = std::exchange(listPane_, nullptr);
  // Taken out of the old body first; it would otherwise be retired along with it.
  if (keptPane_) keptPane_->setParent(this);
  retireLayoutItems(fill);
  detailHost_ = nullptr;
  QWidget* body = nullptr;
  // "strip" gets an empty widget, as refreshAccountStrip hides the body then. The last case covers
  // both "narrow" and "detail", which buildNarrow tells apart.
  if (layout == QStringLiteral("progress"))
    body = buildProgress();
  else if (layout == QStringLiteral("bandless"))
    body = buildBandless();
  else if (layout == QStringLiteral("twoPane"))
    body = buildTwoPane();
  else if (layout == QStringLiteral("strip"))
    body = new QWidget;
  else
    body = buildNarrow();
  body->setObjectName(QStringLiteral("band-hub-") + layout);
  fill->addWidget(body);
  // Still set when the new body has no list or one for the other pane count; buildListPane clears
  // it when it takes the pane.
  if (keptPane_) retireWidget(std::exchange(keptPane_, nullptr));
  // Moved to another parent, the kept pane was hidden.
  if (listPane_) listPane_->show();
  if (hadFocus) restoreListFocus();
}

QWidget* BandScreen::buildProgress() {
  auto* box = new QWidget;
  auto* fill = new QVBoxLayout(box);
  auto* progress = new QProgressBar;
  progress->setObjectName(QStringLiteral("band-hub-progress"));
  // An equal minimum and maximum of 0 makes Qt show a busy bar without a percentage.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedSize(160, 6);
  progress->setFocusPolicy(Qt::StrongFocus);
  fill->addStretch(1);
  fill->addWidget(progress, 0, Qt::AlignCenter);
  fill->addStretch(1);
  // The list's focus node stands on the bar until there is a list, so the hub has a place for the
  // keyboard focus while loading.
  listFocus_->bind(progress);
  afterFrame([](BandScreen& hub) {
    if (isRouteCurrent(&hub)) hub.listFocus_->requestFocus();
  });
  return box;
}

QWidget* BandScreen::buildBandless() {
  LibraryEmptyStateInputs empty;
  empty.icon = ViewIcon::groups;
  empty.title = QStringLiteral("No bands on this device");
  empty.shortcuts = {{QStringLiteral("N"), QStringLiteral("Start a new band")},
                     {QStringLiteral("J"), QStringLiteral("Join a band with a code")}};
  empty.touchHint = QStringLiteral("Tap + to start a band");
  // While busy no button is offered. The action tests again when pressed, because the hub may have
  // become busy since this was built.
  if (!busy()) {
    QPointer<BandScreen> self(this);
    empty.onAction = [self] {
      if (self && !self->busy() && self->actions_.newBand) self->actions_.newBand();
    };
    empty.actionLabel = QStringLiteral("Start a new band");
    empty.actionShortcut = QStringLiteral("N");
  }
  empty.focusNode = listFocus_;
  return new LibraryEmptyState(std::move(empty));
}

BandRowFacts BandScreen::rowFactsOf(const Band& band) const {
  BandRowFacts facts;
  facts.erased = inputs_.erasedBands && inputs_.erasedBands->contains(band.id);
  facts.deletedByManager = inputs_.deletedBands && inputs_.deletedBands->contains(band.id);
  facts.accessLost = inputs_.carryOverFailures && inputs_.carryOverFailures->contains(band.id);
  facts.unsynced = inputs_.unsyncedBands && inputs_.unsyncedBands->contains(band.id);
  facts.syncFailed = inputs_.syncFailedBands && inputs_.syncFailedBands->contains(band.id);
  // Only the selected band's memberships are watched; other rows read as
  // their own role would without rows.
  const QList<Membership> memberships =
      state_.membershipsBandId == band.id ? state_.selectedMemberships : QList<Membership>();
  facts.roleLabel = roleBadgeLabel(memberships, state_.user ? std::optional<QString>(state_.user->uid) : std::nullopt);
  facts.managerName = managerDisplayName(memberships);
  return facts;
}

// Makes the list pane, or gives new inputs to the kept one, and sets listPane_ either way. The
// facts are added in the order of the bands, so row i is described by facts[i].
QWidget* BandScreen::buildListPane() {
  QPointer<BandScreen> self(this);
  BandListPaneInputs pane;
  pane.bands = state_.bands;
  pane.activeBandId = inputs_.activeBand ? inputs_.activeBand->value() : std::nullopt;
  for (const Band& band : state_.bands) pane.facts.push_back(rowFactsOf(band));
  pane.twoPane = state_.twoPane;
  pane.busy = busy();
  pane.inviting = state_.inviting;
  pane.firstGoneUpstream = !state_.bands.isEmpty() && goneUpstream(state_.bands.front());
  pane.focusNode = listFocus_;
  pane.timers = timers_;
  if (bodyHost_->isVisible())
    pane.size = QSize(state_.twoPane ? kBandHubListPaneWidth : bodyHost_->width(), bodyHost_->height());
  pane.onPick = [self](int index) {
    if (self) self->pick(index);
  };
  pane.onRowTap = [self](int index) {
    if (self) self->onRowTap(index);
  };
  pane.onActivate = [self](int index) {
    if (self && index < self->state_.bands.size()) self->switchTo(self->state_.bands[index]);
  };
  // The row is highlighted before the page opens, since the page shows the selected band and not
  // the one at an index.
  pane.onOpenDetail = [self](int index) {
    if (!self) return;
    if (self->listPane_) self->listPane_->moveHighlight(index);
    self->openNarrowDetail();
  };
  pane.onNewBand = actions_.newBand;
  pane.onJoinBand = actions_.joinBand;
  pane.onInvite = actions_.invite;
  pane.onFinishTour = [self] {
    // The tour may end when the hub is not on top or is the first route; it is popped only when it
    // is current and there is something to go back to.
    Navigator* navigator = self ? Navigator::of(self) : nullptr;
    if (navigator && navigator->canPop() && navigator->isCurrent(self)) navigator->pop();
  };
  // While this is set, pick ignores what the pane reports. Without it, the highlight placed below
  // could be stored as the user's own pick and then outweigh the active band.
  buildingPane_ = true;
  if (keptPane_ && keptPane_->twoPane() == pane.twoPane) {
    listPane_ = std::exchange(keptPane_, nullptr);
    listPane_->setInputs(std::move(pane));
  } else {
    // Built under the hub, so its rows take the colours of the theme it is
    // shown in.
    listPane_ = new BandListPane(std::move(pane), this);
  }
  if (const std::optional<Band> selected = selectedBand()) {
    for (int i = 0; i < state_.bands.size(); ++i)
      if (state_.bands[i].id == selected->id) listPane_->moveHighlight(i);
  }
  buildingPane_ = false;
  return listPane_;
}

// Takes the highlighted row as the selection. Only the watch, the detail pane and the shortcuts
// follow; a rebuild of the list would come from within the list's own callback. The band already
// picked is left alone.
void BandScreen::pick(int index) {
  if (buildingPane_ || index >= state_.bands.size()) return;
  const QString id = state_.bands[index].id;
  if (state_.selectedBandId == id) return;
  state_.selectedBandId = id;
  watchMembershipsOf(selectedBand());
  refreshDetailPane();
  if (shortcuts_) shortcuts_->rebuild();
}

// Does nothing outside the two-pane layout, where there is no detail host.
void BandScreen::refreshDetailPane() {
  if (!detailHost_) return;
  const std::optional<Band> band = selectedBand();
  QLayout* fill = detailHost_->layout();
  retireLayoutItems(fill);
  if (band) fill->addWidget(buildDetailPane(*band));
}

QWidget* BandScreen::buildTwoPane() {
  const AppTheme& theme = themeForPainting(this);
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  QWidget* list = buildListPane();
  list->setFixedWidth(kBandHubListPaneWidth);
  row->addWidget(list);
  QWidget* line = divider(true, theme.scheme.outlineVariant);
  line->setObjectName(QStringLiteral("band-hub-divider"));
  row->addWidget(line);
  detailHost_ = new QWidget;
  auto* detailFill = new QVBoxLayout(detailHost_);
  detailFill->setContentsMargins(0, 0, 0, 0);
  row->addWidget(detailHost_, 1);
  // Needs detailHost_ with its layout in place, as it fills that.
  refreshDetailPane();
  return withNudge(box);
}

// Returns the body itself when there is no nudge, else a column with the nudge row beneath it. An
// empty `start` goes to the row while the hub is busy or has no action for a new band.
QWidget* BandScreen::withNudge(QWidget* body) {
  if (!nudge_->shows()) return body;
  auto* column = new QWidget;
  auto* fill = new QVBoxLayout(column);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->setSpacing(0);
  fill->addWidget(body, 1);
  QPointer<BandScreen> self(this);
  std::function<void()> start;
  if (!busy() && actions_.newBand) {
    start = [self] {
      if (self && !self->busy() && self->actions_.newBand) self->actions_.newBand();
    };
  }
  fill->addWidget(nudge_->buildRow(std::move(start)));
  return column;
}

QWidget* BandScreen::buildNarrow() {
  if (detailPageShows()) return buildDetailPage(*selectedBand());
  return withNudge(buildListPane());
}

QWidget* BandScreen::buildDetailPage(const Band& band) {
  QPointer<BandScreen> self(this);
  auto* page = new DetailPage(
      [self] {
        if (self) self->closeNarrowDetail();
      },
      [self] {
        if (!self) return;
        // Asks for the selection when Enter is pressed; it may have changed since the page was
        // built for `band`.
        if (std::optional<Band> shown = self->selectedBand()) self->switchTo(*shown);
      });
  auto* fill = new QVBoxLayout(page);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(buildDetailPane(band));
  detailFocus_->bind(page);
  return page;
}

// In one pane a tap switches to the band at once. In two panes the first tap only highlights, and
// a second on the same row switches when it comes within kBandHubDoubleTapMs, that limit included.
// A tap on row 2 and then on row 3 counts as two first taps.
void BandScreen::onRowTap(int index) {
  if (index < 0 || index >= state_.bands.size()) return;
  if (listPane_) listPane_->moveHighlight(index);
  const qint64 now = appClock().nowUtc().toMSecsSinceEpoch();
  if (state_.twoPane) {
    const bool second =
        state_.lastTapIndex == index && state_.lastTapMs && now - *state_.lastTapMs <= kBandHubDoubleTapMs;
    state_.lastTapIndex = index;
    state_.lastTapMs = now;
    if (!second) return;
  } else {
    // Forgotten here, so that an earlier tap in two panes cannot pair with one made after the hub
    // has been narrow.
    state_.lastTapIndex.reset();
    state_.lastTapMs.reset();
  }
  switchTo(state_.bands[index]);
}

void BandScreen::openNarrowDetail() {
  if (state_.narrowDetailOpen) return;
  state_.narrowDetailOpen = true;
  rebuild();
  // Posted so that the new page is in place, and tested again because it may have been closed by
  // then.
  afterFrame([](BandScreen& hub) {
    if (hub.state_.narrowDetailOpen) hub.detailFocus_->requestFocus();
  });
}

void BandScreen::closeNarrowDetail() {
  if (!state_.narrowDetailOpen) return;
  // Cleared before the calls below: rebuild picks the layout by it and restoreListFocus the node.
  state_.narrowDetailOpen = false;
  rebuild();
  syncListSelectionToSelectedBand();
  restoreListFocus();
}

void BandScreen::restoreListFocus() {
  if (state_.twoPane || !state_.narrowDetailOpen)
    listFocus_->requestFocus();
  else
    detailFocus_->requestFocus();
}

// Moves the highlight to the selected band once the current rebuild is over, so it acts on the
// pane that stands then. Without a stored pick it uses the fallbacks of selectedBand; with one it
// looks for just that id and leaves the highlight when the band is not listed.
void BandScreen::syncListSelectionToSelectedBand() {
  afterFrame([](BandScreen& hub) {
    if (!hub.listPane_ || !hub.state_.selectedBandId) {
      const std::optional<Band> selected = hub.selectedBand();
      if (!hub.listPane_ || !selected) return;
      for (int i = 0; i < hub.state_.bands.size(); ++i)
        if (hub.state_.bands[i].id == selected->id) hub.listPane_->moveHighlight(i);
      return;
    }
    for (int i = 0; i < hub.state_.bands.size(); ++i)
      if (hub.state_.bands[i].id == *hub.state_.selectedBandId) hub.listPane_->moveHighlight(i);
  });
}

// Waits until the sign-in state is known before starting the join. The code is taken by value so
// that it lives as long as the coroutine, and the hub is checked after the wait because it may
// have closed.
QCoro::Task<> BandScreen::joinFromLink(QString code) {
  QPointer<BandScreen> self(this);
  co_await LocalIdentity::instance().authResolved();
  if (!self || !self->actions_.joinBandWithCode) co_return;
  self->actions_.joinBandWithCode(code);
}

QCoro::Task<> BandScreen::startCloudBootstrap() {
  QPointer<BandScreen> self(this);
  if (!inputs_.bandManager || (inputs_.launchGuard && inputs_.launchGuard->state() == CloudGuardState::paused))
    co_return;
  // The manager absorbs and logs its own failures.
  co_await inputs_.bandManager->bootstrapFromCloud();
  // The bootstrap may have changed what the nudge goes by, so it is recomputed even when user and
  // bands look the same.
  if (self) self->nudge_->forceRecompute(self->state_.user, self->state_.bands);
}

BandHubCommandFacts BandScreen::commandFacts() const {
  BandHubCommandFacts facts;
  const std::optional<Band> band = selectedBand();
  facts.bandSelected = band.has_value();
  facts.serverBacked = band && isServerBacked(*band);
  // Asked only for a server-backed band; a local one never counts as a member's device.
  facts.memberDevice = facts.serverBacked && isMemberDevice();
  facts.deletedByManager = deletedByManager(band);
  facts.goneUpstream = goneUpstream(band);
  facts.membershipLost = band && membershipLost(*band);
  facts.canRename = actions_.canRename && band && actions_.canRename(*band);
  facts.signedIn = state_.user.has_value();
  facts.guest = state_.user && state_.user->isAnonymous;
  facts.cloudBackup = inputs_.cloudBackup != nullptr;
  return facts;
}

std::vector<Command> BandScreen::commands() {
  QPointer<BandScreen> self(this);
  const std::shared_ptr<const SettingsRepository> settings =
      inputs_.repositories
          ? std::shared_ptr<const SettingsRepository>(inputs_.repositories, &inputs_.repositories->settings())
          : nullptr;
  // The facts are passed as a function, so a command can ask for the state at the time it is used;
  // once the hub is gone it gets the default facts.
  return bandHubCommands([self] { return self ? self->commandFacts() : BandHubCommandFacts{}; }, actions_,
                         standardSettingsCommand(this, settings));
}

// Also called when the hub changes between one and two panes, as the entries differ by that. The
// screen's own shortcuts are rebuilt along with the registry's.
void BandScreen::registerShortcuts() {
  AppShortcutRegistry::registerScreen(kBandHub, bandHubShortcutEntries(commands(), this, state_.twoPane), this);
  if (shortcuts_) shortcuts_->rebuild();
}

}  // namespace qv
