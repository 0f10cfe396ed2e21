#pragma once

// The sign-in service of a build whose cloud started: guests, Google and
// Apple through the browser flows, e-mail codes redeemed as custom tokens,
// links with recovery, re-authentication, and ID tokens, all over our own
// Firebase Auth client (FirebaseAuthBackend).
//
// States of one service (the backend's session underneath):
//
//   restored-unproven --first fresh token / completed sign-in / re-auth--> proven
//   signed out --sign-in--> signed in (proven) --signOut--> signed out (still proven)
//
// Thread: the UI thread. The service lives for the process; its tasks must
// not outlive it.

#include "auth/auth_persistence.h"
#include "auth/auth_service.h"
#include "auth/auth_state_announcements.h"
#include "auth/firebase_auth_backend.h"
#include "auth/last_sign_in_provider_store.h"
#include "auth/stale_session_guard.h"

#include <memory>
#include <optional>

namespace qv {

class EmailCodeAuthClient;
struct EnvConfig;
class IdentityToolkitClient;
class OneShotTimers;

// Gives Google's ID token from a browser sign-in.
class GoogleSignInStrategy {
 public:
  virtual ~GoogleSignInStrategy() = default;
  virtual QCoro::Task<QString> idToken(SignInCancellation* cancellation) = 0;
  virtual QCoro::Task<> signOut() = 0;
};

// What Sign in with Apple gives; the web relay leaves the last three empty.
struct AppleCredentialData {
  QString idToken;
  QString rawNonce;
  std::optional<QString> authorizationCode{};
  std::optional<QString> givenName{};
  std::optional<QString> familyName{};
};

class AppleSignInStrategy {
 public:
  virtual ~AppleSignInStrategy() = default;
  virtual QCoro::Task<AppleCredentialData> credentialData(SignInCancellation* cancellation) = 0;
};

// The name to give an Apple user whose display name is none or blank: the
// trimmed given and family names that are not blank, joined by a space;
// none when that is empty or the user has a name.
std::optional<QString> appleDisplayNameToSet(const std::optional<QString>& currentName,
                                             const AppleCredentialData& data);

// Everything the service takes from the build environment.
struct FirebaseAuthConfig {
  // The development environment: Google and Apple sign in with unsigned
  // development tokens against the Auth emulator, no browser opens.
  bool useEmulator = false;
  FirebaseAuthEndpoints endpoints;
  QString emailCodeBaseUrl;  // the band service
  // Null: that browser sign-in is not configured for this build (its
  // attempts fail with the configuration wording).
  std::shared_ptr<GoogleSignInStrategy> google;
  std::shared_ptr<AppleSignInStrategy> apple;
  // Null: the system timers.
  OneShotTimers* timers = nullptr;
};

// The sign-in services of `config`: its bases, or in the development
// environment the Auth emulator's (its authEmulatorHost unless
// `emulatorHost`, the value of FIREBASE_AUTH_EMULATOR_HOST, names another)
// with the real host names as the first path segment. Throws ArgumentError
// for an emulator address that is no loopback host:port, or bases that are
// neither HTTPS nor loopback.
FirebaseAuthEndpoints firebaseAuthEndpointsOf(const EnvConfig& config, const QString& emulatorHost);

// What initialize needs of the start-up.
struct FirebaseAuthStartup {
  FirebaseAuthConfig config;
  QString dataDirectory;
  std::optional<QString> dataDirOverride;  // the raw QUORVELLA_DATA_DIR, none when unset
  bool portable = false;
  // The cloud project: with the app name it keys the vault entry.
  QString projectId;
  // The host's credential-vault channel. Empty, or a host that does not
  // answer it: the session lasts for this process only.
  VaultChannelCall vaultChannel;
};

class FirebaseAuthService final : public AuthService {
 public:
  // Builds the service of this data folder: names the app; outside dev
  // fails with WindowsStaleSessionOffline when a stored session's recorded
  // expiry is not fresh and the token service does not answer within 3 s;
  // restores the stored session, reads the last sign-in provider, writes
  // the restore line and calls setCloudAppStarted(). UI thread.
  static QCoro::Task<std::shared_ptr<FirebaseAuthService>> initialize(FirebaseAuthStartup startup);
  // Whether initialize has completed in this process.
  static bool initialized();
  static void resetInitializedForTesting();

