/*
 * Joins the Firebase backend, the Google and Apple sign-in helpers, the e-mail code client and the
 * stored records into the app's sign-in service. initialize prepares the vault, guards against a
 * stale session and restores before it builds the service. A provider sign-in runs from
 * credentialFor through exchange to settled, which records the provider and announces the user;
 * linking can fall back to switching accounts, and e-mail codes end in a custom-token sign-in.
 * Memory, shared with the streams, knows who signed in how and whether a restored session has been
 * proven. Public methods mostly turn failures into portable errors on their way out.
 */
#include "auth/firebase_auth_service.h"

#include "auth/auth_errors.h"
#include "auth/await_cancelable.h"
#include "auth/channel_session_vault.h"
#include "auth/cloud_app_started.h"
#include "auth/email_code_auth_client.h"
#include "auth/identity_toolkit_client.h"
#include "auth/link_or_switch_account.h"
#include "auth/offline_auth_service.h"
#include "auth/sign_in_cancellation.h"
#include "auth/stale_session_guard.h"
#include "auth/token_claims.h"
#include "config/env_config.h"
#include "core/background_task.h"
#include "core/log.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>
#include <QUrl>

namespace qv {

namespace {

// One flag for the process, not for a service object. initialize sets it near its end, so a
// startup that throws does not raise it.
bool initializedFlag = false;

// How many e-mail codes a re-authentication accepts.
constexpr int kReauthCodeAttempts = 5;

const QString kGoogle = QStringView(kGoogleProviderId).toString();
const QString kApple = QStringView(kAppleProviderId).toString();

// The (code, message) of a failure of our Firebase Auth client.
std::optional<AuthFailure> firebaseFailure(std::exception_ptr error) {
  // Rethrowing is the way to look at the type inside an exception_ptr, so the pointer must not be
  // null. linkOrSwitchAccount receives this same function to read link failures.
  try {
    std::rethrow_exception(error);
  } catch (const FirebaseAuthError& e) {
    return AuthFailure{e.code(), e.message()};
  } catch (...) {
    return std::nullopt;
  }
}

// The error a sign-in or link shows: cancellations and our own wording
// unchanged, backend codes through the mapping, anything else as a sign-in
// that did not complete with its text as the detail.
std::exception_ptr asPortableAuthError(std::exception_ptr error) {
  // First, so that errors already worded for the user keep their wording: an AuthException thrown
  // deep inside a re-authentication comes out of here unchanged.
  if (holds<SignInCancelledException>(error) || holds<AuthException>(error)) return error;
  if (auto config = authExceptionForConfigError(error)) return std::make_exception_ptr(*config);
  if (auto failure = firebaseFailure(error)) {
    return std::make_exception_ptr(authExceptionForFirebaseCode(failure->first, failure->second));
  }
  return std::make_exception_ptr(
      AuthException(QStringLiteral("Sign-in didn't complete. Try again."), describeException(error)));
}

std::exception_ptr asPortableReauthError(std::exception_ptr error) {
  // Tests for a wrong account before the general mapping, which would turn it into an ordinary
  // sign-in error and hide from the caller that the proof belonged to somebody else.
  if (holds<ReauthAccountMismatch>(error)) return error;
  if (auto failure = firebaseFailure(error)) {
    // Three answers mean the same here: the credential is for another user, for no user, or
    // already claimed by another. The code and message survive as text, such as "[user-mismatch]
    // The credential given ...".
    if (failure->first == u"user-mismatch" || failure->first == u"user-not-found" ||
        isCredentialClaimedByAnotherUser(failure->first, failure->second)) {
      return std::make_exception_ptr(
          ReauthAccountMismatch(QStringLiteral("[") + failure->first + QStringLiteral("] ") + failure->second));
    }
  }
  return asPortableAuthError(error);
}

// The friendly text is what the user sees; the technical message goes along as the detail.
AuthException emailCodeFailure(const EmailCodeAuthException& e) {
  return AuthException(e.friendlyMessage(), e.message());
}

// The uid a custom token names: its first non-empty text of "uid",
// "user_id", "sub".
std::optional<QString> customTokenUid(const QString& customToken) {
  const ValueMap claims = decodeClaims(customToken);
  // The order matters: a Firebase custom token names its user in "uid", while its "sub" is the
  // service account that issued it. An empty or non-text claim is skipped, so an empty "uid" does
  // not end the search.
  for (const char16_t* key : {u"uid", u"user_id", u"sub"}) {
    const Value* value = claims.get(QStringView(key).toString());
    if (value && value->isString() && !value->toString().isEmpty()) return value->toString();
  }
  return std::nullopt;
}

// Credentials for the Auth emulator, which takes unsigned tokens. The claims are fixed for each
// provider, so repeated sign-ins reach the same emulator account; an id other than Google's gets
// the Apple claims.
IdpCredential developmentCredential(const QString& providerId) {
  ValueMap claims;
  if (providerId == kGoogle) {
    claims.set(QStringLiteral("sub"), QStringLiteral("quorvella-dev-google-user"));
    claims.set(QStringLiteral("email"), QStringLiteral("dev-google@quorvella.invalid"));
    claims.set(QStringLiteral("email_verified"), true);
    claims.set(QStringLiteral("name"), QStringLiteral("Quorvella Dev"));
    return {providerId, unsignedDevelopmentToken(claims)};
  }
  claims.set(QStringLiteral("sub"), QStringLiteral("quorvella-dev-apple-user"));
  claims.set(QStringLiteral("email"), QStringLiteral("dev-apple@privaterelay.quorvella.invalid"));
  claims.set(QStringLiteral("email_verified"), true);
  // With a nonce present, postBody takes the same branch as for a real Apple credential.
  return {providerId, unsignedDevelopmentToken(claims), QStringLiteral("fake-raw-nonce")};
}

// Whichever of a re-authentication call and its token change settles first.
struct ReauthRace {
  // Serves purely as a signal that the race is over; the outcome is in error, where null means
  // success.
  QPromise<void> settled;
  std::exception_ptr error;
  bool done = false;

