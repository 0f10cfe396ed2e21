/*
 * Runs Google and Apple sign-ins through the browser and builds both strategies from the
 * environment's configuration. Each call first checks that its settings are filled in, then
 * creates a fresh attempt object and awaits it. The strategies keep their own settings between
 * calls but no state of an attempt.
 */
#include "auth/browser_sign_in_strategies.h"

#include "config/env_config.h"
#include "core/errors.h"

namespace qv {

LoopbackGoogleSignIn::LoopbackGoogleSignIn(GoogleOAuthClient client, UrlLauncher& launcher,
                                           GoogleLoopbackSignIn::Options options)
    : client_(std::move(client)), launcher_(launcher), options_(std::move(options)) {}

// As a coroutine it delivers the StateError through the returned task, so the caller sees it on
// co_await and not at the call.
QCoro::Task<QString> LoopbackGoogleSignIn::idToken(SignInCancellation* cancellation) {
  const QString clientId = client_.clientId.trimmed();
  if (clientId.isEmpty() || clientId == QStringView(kGoogleClientIdPlaceholder)) {
    throw StateError(QStringLiteral("Google sign-in is not configured for this build."));
  }
  // The attempt lives in this coroutine's frame, which keeps it alive until the awaited sign-in
  // has finished.
  GoogleLoopbackSignIn attempt(client_, launcher_, options_);
  QCoro::Task<QString> signingIn = attempt.signIn(cancellation);
  co_return co_await std::move(signingIn);
}

QCoro::Task<> LoopbackGoogleSignIn::signOut() { co_return; }

WebRelayAppleSignIn::WebRelayAppleSignIn(AppleWebSignInConfig config, UrlLauncher& launcher,
                                         AppleWebSignIn::Options options)
    : config_(std::move(config)), launcher_(launcher), options_(std::move(options)) {}

QCoro::Task<AppleCredentialData> WebRelayAppleSignIn::credentialData(SignInCancellation* cancellation) {
  // Spaces alone count as blank, and one blank value out of the four is enough to refuse before an
  // attempt exists.
  for (const QString* value :
       {&config_.clientId, &config_.redirectUri, &config_.authorizationBase, &config_.bandServiceBaseUrl}) {
    if (value->trimmed().isEmpty())
      throw StateError(QStringLiteral("Sign in with Apple is not configured for this build."));
  }
  AppleWebSignIn attempt(config_, launcher_, options_);
  QCoro::Task<AppleCredentialData> signingIn = attempt.signIn(cancellation);
  co_return co_await std::move(signingIn);
}

std::shared_ptr<GoogleSignInStrategy> googleSignInStrategy(const EnvConfig& config, UrlLauncher& launcher,
                                                           GoogleLoopbackSignIn::Options options) {
  // The strings are copied into the client, so `config` may go away afterwards; `launcher` is kept
  // by reference and may not.
  return std::make_shared<LoopbackGoogleSignIn>(GoogleOAuthClient{.clientId = config.googleDesktopClientId,
                                                                  .clientSecret = config.googleDesktopClientSecret,
                                                                  .authorizationBase = config.googleAuthorizationBase,
                                                                  .tokenBase = config.googleTokenBase},
                                                launcher, std::move(options));
}

std::shared_ptr<AppleSignInStrategy> appleSignInStrategy(const EnvConfig& config, UrlLauncher& launcher,
                                                         AppleWebSignIn::Options options) {
  // The service id is a constant of the program, while the other three values come from `config`
  // and so can differ between environments.
  return std::make_shared<WebRelayAppleSignIn>(AppleWebSignInConfig{.clientId = QStringView(kAppleServiceId).toString(),
                                                                    .redirectUri = config.appleRelayCallbackUrl,
                                                                    .authorizationBase = config.appleAuthorizationBase,
                                                                    .bandServiceBaseUrl = config.bandServiceBaseUrl},
                                               launcher, std::move(options));
}

}  // namespace qv
