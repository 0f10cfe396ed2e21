#pragma once

// The start-up's seam for the mirror of the sign-in state into the local
// identity (band/identity_sync.h); without it the local identity keeps its
// start.

#include <functional>
#include <memory>

namespace qv {

class AuthService;
class Repositories;

// syncIdentityToAuth: from now on mirrors each auth-state change of `auth`
// into the local identity. UI thread.
using SyncIdentityToAuth = std::function<void(std::shared_ptr<AuthService> auth, const Repositories& repositories)>;

}  // namespace qv