  // Only the first caller gets true and decides the outcome. error is set before finish, because
  // finish can wake the waiter, who reads it next.
  bool settle(std::exception_ptr failure = {}) {
    if (done) return false;
    done = true;
    error = std::move(failure);
    settled.finish();
    return true;
  }
};

QCoro::Task<> runReauthCall(QCoro::Task<BackendUser> call, std::shared_ptr<ReauthRace> race) {
  std::exception_ptr error;
  try {
    // The returned user is not needed: by the time the call succeeds, the backend has adopted the
    // session.
    co_await std::move(call);
  } catch (...) {
    error = std::current_exception();
  }
  // A failure after the token change settled the race still reaches the log.
  if (!race->settle(error) && error) std::rethrow_exception(error);
}

}  // namespace

FirebaseAuthEndpoints firebaseAuthEndpointsOf(const EnvConfig& config, const QString& emulatorHost) {
  if (!config.useEmulator) {
    // Plain HTTP never leaves the machine.
    if (!isAllowedServiceAddress(config.identityToolkitBase) || !isAllowedServiceAddress(config.secureTokenBase)) {
      throw ArgumentError(QStringLiteral("The sign-in service addresses are neither HTTPS nor loopback"));
    }
    return {config.apiKey, config.identityToolkitBase, config.secureTokenBase};
  }
  // An explicit host wins over the configured one, for instance to reach an emulator on another
  // port.
  const QString host = emulatorHost.isEmpty() ? config.authEmulatorHost : emulatorHost;
  // QUrl needs a scheme to tell host from port, so one is put in front for the check.
  const QUrl address(QStringLiteral("http://") + host);
  if (host.isEmpty() || !address.isValid() || address.port() <= 0 || !isLoopbackHost(address.host()) ||
      !address.path().isEmpty()) {
    throw ArgumentError(QStringLiteral("The Auth emulator address is no loopback host:port"));
  }
  const QString base = QStringLiteral("http://") + host;
  // The emulator serves both services at one address and tells them apart by the production host
  // name as the first part of the path.
  return {config.apiKey, base + QStringLiteral("/identitytoolkit.googleapis.com/v1"),
          base + QStringLiteral("/securetoken.googleapis.com/v1")};
}

// Gives a name only when there is something to set. A name the user already has is kept, though a
// blank one counts as missing. Parts are trimmed and blank ones dropped: " Ann " with no family
// name gives "Ann", "Ann" and "Lee" give "Ann Lee".
std::optional<QString> appleDisplayNameToSet(const std::optional<QString>& currentName,
                                             const AppleCredentialData& data) {
  if (currentName && !currentName->trimmed().isEmpty()) return std::nullopt;
  QStringList parts;
  for (const auto& part : {data.givenName, data.familyName}) {
    if (part && !part->trimmed().isEmpty()) parts << part->trimmed();
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(u' ');
}

// What the user conversion reads: the provider of this process's sign-in
// and the record of the last one. Shared with the streams.
struct FirebaseAuthService::Memory {
  // Set by settled and emptied by signOut, so it is empty after a restore until a sign-in in this
  // process.
  std::optional<QString> sessionProvider;
  // Read from disk at startup. It speaks for one uid, so its uid has to be compared before it is
  // used.
  std::optional<LastSignInProvider> lastSignIn;
  // A user is present whom no sign-in or token of this process has confirmed yet.
  bool restoredSession = false;
  bool provenLive = false;

  // Goes from the strongest evidence to the weakest: this process's sign-in, the stored record,
  // the linked providers. A user with both Google and Apple linked whose record says Apple gives
  // false, although the provider list contains Google.
  bool signedInWithGoogle(const BackendUser& user) const {
    if (sessionProvider) return *sessionProvider == kGoogle;
    // A record left by a different user must not decide for this one, so it is passed over and the
    // provider list answers.
    if (lastSignIn && lastSignIn->uid == user.uid) return lastSignIn->providerId == kGoogle;
    return user.providerIds.contains(kGoogle);
  }
  std::optional<AuthUser> toAuthUser(const std::optional<BackendUser>& user) const {
    if (!user) return std::nullopt;
    return AuthUser{.uid = user->uid,
                    .isAnonymous = user->isAnonymous,
                    .displayName = user->displayName,
                    .email = user->email,
                    .photoUrl = user->photoUrl,
                    .signedInWithGoogle = signedInWithGoogle(*user)};
  }
};

struct FirebaseAuthService::ProviderCredential {
  IdpCredential credential;
  // Filled for a real Apple sign-in and empty for Google and the emulator. It carries the name
  // parts for maybeSetAppleDisplayName.
  std::optional<AppleCredentialData> data;
};

bool FirebaseAuthService::initialized() { return initializedFlag; }

void FirebaseAuthService::resetInitializedForTesting() { initializedFlag = false; }

// Derives a stable name from where the data lives, so installations with different data
// directories keep separate sessions. A non-empty override wins over portable, and an empty one
// counts as none.
QString FirebaseAuthService::firebaseAppNameFor(const std::optional<QString>& dataDirOverride, bool portable) {
  // Runs over the UTF-16 units, and the 64-bit product wraps as unsigned arithmetic does. The
  // result is part of the key of the stored session: a change to the constants, the order of the
  // steps or the base 16 would leave existing sessions unfound.
  const auto hashed = [](const QString& text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const QChar unit : text) {
      hash ^= unit.unicode();
      hash *= 0x100000001b3ULL;
    }
    return QStringLiteral("quorvella-") + QString::number(hash, 16);
  };
  if (dataDirOverride && !dataDirOverride->isEmpty()) return hashed(*dataDirOverride);
  if (portable) return hashed(QStringLiteral("portable"));
  return QStringLiteral("quorvella");
}

QString FirebaseAuthService::restoreDiagnostic(const QString& appName, const std::optional<QString>& restoredUid,
                                               bool timedOut, const std::optional<QString>& lateUid,
                                               const std::optional<QString>& providerId) {
  // An immediately restored user outranks a late one, and a late one outranks the timeout: with no
  // restored uid, a late "u2" and timedOut set, the source is "authStateChanges" and the uid "u2".
  const QString source = restoredUid ? QStringLiteral("currentUser")
                         : lateUid   ? QStringLiteral("authStateChanges")
                         : timedOut  ? QStringLiteral("timeout")
                                     : QStringLiteral("none");
  const std::optional<QString> uid = restoredUid ? restoredUid : lateUid;
  // Eight characters are enough to compare log lines without writing the whole uid to the log.
  return QStringLiteral("Firebase auth restore: app=") + appName + QStringLiteral(" source=") + source +
         QStringLiteral(" uid=") + (uid ? uid->left(8) : QStringLiteral("none")) + QStringLiteral(" provider=") +
         providerId.value_or(QStringLiteral("none"));
}

QCoro::Task<> FirebaseAuthService::settleNativeReauth(QCoro::Task<BackendUser> call,
                                                      std::function<Stream<std::optional<QString>>()> uidChanges,
                                                      QString uid) {
  // Lets the re-authentication finish as soon as either its own call ends or the stream reports
  // the same user again. The race is shared because the detached call may still be running when
  // this coroutine is done with it.
  auto race = std::make_shared<ReauthRace>();
  // A promise has to be started before it can be finished, and the listener or the call may finish
  // it at once.
  race->settled.start();
  QFuture<void> settled = race->settled.future();
  // The stream gives the current state as it is subscribed: that proves
  // nothing, so only the changes after it count.
  auto subscribed = std::make_shared<bool>(false);
  // A sign-out or another user's uid does not match and leaves the decision to the call itself.
  Subscription listening = uidChanges().listen([race, subscribed, uid](const std::optional<QString>& changed) {
    if (*subscribed && changed == uid) race->settle();
  });
  *subscribed = true;
  // Detached, so the wait below can end on the token change while the call is still running; its
  // late failure goes to the log under this name.
  runDetached(QStringLiteral("A re-authentication"), runReauthCall(std::move(call), race));
  co_await settled;
  listening.cancel();
  // Null when the token change came first or the call succeeded.
  if (race->error) std::rethrow_exception(race->error);
}

std::shared_ptr<WindowsAuthPersistenceStore> FirebaseAuthService::preparePersistenceForStartup(
    const QString& appName, const QString& portableAppName, const QString& projectId, VaultChannelCall call) {
  // Persistence is a help, not a condition: if the channel fails, startup goes on with a null
  // store, which callers must test before they use it.
  try {
    return prepareWindowsAuthPersistence(appName, portableAppName, projectId, std::move(call));
  } catch (const VaultChannelError& e) {
    debugLog(QStringLiteral("Firebase auth persistence: prepare bridge-error=") + e.message());
    return nullptr;
  }
}

QCoro::Task<std::shared_ptr<FirebaseAuthService>> FirebaseAuthService::initialize(FirebaseAuthStartup startup) {
  const QString appName = firebaseAppNameFor(startup.dataDirOverride, startup.portable);
  const QString portableAppName = firebaseAppNameFor(std::nullopt, true);
  // Before anything reads the vault: the host keys the entry by this name.
  std::shared_ptr<WindowsAuthPersistenceStore> persistence =
      preparePersistenceForStartup(appName, portableAppName, startup.projectId, startup.vaultChannel);
  if (startup.config.useEmulator) debugLog(QStringLiteral("Firebase app name: ") + appName);
  // The channel was copied for the preparation above and is moved away here, so nothing further
  // down may use startup.vaultChannel.
  auto vault = std::make_unique<ChannelSessionVault>(std::move(startup.vaultChannel));
  OneShotTimers& timers = startup.config.timers ? *startup.config.timers : systemTimers();
  // Stays empty with the emulator; getIdToken then has no place to record expiries and skips that
  // step.
  std::optional<WindowsTokenExpiryStore> expiryStore;
  if (!startup.config.useEmulator) {
    // A stale stored session with no token service would hold every cloud
    // consumer up at its first refresh: run offline for this launch instead.
    expiryStore = WindowsTokenExpiryStore::inDataDirectory(startup.dataDirectory);
    const bool present = storedCredentialPresent(persistence.get());
    const QString tokenService = startup.config.endpoints.secureTokenBase + QStringLiteral("/token");
    // The guard weighs whether a session is stored, the time now and the last recorded token
    // expiry. The network probe is handed over as a function and not run here.
    QCoro::Task<bool> guarding = windowsStartupWouldHang(
        present, QDateTime::currentDateTimeUtc(),
        [tokenService, &timers] { return secureTokenReachable(tokenService, timers); }, expiryStore->read());
    const bool wouldHang = co_await std::move(guarding);
    // Thrown before the backend exists, so this launch neither restores nor clears the stored
    // session, and a later launch can still take it up.
    if (wouldHang) throw WindowsStaleSessionOffline();
  }
  // The backend keeps a reference to the vault. Moving the unique_ptr into the service further
  // down does not move the vault itself, so the reference stays valid.
  auto backend = std::make_unique<FirebaseAuthBackend>(appName, startup.config.endpoints, *vault, timers);
  // Our client restores the stored session at once, so there is no restored
  // user to wait for.
  backend->restore();
  Subscription persistenceWatch;
  if (persistence) {
    // Subscribed after restore, so the first event carries the restored state. The token stream is
    // used because it also reports refreshes, which authStateChanges leaves out.
    persistenceWatch = backend->idTokenChanges().listen([persistence](const std::optional<BackendUser>& user) {
      observeWindowsAuthPersistence(user.has_value(), *persistence);
    });
  }
  const LastSignInProviderStore store = LastSignInProviderStore::inDataDirectory(startup.dataDirectory);
  const std::optional<LastSignInProvider> lastSignIn = store.read();
  const std::optional<BackendUser> restored = backend->currentUser();
  debugLog(restoreDiagnostic(appName, restored ? std::optional<QString>(restored->uid) : std::nullopt, false,
                             std::nullopt, lastSignIn ? std::optional<QString>(lastSignIn->providerId) : std::nullopt));
  auto service = std::make_shared<FirebaseAuthService>(std::move(backend), std::move(vault), lastSignIn, store,
                                                       std::move(startup.config));
  service->tokenExpiryStore_ = std::move(expiryStore);
  service->persistenceWatch_ = std::move(persistenceWatch);
  // Raised last, when the restore, the watches and the service are in place.
  initializedFlag = true;
  setCloudAppStarted();
  co_return service;
}

// The e-mail client is built from config_ and from timers(), which reads config_ too, so config_
// has to be initialized before it.
FirebaseAuthService::FirebaseAuthService(std::unique_ptr<FirebaseAuthBackend> backend,
                                         std::unique_ptr<SessionVault> vault,
                                         std::optional<LastSignInProvider> lastSignIn,
                                         LastSignInProviderStore lastSignInStore, FirebaseAuthConfig config)
    : vault_(std::move(vault)),
      backend_(std::move(backend)),
      config_(std::move(config)),
      lastSignInStore_(std::move(lastSignInStore)),
      memory_(std::make_shared<Memory>()),
      emailCodeClient_(std::make_unique<EmailCodeAuthClient>(config_.emailCodeBaseUrl, timers())) {
  memory_->lastSignIn = std::move(lastSignIn);
  memory_->restoredSession = backend_->currentUser().has_value();
  std::weak_ptr<Memory> weak = memory_;
  restoredWatch_ = backend_->authStateChanges().listen([weak](const std::optional<BackendUser>& user) {
    auto memory = weak.lock();
    // The stream sends the current user on subscription and later ones as they come. A first
    // sign-in also sets the flag for a moment, until settled calls markProvenLive; after that
    // provenLive keeps it from being set again.
    if (memory && user && !memory->provenLive) memory->restoredSession = true;
  });
}

FirebaseAuthService::~FirebaseAuthService() { announcements_.close(); }

OneShotTimers& FirebaseAuthService::timers() const { return config_.timers ? *config_.timers : systemTimers(); }

QString FirebaseAuthService::firebaseAppName() const { return backend_->appName(); }

std::optional<AuthUser> FirebaseAuthService::currentUser() const {
  return memory_->toAuthUser(backend_->currentUser());
}

Stream<std::optional<AuthUser>> FirebaseAuthService::authStateChanges() const {
  // Held weakly, so a stream that outlives the service reports no user instead of reading freed
  // memory.
  std::weak_ptr<Memory> weak = memory_;
  return announcements_.authStateChanges(
      backend_->authStateChanges().map([weak](const std::optional<BackendUser>& user) -> std::optional<AuthUser> {
        auto memory = weak.lock();
        if (!memory) return std::nullopt;
        return memory->toAuthUser(user);
      }));
}

bool FirebaseAuthService::hasUnprovenRestoredSession() const {
  return memory_->restoredSession && !memory_->provenLive;
}

// Holds for the rest of the process: signOut leaves provenLive set, so a user who signs in later
// is not mistaken for a restored one.
void FirebaseAuthService::markProvenLive() {
  memory_->provenLive = true;
  memory_->restoredSession = false;
}

// The common end of the sign-ins and links. The backend has already sent its own event by now,
// before the provider was recorded, so the user is announced again with the right
// signedInWithGoogle.
AuthUser FirebaseAuthService::settled(const BackendUser& user, const QString& providerId) {
  markProvenLive();
  // Set before the conversion below, which reads it first.
  memory_->sessionProvider = providerId;
  memory_->lastSignIn = LastSignInProvider{providerId, user.uid};
  // Takes the uid first, the reverse of the field order in the line above.
  lastSignInStore_.write(user.uid, providerId);
  AuthUser converted = *memory_->toAuthUser(user);
  announcements_.announceIdentity(converted);
  return converted;
}

QCoro::Task<std::optional<QString>> FirebaseAuthService::getIdToken() {
  if (!backend_->currentUser()) co_return std::nullopt;
  QCoro::Task<std::optional<QString>> getting = backend_->getIdToken(false);
  std::optional<QString> token = co_await std::move(getting);
  if (token) {
    markProvenLive();
    // The next launch reads this record in initialize to judge whether the stored session has gone
    // stale.
    if (tokenExpiryStore_) tokenExpiryStore_->record(*token);
  }
  co_return token;
}

// Puts a cancel and a time limit around one backend call. A null cancellation is accepted, and the
// limit then still applies.
QCoro::Task<BackendUser> FirebaseAuthService::exchange(QCoro::Task<BackendUser> call,
                                                       SignInCancellation* cancellation) {
  if (cancellation) cancellation->enterExchanging();
  QCoro::Task<BackendUser> waiting = awaitCancelable(std::move(call), cancellation, kCredentialExchangeLimit, timers());
  BackendUser user = co_await std::move(waiting);
  co_return user;
}

QCoro::Task<FirebaseAuthService::ProviderCredential> FirebaseAuthService::credentialFor(
    QString providerId, SignInCancellation* cancellation) {
  // Comes first, so the emulator works in a build where neither provider is configured.
  if (config_.useEmulator) {
    ProviderCredential development{developmentCredential(providerId), std::nullopt};
    co_return development;
  }
  if (providerId == kGoogle) {
    if (!config_.google) throw StateError(QStringLiteral("Sign in with Google is not configured for this build."));
    QCoro::Task<QString> asking = config_.google->idToken(cancellation);
    const QString idToken = co_await std::move(asking);
    ProviderCredential google{IdpCredential{providerId, idToken}, std::nullopt};
    co_return google;
  }
  // An id other than Google's arrives here. The StateError leaves through asPortableAuthError when
  // the caller is a sign-in or a link.
  if (!config_.apple) throw StateError(QStringLiteral("Sign in with Apple is not configured for this build."));
  QCoro::Task<AppleCredentialData> asking = config_.apple->credentialData(cancellation);
  AppleCredentialData data = co_await std::move(asking);
  // The nonce must travel with its token, as the service compares the two. The whole data is kept
  // beside it for the user's name.
  ProviderCredential apple{IdpCredential{providerId, data.idToken, data.rawNonce}, data};
  co_return apple;
}

// Runs after the user is already signed in, so a failure is logged and swallowed: a missing name
// must not turn a finished sign-in into an error.
QCoro::Task<void> FirebaseAuthService::maybeSetAppleDisplayName(std::optional<AppleCredentialData> data) {
  const std::optional<BackendUser> user = backend_->currentUser();
  if (!user || !data) co_return;
  const std::optional<QString> name = appleDisplayNameToSet(user->displayName, *data);
  if (!name) co_return;
  std::exception_ptr failure;
  try {
    QCoro::Task<BackendUser> updating = backend_->updateDisplayName(*name);
    co_await std::move(updating);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure)
    debugLog(QStringLiteral("Could not set displayName from Apple credential: ") + describeException(failure));
}

// Credential first, then the exchange, then the name for Apple, and settled at the very end, so
// nothing is recorded or announced for an attempt that failed on the way.
QCoro::Task<AuthUser> FirebaseAuthService::signInWith(QString providerId, SignInCancellation* cancellation) {
  std::exception_ptr failure;
  try {
    QCoro::Task<ProviderCredential> getting = credentialFor(providerId, cancellation);
    const ProviderCredential credential = co_await std::move(getting);
    QCoro::Task<BackendUser> exchanging = exchange(backend_->signInWithCredential(credential.credential), cancellation);
    BackendUser user = co_await std::move(exchanging);
    if (providerId == kApple) {
      QCoro::Task<void> naming = maybeSetAppleDisplayName(credential.data);
      co_await std::move(naming);
      // Read again so the result carries the name just set. If the user is gone meanwhile, the one
      // from the exchange is used.
      user = backend_->currentUser().value_or(user);
    }
    co_return settled(user, providerId);
  } catch (...) {
    failure = std::current_exception();
  }
  std::rethrow_exception(asPortableAuthError(failure));
}

QCoro::Task<AuthUser> FirebaseAuthService::signInWithGoogle(SignInCancellation* cancellation) {
  return signInWith(kGoogle, cancellation);
}

QCoro::Task<AuthUser> FirebaseAuthService::signInWithApple(SignInCancellation* cancellation) {
  return signInWith(kApple, cancellation);
}

QCoro::Task<AuthUser> FirebaseAuthService::linkGoogleAccount(SignInCancellation* cancellation) {
  return linkAccount(kGoogle, cancellation);
}

QCoro::Task<AuthUser> FirebaseAuthService::linkAppleAccount(SignInCancellation* cancellation) {
  return linkAccount(kApple, cancellation);
}

// The second half of a link that failed: signs in to the account that owns the credential. It uses
// one of three credentials: a fresh one when asked for, else the one the link error brought along,
// else the one the link was tried with.
QCoro::Task<BackendUser> FirebaseAuthService::switchAccount(QString providerId, bool freshCredential,
                                                            std::exception_ptr linkError,
                                                            SignInCancellation* cancellation,
                                                            std::shared_ptr<ProviderCredential> credential) {
  std::optional<IdpCredential> pending;
  try {
    // Only a FirebaseAuthError can carry a pending credential; for other errors pending stays
    // empty and the steps below go on without it.
    std::rethrow_exception(linkError);
  } catch (const FirebaseAuthError& e) {
    pending = e.pendingCredential();
  } catch (...) {
  }
  if (!freshCredential && pending) {
    QCoro::Task<BackendUser> signingIn = exchange(backend_->signInWithCredential(*pending), cancellation);
    BackendUser user = co_await std::move(signingIn);
    co_return user;
  }
  // The user goes through the provider's sign-in again. The result overwrites the shared
  // credential, so linkAccount later takes the Apple name from the new one.
  if (freshCredential) {
    if (cancellation) cancellation->enterBrowserWait();
    QCoro::Task<ProviderCredential> getting = credentialFor(providerId, cancellation);
    *credential = co_await std::move(getting);
  }
  // A cancel may have arrived while the credential was fetched; past this point the current
  // account would be replaced.
  if (cancellation && cancellation->isCancelled()) throw SignInCancelledException(false);
  QCoro::Task<BackendUser> signingIn = exchange(backend_->signInWithCredential(credential->credential), cancellation);
  BackendUser user = co_await std::move(signingIn);
  co_return user;
}

QCoro::Task<AuthUser> FirebaseAuthService::linkAccount(QString providerId, SignInCancellation* cancellation) {
  // With nobody signed in there is nothing to link to, so this becomes a plain sign-in. It stays
  // outside the try because signInWith has already mapped its errors.
  if (!backend_->currentUser()) {
    QCoro::Task<AuthUser> signingIn = signInWith(providerId, cancellation);
    AuthUser user = co_await std::move(signingIn);
    co_return user;
  }
  std::exception_ptr failure;
  try {
    QCoro::Task<ProviderCredential> getting = credentialFor(providerId, cancellation);
    // Shared between both steps and the code after them, since switchAccount may replace what it
    // points to.
    auto credential = std::make_shared<ProviderCredential>(co_await std::move(getting));
    std::function<QCoro::Task<BackendUser>()> link = [this, credential, cancellation] {
      return exchange(backend_->linkWithCredential(credential->credential), cancellation);
    };
    std::function<QCoro::Task<BackendUser>(bool, std::exception_ptr)> switchStep =
        [this, providerId, credential, cancellation](bool fresh, std::exception_ptr linkError) {
          return switchAccount(providerId, fresh, linkError, cancellation, credential);
        };
    // Both links switch on any failure: a provider account of another user
    // can come back under several codes.
    QCoro::Task<BackendUser> linking =
        linkOrSwitchAccount<BackendUser>(firebaseFailure, std::move(link), std::move(switchStep), true);
    co_await std::move(linking);
    // Read from the backend and not from the task's result, so a session that ended in the
    // meantime is noticed.
    const std::optional<BackendUser> user = backend_->currentUser();
    if (!user) throw FirebaseAuthError(QStringLiteral("no-current-user"), QStringLiteral("No user after the link."));
    if (providerId == kApple) {
      QCoro::Task<void> naming = maybeSetAppleDisplayName(credential->data);
      co_await std::move(naming);
    }
    // Read once more, because setting the Apple name has changed the stored user.
    co_return settled(backend_->currentUser().value_or(*user), providerId);
  } catch (...) {
    failure = std::current_exception();
  }
  std::rethrow_exception(asPortableAuthError(failure));
}

QCoro::Task<> FirebaseAuthService::sendEmailSignInCode(QString email) {
  // Only the e-mail client's own error is reworded; other exceptions leave as they are.
  std::optional<AuthException> failure;
  try {
    QCoro::Task<> sending = emailCodeClient_->send(std::move(email));
    co_await std::move(sending);
  } catch (const EmailCodeAuthException& e) {
    failure.emplace(emailCodeFailure(e));
  }
  if (failure) throw *failure;
}

// The token tells the code service which guest to upgrade. None is an accepted answer: the sign-in
// then goes on without an upgrade, and verifyEmailSignInCode does not sign the guest out
// beforehand.
QCoro::Task<std::optional<QString>> FirebaseAuthService::anonUpgradeIdToken(bool linkGuestNow) {
  // A restored session that is still unproven is left out, so the code check does not depend on a
  // guest who may no longer exist.
  if (!linkGuestNow || hasUnprovenRestoredSession()) co_return std::nullopt;
  std::optional<QString> token;
  try {
    QCoro::Task<std::optional<QString>> getting = backend_->getIdToken(false);
    // Limited in time, since a hanging refresh would otherwise hold up the whole sign-in for an
    // optional token.
    QCoro::Task<std::optional<QString>> bounded =
        awaitCancelable(std::move(getting), nullptr, kGuestTokenForUpgradeLimit, timers());
    token = co_await std::move(bounded);
  } catch (...) {
    token.reset();  // the upgrade goes on without the guest's token
  }
  co_return token;
}

QCoro::Task<AuthUser> FirebaseAuthService::settleCustomTokenSignIn(QString customToken, bool signOutFirst) {
  // Used when the guest's token went along with the code. Session and vault are cleared first, so
  // the backend sees the next sign-in as a new user and reports it on authStateChanges even if the
  // uid is the same.
  if (signOutFirst) backend_->signOut();
  QCoro::Task<BackendUser> signingIn = awaitCancelable(backend_->signInWithCustomToken(std::move(customToken)), nullptr,
                                                       kCustomTokenSignInLimit, timers());
  BackendUser user = co_await std::move(signingIn);
  // Forced, because the token just received is new enough that the cache would simply return it.
  QCoro::Task<std::optional<QString>> refreshing = backend_->getIdToken(true);
  co_await std::move(refreshing);
  // E-mail codes are recorded under the password provider, which also makes signedInWithGoogle
  // false for this session.
  co_return settled(backend_->currentUser().value_or(user), QStringView(kPasswordProviderId).toString());
}

QCoro::Task<AuthUser> FirebaseAuthService::verifyEmailSignInCode(QString code, QString email, bool linkGuest) {
  const std::optional<BackendUser> current = backend_->currentUser();
  // Decided from the user at the start. A user with a permanent account is not upgraded, whatever
  // linkGuest says.
  const bool linkGuestNow = linkGuest && current && current->isAnonymous;
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<QString>> guest = anonUpgradeIdToken(linkGuestNow);
    const std::optional<QString> guestToken = co_await std::move(guest);
    QCoro::Task<QString> verifying = emailCodeClient_->verify(std::move(email), std::move(code), guestToken);
    QString customToken = co_await std::move(verifying);
    // Whether to sign out first follows from the token actually obtained, not from the wish to
    // link.
    QCoro::Task<AuthUser> settling = settleCustomTokenSignIn(std::move(customToken), guestToken.has_value());
    AuthUser user = co_await std::move(settling);
    co_return user;
  } catch (const EmailCodeAuthException& e) {
    // These errors have wording of their own, which the general mapping below would replace.
    failure = std::make_exception_ptr(emailCodeFailure(e));
  } catch (...) {
    failure = asPortableAuthError(std::current_exception());
  }
  std::rethrow_exception(failure);
}

