#include "auth/offline_auth_service.h"

namespace qv {

AuthException OfflineAuthService::signInRefusal() const {
  if (form_ == Form::StartedOffline) {
    return AuthException(QStringLiteral(
        "Quorvella started offline, so sign-in and sync are paused. Your library, charts and setlists all work. "
        "Restart Quorvella when you are back online."));
  }
  return AuthException(QStringLiteral(
      "Sign-in is unavailable on this device. Everything offline - your library, charts and setlists - still works."));
}

Stream<std::optional<AuthUser>> OfflineAuthService::authStateChanges() const {
  return Stream<std::optional<AuthUser>>([](Sink<std::optional<AuthUser>> sink) {
    sink.add(std::nullopt);
    return std::function<void()>{};
  });
}

QCoro::Task<> OfflineAuthService::signOut() { co_return; }

QCoro::Task<std::optional<QString>> OfflineAuthService::getIdToken() { co_return std::nullopt; }

}  // namespace qv
