/*
 * Picks the sign-in service for start-up: what the cloud start yields, or else an offline service
 * whose form depends on the kind of failure.
 */
#include "main/startup/start_auth_service.h"

#include "auth/offline_auth_service.h"
#include "core/errors.h"
#include "core/log.h"

namespace qv {

QCoro::Task<std::shared_ptr<AuthService>> startAuthService(CloudAuthStart cloudStart) {
  std::exception_ptr failure;
  try {
    // Thrown so that a missing cloud start takes the same logged fallback as one that fails.
    if (!cloudStart) throw StateError(QStringLiteral("this build has no cloud sign-in"));
    co_return co_await cloudStart();
  } catch (const WindowsStaleSessionOffline& stale) {
    debugLog(stale.message());
    co_return std::make_shared<OfflineAuthService>(OfflineAuthService::Form::StartedOffline);
  } catch (...) {
    failure = std::current_exception();
  }
  debugLog(QStringLiteral("Firebase unavailable - continuing signed out: ") + describeException(failure));
  if (const QString stack = stackTextOf(failure); !stack.isEmpty()) debugLog(stack);
  co_return std::make_shared<OfflineAuthService>(OfflineAuthService::Form::Unavailable);
}

}  // namespace qv