// Failures are not reworded here; callers receive the backend's FirebaseAuthError.
QCoro::Task<AuthUser> FirebaseAuthService::signInAnonymously() {
  QCoro::Task<BackendUser> signingIn = backend_->signInAnonymously();
  BackendUser user = co_await std::move(signingIn);
  co_return settled(user, QStringView(kAnonymousProviderId).toString());
}

QCoro::Task<> FirebaseAuthService::discardAnonymousIdentity(QString uid) {
  const std::optional<BackendUser> current = backend_->currentUser();
  // Acts only on the very guest it was asked about. If that guest has been upgraded or someone
  // else is signed in, nothing is deleted.
  if (!current || current->uid != uid || !current->isAnonymous) co_return;
  std::exception_ptr failure;
  try {
    QCoro::Task<> deleting = backend_->deleteUser();
    co_await std::move(deleting);
  } catch (...) {
    // Kept and logged only: the guest must leave this device even if the service cannot be
    // reached.
    failure = std::current_exception();
  }
  if (failure)
    debugLog(QStringLiteral("Anonymous identity delete failed (signing out): ") + describeException(failure));
  const std::optional<BackendUser> now = backend_->currentUser();
  // Asked again after the await, so a user who signed in during the delete stays. No user at all
  // is the normal case after a successful delete, and signOut still has to clear the records.
  if (now && !(now->uid == uid && now->isAnonymous)) co_return;
  QCoro::Task<> signingOut = signOut();
  co_await std::move(signingOut);
}

