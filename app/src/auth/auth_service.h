#pragma once

#include "core/errors.h"
#include "core/stream.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

namespace qv {

// The signed-in user, as far as start-up and the shell read it.
struct AuthUser {
  QString uid;
  bool isAnonymous = false;
  friend bool operator==(const AuthUser&, const AuthUser&) = default;
};

// A refused or failed sign-in; message() is what the user reads.
class AuthException : public QvError {
 public:
  using QvError::QvError;
};

// The sign-in service every part of the application uses.
//
// Thread: the UI thread.
class AuthService {
 public:
  virtual ~AuthService() = default;
  // The signed-in user, or none.
  virtual std::optional<AuthUser> currentUser() const = 0;
  // The current user after every change (none when signed out); the first
  // value arrives once a stored session was restored or refused.
  virtual Stream<std::optional<AuthUser>> authStateChanges() const = 0;
  // Signs the user out; errors go to the caller.
  virtual QCoro::Task<> signOut() = 0;
  // The current user's ID token text, or none when signed out. Never forces
  // a refresh: the service decides whether a cached token is still good.
  virtual QCoro::Task<std::optional<QString>> getIdToken() = 0;
};

}  // namespace qv
