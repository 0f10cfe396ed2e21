/*
 * Builds the deferred start of the cloud sign-in. When the start runs, it gathers the
 * configuration, the resolved data folder and the vault channel into one start-up record, then
 * hands that record to the sign-in service, so every field must be set before it is moved away. An
 * error on the way goes to whoever awaits the start.
 */
#include "main/startup/firebase_auth_start.h"

#include "auth/browser_sign_in_strategies.h"
#include "auth/firebase_auth_service.h"
#include "db/data_directory.h"
#include "main/platform/host_channels.h"
#include "ui/launch_external_url.h"

#include <qcoro/qcorofuture.h>

namespace qv {

namespace {

QCoro::Task<std::shared_ptr<AuthService>> startFirebaseAuth(std::optional<EnvConfig> given) {
  const EnvConfig config = given ? *given : EnvConfig::forEnv(buildEnv());
  FirebaseAuthStartup startup;
  startup.config.useEmulator = config.useEmulator;
  // The environment variable is read only with the emulator on; otherwise an empty host is passed.
  startup.config.endpoints = firebaseAuthEndpointsOf(
      config, config.useEmulator ? qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST") : QString());
  startup.config.emailCodeBaseUrl = config.bandServiceBaseUrl;
  if (!config.useEmulator) {
    // Outside dev, Google and Apple sign in through the user's browser.
    startup.config.google = googleSignInStrategy(config, urlLauncher());
    startup.config.apple = appleSignInStrategy(config, urlLauncher());
  }
  startup.projectId = config.projectId;
  QFuture<DataDirectoryResolution> resolving = resolvedDataDirectory();
  const DataDirectoryResolution data = co_await resolving;
  startup.dataDirectory = data.directory;
  startup.portable = data.portable;
  // The override as the data folder's resolution read it.
  const DataDirectoryProviders& providers = dataDirectoryProviders();
  const QHash<QString, QString> environment =
      providers.environmentProvider ? providers.environmentProvider() : QHash<QString, QString>();
  // Without the variable the override keeps its default; a variable that is set but empty is still
  // passed on.
  if (const auto found = environment.constFind(QStringLiteral("QUORVELLA_DATA_DIR")); found != environment.constEnd()) {
    startup.dataDirOverride = *found;
  }
  startup.vaultChannel = [](const QString& method, const QVariant& arguments) {
    return callHostChannel(QStringView(kAuthPersistenceChannelName).toString(), method, arguments);
  };
  QCoro::Task<std::shared_ptr<FirebaseAuthService>> initializing = FirebaseAuthService::initialize(std::move(startup));
  std::shared_ptr<AuthService> service = co_await std::move(initializing);
  co_return service;
}

}  // namespace

// Each call copies the configuration into the coroutine's own parameter, so a running start does
// not depend on this function object staying alive.
CloudAuthStart firebaseAuthStart(std::optional<EnvConfig> config) {
  return [config] { return startFirebaseAuth(config); };
}

}  // namespace qv