// The local session, the records and the announcement come before the Google helper, so the app is
// signed out even when that last step is slow or fails.
QCoro::Task<> FirebaseAuthService::signOut() {
  backend_->signOut();
  memory_->sessionProvider.reset();
  // Memory and disk are cleared together, so the provider of this user does not outlive the
  // session in either.
  memory_->lastSignIn.reset();
  lastSignInStore_.clear();
  announcements_.announceIdentity(std::nullopt);
  if (!config_.google) co_return;
  std::exception_ptr failure;
  try {
    QCoro::Task<> googleOut = config_.google->signOut();
    co_await std::move(googleOut);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) debugLog(QStringLiteral("Google SDK sign-out failed (ignored): ") + describeException(failure));
}

IdentityToolkitClient& FirebaseAuthService::lookupClient() {
  // Built on first need and then reused; linkedProviders is what asks for it.
  if (!lookupClient_) {
    lookupClient_ = std::make_unique<IdentityToolkitClient>(config_.endpoints.apiKey,
                                                            config_.endpoints.identityToolkitBase, timers());
  }
  return *lookupClient_;
}

// Joins the session's list with the one the service reports, so a provider linked on another
// device counts too: a session with google.com and a lookup with google.com and apple.com give
// both, each once. A failed lookup stops the re-authentication, because an incomplete list could
// hide an Apple link.
QCoro::Task<QStringList> FirebaseAuthService::linkedProviders(BackendUser user) {
  QStringList providers = user.providerIds;
  std::optional<AuthException> failure;
  try {
    QCoro::Task<std::optional<QString>> getting =
        awaitCancelable(backend_->getIdToken(false), nullptr, kGuestTokenForUpgradeLimit, timers());
    const std::optional<QString> token = co_await std::move(getting);
    if (!token || token->isEmpty()) throw StateError(QStringLiteral("no ID token for accounts:lookup"));
    QCoro::Task<IdentityProfile> looking = lookupClient().lookup(*token);
    const IdentityProfile profile = co_await std::move(looking);
    for (const QString& id : profile.providerIds) {
      if (!providers.contains(id)) providers << id;
    }
  } catch (...) {
    failure.emplace(QStringLiteral("Couldn't confirm this account. Check your connection and try again."),
                    describeException(std::current_exception()));
  }
  if (failure) throw *failure;
  co_return providers;
}

