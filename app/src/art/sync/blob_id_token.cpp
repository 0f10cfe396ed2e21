#include "art/sync/blob_id_token.h"

#include "auth/auth_service.h"
#include "sync/remote/time_limit.h"

namespace qv {

QCoro::Task<QString> bandLogoIdToken(AuthService& auth, OneShotTimers& timers, bool unprovenRestoredSession) {
  if (unprovenRestoredSession) throw StateError(QStringLiteral("Sign in again"));
  auto asking = withTimeLimit(auth.getIdToken(), kBlobTokenWait, timers);
  const std::optional<QString> token = co_await std::move(asking);
  if (!token || token->isEmpty()) throw StateError(QStringLiteral("Sign in again"));
  QString text = *token;
  co_return text;
}

}  // namespace qv
