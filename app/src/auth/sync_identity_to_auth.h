#pragma once

// The start-up's seam for the mirror of the sign-in state into the local
// identity (band/identity_sync.h); without it the local identity keeps its
// start.

#include "core/stream.h"

#include <functional>
#include <memory>

namespace qv {

class AuthService;
class Repositories;

// syncIdentityToAuth: mirrors each auth-state change of `auth` into the
// local identity until the subscription ends. UI thread.
using SyncIdentityToAuth =
    std::function<Subscription(std::shared_ptr<AuthService> auth, std::shared_ptr<const Repositories> repositories)>;

}  // namespace qv