QCoro::Task<bool> FirebaseAuthService::hasRecentAuth() {
  bool recent = false;
  try {
    QCoro::Task<std::optional<QString>> getting = backend_->getIdToken(false);
    const std::optional<QString> token = co_await std::move(getting);
    // Goes by the time of the sign-in named in the claims. A token refresh does not move that
    // time, so a fresh token alone is no recent proof.
    recent = hasRecentAuthProof(authTimeFromClaims(decodeClaims(token.value_or(QString()))));
  } catch (...) {
    // In doubt the answer is no, which costs the user one more challenge but does not skip it.
    recent = false;
  }
  co_return recent;
}

QCoro::Task<ReauthResult> FirebaseAuthService::reauthenticateWithGoogle(QString uid, SignInCancellation* cancellation) {
  QCoro::Task<ProviderCredential> getting = credentialFor(kGoogle, cancellation);
  const ProviderCredential credential = co_await std::move(getting);
  // Done here by hand because this path does not go through exchange.
  if (cancellation) cancellation->enterExchanging();
  // The uid stream is taken at once, while the service runs this call.
  QCoro::Task<> settling = settleNativeReauth(
      backend_->reauthenticateWithCredential(credential.credential),
      [this] {
        // Reduced to the uid. The token stream is needed, as a re-authentication of the same user
        // sends no event on authStateChanges.
        return backend_->idTokenChanges().map([](const std::optional<BackendUser>& user) -> std::optional<QString> {
          if (!user) return std::nullopt;
          return user->uid;
        });
      },
      uid);
  // Limit and cancel cover the race as a whole, so the wait ends even if neither the call nor the
  // stream ever reports.
  QCoro::Task<> proving = awaitCancelable(std::move(settling), cancellation, kCredentialExchangeLimit, timers());
  co_await std::move(proving);
  // Forced, so the session does not go on with a cached token from before the proof.
  QCoro::Task<std::optional<QString>> refreshing = backend_->getIdToken(true);
  co_await std::move(refreshing);
  markProvenLive();
  co_return ReauthResult{std::nullopt, uid};
}

