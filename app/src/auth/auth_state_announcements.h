#pragma once

#include "auth/auth_service.h"

#include <memory>
#include <optional>
#include <utility>

namespace qv {

// The auth-state announcements a sign-in service shares between all its
// authStateChanges streams: the identity last seen (from the service's
// source or announced) and a broadcast of announced identities, so that a
// sign-in the backend has not reported yet reaches every listener at once.
//
// Thread: the UI thread. Streams made here may outlive this object; they
// then deliver only their source's events.
class AuthStateAnnouncements {
 public:
  AuthStateAnnouncements();
  ~AuthStateAnnouncements();
  AuthStateAnnouncements(const AuthStateAnnouncements&) = delete;
  AuthStateAnnouncements& operator=(const AuthStateAnnouncements&) = delete;

  // A stream that, once listened to, passes on every event and error of
  // `source` (remembering each event's identity) and every announcement.
  // Cancelling it cancels both. Nothing is subscribed before the listen.
  Stream<std::optional<AuthUser>> authStateChanges(Stream<std::optional<AuthUser>> source) const;
  // Emits `user` to every open stream unless its identity (guest flag, uid)
  // is the one last seen.
  void announceIdentity(const std::optional<AuthUser>& user);
  // No more announcements are emitted after this.
  void close();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qv
