#pragma once

// The local identity kept in step with the sign-in state, and the one-time
// data fixes that follow a sign-in.

#include "core/stream.h"

#include <memory>

namespace qv {

class AuthService;
class LocalIdentity;
class Repositories;

// From now on, for every auth-state event of `auth` (a user or none), in
// order: sets the identity's guest flag and then its uid (none when signed
// out) and marks the sign-in state resolved; then, for a user, rewrites the
// "local-user" attribution to the uid when nobody was signed in before,
// remembers the uid as a known identity of this device and, when the uid
// changed, lets its quarantined notes sync again. The identity changes at
// once; the repository work runs detached (a later event may be handled
// before it ends), holds the repositories until it ends, and its failures
// are logged. Ends with the subscription. UI thread; `identity` outlives the
// subscription.
Subscription syncIdentityToAuth(const AuthService& auth, std::shared_ptr<const Repositories> repositories,
                                LocalIdentity& identity);

}  // namespace qv