QCoro::Task<ReauthResult> FirebaseAuthService::reauthenticateWithEmailCode(BackendUser user, EmailCodePrompt prompt,
                                                                           SignInCancellation* cancellation) {
  // Without an address there is nowhere to send a code.
  if (!user.email || user.email->isEmpty()) {
    throw AuthException(QStringLiteral(
        "This account can't be re-verified on this device. Sign out, sign in again, then try once more."));
  }
  // Tested before the mail goes out and again after, so a cancel neither sends a needless code nor
  // opens the prompt.
  if (cancellation && cancellation->isCancelled()) throw SignInCancelledException(false);
  QCoro::Task<> sending = sendEmailSignInCode(*user.email);
  co_await std::move(sending);
  if (cancellation && cancellation->isCancelled()) throw SignInCancelledException(false);
  std::optional<QString> lastError;
  // Each wrong code uses up one attempt, and its text is shown with the next prompt. After the
  // fifth the loop ends and the last text becomes the error.
  for (int attempt = 0; attempt < kReauthCodeAttempts; ++attempt) {
    QCoro::Task<std::optional<QString>> asking = prompt(*user.email, lastError);
    const std::optional<QString> code = co_await std::move(asking);
    // The prompt gives no code when the user backs out, which counts as a cancel and not as a
    // wrong code.
    if (!code) throw SignInCancelledException(false);
    std::optional<QString> customToken;
    try {
      // No guest token goes along: this is a proof of identity, not an upgrade.
      QCoro::Task<QString> verifying = emailCodeClient_->verify(*user.email, *code, std::nullopt);
      customToken = co_await std::move(verifying);
    } catch (const EmailCodeAuthException& e) {
      // Only the code service's own errors lead to another try; other failures leave the loop at
      // once.
      lastError = e.friendlyMessage();
    }
    if (!customToken) continue;
    const std::optional<QString> uid = customTokenUid(*customToken);
    if (!uid) throw AuthException(QStringLiteral("That code couldn't be checked against this account. Try again."));
    // Compared before the sign-in below, which has no such test and would replace the current user
    // with the other account.
    if (*uid != user.uid) throw ReauthAccountMismatch(QStringLiteral("email code resolved to a different uid"));
    // No sign-out first: the same user stays signed in while the new session is fetched.
    QCoro::Task<AuthUser> settling = settleCustomTokenSignIn(*customToken, false);
    co_await std::move(settling);
    co_return ReauthResult{std::nullopt, user.uid};
  }
  throw AuthException(lastError.value_or(QStringLiteral("That code didn't work. Try again.")));
}

