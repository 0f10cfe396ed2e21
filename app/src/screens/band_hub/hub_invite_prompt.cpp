// The user's own name in a band, the prompt that asks for what is missing
// before a band is synced and invited, and the Sign in button's list keys.

#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "screens/band_hub/band_list_pane.h"
#include "screens/band_hub/band_screen.h"
#include "screens/band_hub/invite_sign_in_dialog.h"
#include "ui/foundation/route_observer.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/search_list_keys.h"

#include <QKeyEvent>

namespace qv {

namespace {

const QString kDefaultBandName = QStringLiteral("My Band");

bool hasRealAccount(const std::optional<AuthUser>& user) { return user && !user->isAnonymous; }

}  // namespace

// The user and memberships are copied before the first wait, and the hub is not touched after it.
// The lookup can therefore finish even when the hub has been destroyed, and callers check that for
// themselves.
QCoro::Task<ResolvedOwnName> BandScreen::resolveOwnName(std::optional<QString> bandId) {
  const std::optional<AuthUser> user = state_.user;
  const QList<Membership> memberships = state_.selectedMemberships;
  // A guest's names are kept for the device, not for the throwaway uid.
  const QString keyUid = hasRealAccount(user) ? user->uid : QStringLiteral("local");
  std::optional<QString> bandStored;
  std::optional<QString> stored;
  // The local shared pointer keeps the repositories, and so the settings reference, valid across
  // both reads.
  if (std::shared_ptr<const Repositories> repositories = inputs_.repositories) {
    const SettingsRepository& settings = repositories->settings();
    if (bandId) bandStored = co_await settings.get(bandOwnNameKey(*bandId, keyUid));
    stored = co_await settings.get(ownNameKey(keyUid));
  }
  // The account's name counts only for a real account. A guest's display name is left out.
  const std::optional<QString> accountName = hasRealAccount(user) ? user->displayName : std::nullopt;
  co_return qv::resolveOwnName(bandStored, accountName, memberships, stored,
                               user ? std::optional<QString>(user->uid) : std::nullopt);
}

// Gives nullopt when the hub or the invoking widget has gone by the time the name is resolved. An
// exception from the dialog is passed on to the caller.
QCoro::Task<std::optional<detail::InviteSignInResult>> BandScreen::promptInviteSignIn(QWidget* context, Band band) {
  QPointer<BandScreen> self(this);
  QPointer<QWidget> invoker(context);
  const bool defaultName = band.name == kDefaultBandName;
  const ResolvedOwnName own = co_await resolveOwnName(band.id);
  if (!self || !invoker) co_return std::nullopt;
  std::shared_ptr<AuthService> auth = inputs_.auth;
  const std::optional<AuthUser> current = auth ? auth->currentUser() : std::nullopt;
  const bool signedIn = hasRealAccount(current);
  // With nothing left to ask, the answer comes without a dialog. A signed-in user with a confirmed
  // name and a band called "Road Crew" passes straight through; with "My Band" the dialog still
  // opens and asks for a band name.
  if (signedIn && !defaultName && own.confirmed)
    co_return detail::InviteSignInResult{
        .bandName = band.name, .chosenProvider = std::nullopt, .displayName = own.name};

  detail::InviteSignInDialogInputs dialog;
  dialog.title = defaultName ? QStringLiteral("Sync & invite") : QStringLiteral("Sync & invite ") + band.name;
  dialog.askBandName = defaultName;
  dialog.initialBandName = defaultName ? QString() : band.name;
  dialog.askDisplayName = !own.confirmed;
  dialog.initialDisplayName = own.name;
  dialog.signedIn = signedIn;
  dialog.resendWait = inputs_.limits.emailCodeResendDelay;
  dialog.timers = timers_;
  dialog.sendCode = [auth](QString address) -> QCoro::Task<> {
    if (!auth) throw StateError(QStringLiteral("No sign-in service"));
    co_await auth->sendEmailSignInCode(std::move(address));
  };
  const bool upgrade = current.has_value();
  dialog.verifyCode = [self, upgrade](QString address, QString code) -> QCoro::Task<detail::EmailCodeVerdict> {
    if (!self) co_return detail::EmailCodeVerdict{};
    // The dialog passes the address first, while verifySignInEmailCode() takes the code first.
    // Both are QString, so the compiler would not notice a swap.
    co_return co_await self->verifySignInEmailCode(std::move(code), std::move(address), upgrade);
  };
  state_.inviteSignInOpen = true;
  std::optional<detail::InviteSignInResult> result;
  std::exception_ptr failure;
  try {
    result = co_await detail::showInviteSignInDialog(invoker, std::move(dialog));
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared on failure as well, before the exception is thrown again, so the hub does not go on
  // believing the dialog is open.
  if (self) self->state_.inviteSignInOpen = false;
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

bool BandScreen::handleSignInDoorKey(const QKeyEvent& event) {
  // Keys with a modifier are left to others. The keypad modifier is not in the list, because arrow
  // keys can carry it on some platforms.
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier)) return false;
  QPointer<BandScreen> self(this);
  SearchListKeys routing;
  routing.isActive = [self] { return self && isRouteCurrent(self); };
  routing.navigatorOf = [self]() -> KeyboardListNavigatorState* {
    return self && self->listPane_ ? self->listPane_->list() : nullptr;
  };
  routing.isSearchFocused = [self] { return self && self->signInDoor_->hasFocus(); };
  if (!interceptSearchListKeys(event, routing)) return false;
  // The key has already acted on the list; moving the focus there lets the following keys reach it
  // directly.
  listFocus_->requestFocus();
  return true;
}

}  // namespace qv
