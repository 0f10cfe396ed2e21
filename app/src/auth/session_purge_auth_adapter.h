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
  // "none": this build has no cloud sign-in service with an app of its own.
  QString appName() const override;
  bool hasCurrentUser() const override;
  Stream<bool> signedInChanges() const override;
  QCoro::Task<> signOut() override;

 private:
  std::shared_ptr<AuthService> auth_;
};

}  // namespace qv