QCoro::Task<ReauthResult> FirebaseAuthService::reauthenticate(SignInCancellation* cancellation, EmailCodePrompt prompt,
                                                              bool forceChallenge) {
  const std::optional<BackendUser> user = backend_->currentUser();
  if (!user) throw AuthException(QStringLiteral("You're not signed in on this device."));
  // A guest has no provider or address to prove, so being signed in is enough.
  if (user->isAnonymous) co_return ReauthResult{std::nullopt, user->uid};
  std::exception_ptr failure;
  try {
    QCoro::Task<QStringList> looking = linkedProviders(*user);
    const QStringList providers = co_await std::move(looking);
    if (cancellation && cancellation->isCancelled()) throw SignInCancelledException(false);
    // Tested before everything else, so it stops accounts that have Google linked as well and
    // those with a recent sign-in.
    if (providers.contains(kApple)) throw AppleRevocationUnavailable();
    // forceChallenge leaves out this shortcut, so the user must prove the account again even right
    // after signing in.
    if (!forceChallenge) {
      QCoro::Task<bool> checking = hasRecentAuth();
      const bool recent = co_await std::move(checking);
      if (recent) co_return ReauthResult{std::nullopt, user->uid};
    }
    // Google is preferred when linked; the e-mail code is for the accounts left over.
    if (providers.contains(kGoogle)) {
      QCoro::Task<ReauthResult> proving = reauthenticateWithGoogle(user->uid, cancellation);
      ReauthResult result = co_await std::move(proving);
      co_return result;
    }
    QCoro::Task<ReauthResult> proving = reauthenticateWithEmailCode(*user, std::move(prompt), cancellation);
    ReauthResult result = co_await std::move(proving);
    co_return result;
  } catch (...) {
    failure = std::current_exception();
  }
  // Uses the stricter mapping, so a proof by another account reaches the caller as
  // ReauthAccountMismatch.
  std::rethrow_exception(asPortableReauthError(failure));
}

}  // namespace qv