  // "quorvella", or "quorvella-" + the lower-case hex (no leading zeros) of
  // the 64-bit FNV-1a over the UTF-16 units of a non-empty override, else of
  // "portable" in portable mode.
  static QString firebaseAppNameFor(const std::optional<QString>& dataDirOverride, bool portable);
  // Prepares the credential vault (prepareWindowsAuthPersistence) and gives
  // its store; none when the host does not answer the channel or refuses
  // the call, logged as "Firebase auth persistence: prepare bridge-error=".
  // A reply that does not fit throws FormatError.
  static std::shared_ptr<WindowsAuthPersistenceStore> preparePersistenceForStartup(const QString& appName,
                                                                                   const QString& portableAppName,
                                                                                   const QString& projectId,
                                                                                   VaultChannelCall call);
  // Settles a re-authentication as soon as `call` completes or the ID-token
  // changes from `uidChanges` (subscribed here, the replay of the current
  // state on subscription aside) name `uid`, whichever comes first; a
  // failure of the call that comes first fails it. The listener ends with
  // the settling; the call runs on, its late failure logged.
  static QCoro::Task<> settleNativeReauth(QCoro::Task<BackendUser> call,
                                          std::function<Stream<std::optional<QString>>()> uidChanges, QString uid);
  static QString restoreDiagnostic(const QString& appName, const std::optional<QString>& restoredUid, bool timedOut,
                                   const std::optional<QString>& lateUid, const std::optional<QString>& providerId);

  FirebaseAuthService(std::unique_ptr<FirebaseAuthBackend> backend, std::unique_ptr<SessionVault> vault,
                      std::optional<LastSignInProvider> lastSignIn, LastSignInProviderStore lastSignInStore,
                      FirebaseAuthConfig config);
  ~FirebaseAuthService() override;

  QString firebaseAppName() const;
  FirebaseAuthBackend& backend() { return *backend_; }

  std::optional<AuthUser> currentUser() const override;
  Stream<std::optional<AuthUser>> authStateChanges() const override;
  QCoro::Task<std::optional<QString>> getIdToken() override;
  bool hasUnprovenRestoredSession() const override;
  QCoro::Task<AuthUser> signInWithGoogle(SignInCancellation* cancellation) override;
  QCoro::Task<AuthUser> linkGoogleAccount(SignInCancellation* cancellation) override;
  QCoro::Task<AuthUser> signInWithApple(SignInCancellation* cancellation) override;
  QCoro::Task<AuthUser> linkAppleAccount(SignInCancellation* cancellation) override;
  QCoro::Task<> sendEmailSignInCode(QString email) override;
  QCoro::Task<AuthUser> verifyEmailSignInCode(QString code, QString email, bool linkGuest) override;
  QCoro::Task<AuthUser> signInAnonymously() override;
  QCoro::Task<> discardAnonymousIdentity(QString uid) override;
  QCoro::Task<ReauthResult> reauthenticate(SignInCancellation* cancellation, EmailCodePrompt prompt,
                                           bool forceChallenge) override;
  QCoro::Task<> signOut() override;

 private:
  struct ProviderCredential;
  struct Memory;

  OneShotTimers& timers() const;
  AuthUser settled(const BackendUser& user, const QString& providerId);
  void markProvenLive();
  QCoro::Task<BackendUser> exchange(QCoro::Task<BackendUser> call, SignInCancellation* cancellation);
  QCoro::Task<ProviderCredential> credentialFor(QString providerId, SignInCancellation* cancellation);
  QCoro::Task<AuthUser> signInWith(QString providerId, SignInCancellation* cancellation);
  QCoro::Task<AuthUser> linkAccount(QString providerId, SignInCancellation* cancellation);
  QCoro::Task<BackendUser> switchAccount(QString providerId, bool freshCredential, std::exception_ptr linkError,
                                         SignInCancellation* cancellation,
                                         std::shared_ptr<ProviderCredential> credential);
  QCoro::Task<void> maybeSetAppleDisplayName(std::optional<AppleCredentialData> data);
  QCoro::Task<std::optional<QString>> anonUpgradeIdToken(bool linkGuestNow);
  QCoro::Task<AuthUser> settleCustomTokenSignIn(QString customToken, bool signOutFirst);
  QCoro::Task<QStringList> linkedProviders(BackendUser user);
  QCoro::Task<bool> hasRecentAuth();
  QCoro::Task<ReauthResult> reauthenticateWithGoogle(QString uid, SignInCancellation* cancellation);
  QCoro::Task<ReauthResult> reauthenticateWithEmailCode(BackendUser user, EmailCodePrompt prompt,
                                                        SignInCancellation* cancellation);
  IdentityToolkitClient& lookupClient();

  std::unique_ptr<SessionVault> vault_;  // before the backend, which uses it
  std::unique_ptr<FirebaseAuthBackend> backend_;
  FirebaseAuthConfig config_;
  LastSignInProviderStore lastSignInStore_;
  std::shared_ptr<Memory> memory_;
  AuthStateAnnouncements announcements_;
  std::unique_ptr<EmailCodeAuthClient> emailCodeClient_;
  std::unique_ptr<IdentityToolkitClient> lookupClient_;
  Subscription restoredWatch_;
  // Logs what the vault holds at every ID-token change while signed in.
  Subscription persistenceWatch_;
  // Outside dev: where getIdToken records each new token's expiry for the
  // next start's stale-session guard.
  std::optional<WindowsTokenExpiryStore> tokenExpiryStore_;
};

}  // namespace qv
