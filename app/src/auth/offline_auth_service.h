#pragma once

#include "auth/auth_service.h"

namespace qv {

// Thrown by the cloud start when a stored sign-in is stale and the token
// service cannot be reached; the application then starts offline. message()
// says why.
class WindowsStaleSessionOffline : public QvError {
 public:
  using QvError::QvError;
};

// The auth service when the cloud app did not start: nobody is signed in and
// every sign-in is refused with an AuthException whose message depends on
// why the cloud is missing.
class OfflineAuthService final : public AuthService {
 public:
  enum class Form {
    StartedOffline,  // a stale session could not be refreshed at start
    Unavailable,     // the cloud could not be started at all
  };

  explicit OfflineAuthService(Form form) : form_(form) {}

  Form form() const { return form_; }
  // What every sign-in answers in this form.
  AuthException signInRefusal() const;

  std::optional<AuthUser> currentUser() const override { return std::nullopt; }
  // Emits none once and then stays open: nobody ever signs in.
  Stream<std::optional<AuthUser>> authStateChanges() const override;
  // Nothing to sign out of.
  QCoro::Task<> signOut() override;
  // None: nobody is signed in.
  QCoro::Task<std::optional<QString>> getIdToken() override;

 private:
  Form form_;
};

}  // namespace qv
