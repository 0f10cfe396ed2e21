#pragma once

// The browser sign-ins of a build outside dev, as the Firebase auth
// service's strategies: each attempt runs one GoogleLoopbackSignIn or
// AppleWebSignIn.
//
// Thread: the UI thread.

#include "auth/apple_web_sign_in.h"
#include "auth/firebase_auth_service.h"
#include "auth/google_loopback_sign_in.h"

#include <memory>

namespace qv {

struct EnvConfig;
class UrlLauncher;

class LoopbackGoogleSignIn final : public GoogleSignInStrategy {
 public:
  // `launcher` must outlive the strategy.
  LoopbackGoogleSignIn(GoogleOAuthClient client, UrlLauncher& launcher, GoogleLoopbackSignIn::Options options = {});

  // Google's ID token from one browser sign-in. An empty client id, or the
  // repository's placeholder, fails with StateError "Google sign-in is not
  // configured for this build." before anything opens.
  QCoro::Task<QString> idToken(SignInCancellation* cancellation) override;
  // Nothing to do: the browser keeps its own session.
  QCoro::Task<> signOut() override;

 private:
  GoogleOAuthClient client_;
  UrlLauncher& launcher_;
  GoogleLoopbackSignIn::Options options_;
};

class WebRelayAppleSignIn final : public AppleSignInStrategy {
 public:
  // `launcher` must outlive the strategy.
  WebRelayAppleSignIn(AppleWebSignInConfig config, UrlLauncher& launcher, AppleWebSignIn::Options options = {});

  // The identity token and raw nonce of one browser sign-in. A blank
  // service id, relay address, Apple endpoint or band service fails with
  // StateError "Sign in with Apple is not configured for this build."
  // before anything opens.
  QCoro::Task<AppleCredentialData> credentialData(SignInCancellation* cancellation) override;

 private:
  AppleWebSignInConfig config_;
  UrlLauncher& launcher_;
  AppleWebSignIn::Options options_;
};

// The strategies of `config`: its Google desktop client and endpoints; the
// Apple service id kAppleServiceId with the relay's callback, Apple's
// endpoint and the band service of `config`.
std::shared_ptr<GoogleSignInStrategy> googleSignInStrategy(const EnvConfig& config, UrlLauncher& launcher,
                                                           GoogleLoopbackSignIn::Options options = {});
std::shared_ptr<AppleSignInStrategy> appleSignInStrategy(const EnvConfig& config, UrlLauncher& launcher,
                                                         AppleWebSignIn::Options options = {});

}  // namespace qv
