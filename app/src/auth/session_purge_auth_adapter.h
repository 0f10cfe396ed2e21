#pragma once

#include "auth/auth_service.h"
#include "settings/fresh_container_purge.h"

#include <memory>

namespace qv {

// The sign-in service as the fresh-container purge sees it. Keeps the
// service alive for as long as the purge holds the adapter. UI thread.
class SessionPurgeAuthAdapter final : public SessionPurgeAuth {
 public:
  explicit SessionPurgeAuthAdapter(std::shared_ptr<AuthService> auth) : auth_(std::move(auth)) {}

  bool isOffline() const override;
  // The cloud sign-in service's app name; "none" for the offline service.
  QString appName() const override;
  bool hasCurrentUser() const override;
  Stream<bool> signedInChanges() const override;
  QCoro::Task<> signOut() override;

 private:
  std::shared_ptr<AuthService> auth_;
};

}  // namespace qv
