#pragma once

// The fresh-container session purge: a database created new carries the
// settings flag "auth.fresh_container_session_purge_pending" = "1"; the
// first start that can reach the cloud signs out whatever session the cloud
// SDK restored and sets the flag to "0", so a new library never starts with
// a session carried over from elsewhere.

#include "core/stream.h"
#include "repositories/settings_repository.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <memory>

namespace qv {

// What the purge needs of the sign-in service; start-up adapts its auth
// service to it. UI thread.
class SessionPurgeAuth {
 public:
  virtual ~SessionPurgeAuth() = default;
  // True for the offline service, used when the cloud did not start.
  virtual bool isOffline() const = 0;
  // The cloud SDK app's name for the working service; "none" for any other.
  virtual QString appName() const = 0;
  // Whether a user is signed in right now.
  virtual bool hasCurrentUser() const = 0;
  // Whether a user is signed in, after every auth-state change; the first
  // value comes once a stored session was restored or refused.
  virtual Stream<bool> signedInChanges() const = 0;
  // Signs out; errors reach the caller.
  virtual QCoro::Task<> signOut() = 0;
};

// How long the purge waits for a first auth-state value before it counts the
// user as signed out.
inline constexpr std::chrono::milliseconds kFirstAuthResolutionTimeout{3000};

// The purge. Nothing happens unless the flag is exactly "1", and nothing
// while the service is offline (the flag stays for a later start). Else it
// waits for the first auth resolution (the current user; else the first
// auth-state value within `timeout`, none counting as signed out; an error
// logged as "Fresh container: auth resolution failed (treated as signed
// out): " + the error, and counted as signed out), signs a user out after
// logging "Firebase auth sign-out: app=<name> reason=fresh-container-session-purge",
// and stores "0". A failed sign-out or table access reaches the caller and
// leaves the flag as it was. UI thread; the task keeps `auth` alive.
QCoro::Task<> purgeFreshContainerSessionIfPending(std::shared_ptr<SessionPurgeAuth> auth,
                                                  std::shared_ptr<const SettingsRepository> repository,
                                                  std::chrono::milliseconds timeout = kFirstAuthResolutionTimeout);

// What the start-up step "Fresh-container session purge" runs: the purge,
// completing after it.
QCoro::Task<> purgeFreshContainerSessionThen(std::shared_ptr<SessionPurgeAuth> auth,
                                             std::shared_ptr<const SettingsRepository> repository);

}  // namespace qv
