#pragma once

#include "core/build_env.h"

#include <QString>

namespace qv {

// The Google client id the repository's settings files hold: a build with
// it has no Google sign-in.
inline constexpr char16_t kGoogleClientIdPlaceholder[] = u"placeholder.apps.googleusercontent.com";

// "Env." followed by the value's name: "Env.dev", "Env.stg", "Env.prod".
QString envText(Env env);

// The name of an environment: "dev", "stg" or "prod".
QString envName(Env env);

// The cloud project of one build environment, its keys and app ids and the
// address of the band service. The project ids are fixed here; the keys, app
// ids and address come from that environment's settings file compiled into
// the build (env-<name>.json by default, another file when the build names
// one). Never log these values.
struct EnvConfig {
  QString name;              // "dev", "stg" or "prod"
  QString projectId;         // "demo-quorvella", "quorvella-stg", "quorvella-prd"
  bool useEmulator = false;  // dev only: the auth and storage emulators on loopback
  QString apiKey;
  QString webAppId;
  QString iosAppId;
  QString androidAppId;
  QString bandServiceBaseUrl;
  // The Sign in with Apple callback of the maker's web relay, which the
  // band service passes on to Apple with an authorisation code.
  QString appleRelayCallbackUrl;
  // The maker's two web hosts whose "/join" addresses are join links; the
  // invitations use the primary one.
  QString joinLinkPrimaryHost;
  QString joinLinkSecondaryHost;
  // The maker's support page (https, path "/support/") and the user-guide
  // site (https; a page is this address followed directly by its path).
  QString supportPageUrl;
  QString userGuideUrl;
  // The maker's download site, which serves the update manifest; the same
  // in every environment. Empty: no update check.
  QString downloadSiteUrl;
  // The maker's web site; its download page is this + "/download/".
  QString webSiteUrl;
  // The document database: the published endpoint with TLS, or in dev the
  // emulator on loopback in plain text.
  QString firestoreHost;
  int firestorePort = 0;
  // Cloud object storage: its public HTTPS endpoint, or in dev the storage
  // emulator on loopback.
  QString storageBaseUrl;
  // The sign-in services (identity toolkit v1, secure token v1): their HTTPS
  // bases outside dev. In dev both are the Auth emulator's, at
  // authEmulatorHost ("host:port" on loopback) followed by the service's
  // host name and "/v1".
  QString identityToolkitBase;
  QString secureTokenBase;
  QString authEmulatorHost;
  // The browser sign-ins outside dev. Google's OAuth authorisation endpoint
  // is googleAuthorizationBase + "/o/oauth2/v2/auth", its token endpoint
  // googleTokenBase + "/token"; the desktop OAuth client's id and secret
  // (the repository holds kGoogleClientIdPlaceholder; a build names its
  // real file through QV_ENV_<ENV>_FILE). Apple's authorisation endpoint is
  // appleAuthorizationBase + "/auth/authorize".
  QString googleAuthorizationBase;
  QString googleTokenBase;
  QString googleDesktopClientId;
  QString googleDesktopClientSecret;
  QString appleAuthorizationBase;

  // projectId + "-snapshots": the bucket of library snapshots and band logos.
  QString snapshotBucket() const;

  // The configuration of `env`. For prod it first refuses placeholder or
  // blank values (assertProdConfigNotPlaceholder). Throws FormatError when
  // the compiled-in settings file is not a JSON object. Any thread.
  static EnvConfig forEnv(Env env);
  // The same without the placeholder check: for the web addresses, which
  // hold no keys and are needed where the cloud may never start.
  static EnvConfig addressesOf(Env env);
};

// Where the document database client connects.
struct FirestoreEndpoint {
  QString host;
  int port = 0;
  bool secure = true;  // TLS with the default peer verification
};

// The endpoint of `config`. Only the emulator environment talks plain text,
// and only to a loopback host: there `emulatorHost` (the value of
// FIRESTORE_EMULATOR_HOST, "host:port", empty when unset) overrides the
// configured address. Throws ArgumentError for an override or configured
// emulator address that is no loopback host:port.
FirestoreEndpoint firestoreEndpointOf(const EnvConfig& config, const QString& emulatorHost);

// The storage address of `config`. In dev with the emulator,
// `emulatorHost` (FIREBASE_STORAGE_EMULATOR_HOST, "host:port", empty when
// unset) overrides it; elsewhere it is ignored. Throws ArgumentError for an
// address that is neither HTTPS nor plain HTTP to a loopback host.
QString storageBaseUrlOf(const EnvConfig& config, const QString& emulatorHost);

// Whether `host` names the loopback interface: "localhost", 127.0.0.0/8 or
// ::1 (bracketed or not).
bool isLoopbackHost(const QString& host);

// Whether requests may go to `address`: HTTPS (certificates checked), or
// plain HTTP to a loopback host (tests, dev). An empty or unparsable address
// may not.
bool isAllowedServiceAddress(const QString& address);

// The platforms the cloud project has app ids for, or that take one of
// them.
enum class AppPlatform { android, ios, macos, windows, linuxDesktop, web };

// The platform this build runs on.
AppPlatform currentAppPlatform();

// The cloud app id of `config` for `platform`: the iOS app id for iOS and
// macOS, the Android app id for Android, the web app id for every other
// platform (Windows and Linux included).
QString defaultResolveAppId(const EnvConfig& config, AppPlatform platform = currentAppPlatform());

// Throws StateError "Prod build compiled with placeholder Firebase config.
// …" when the API key or an app id is one of the placeholders the project
// started with, or when the API key, an app id or the base address is blank.
void assertProdConfigNotPlaceholder(const EnvConfig& config);

}  // namespace qv
