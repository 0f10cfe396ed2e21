#pragma once

// The mirror of the sign-in state into the local identity. It belongs to
// accounts and bands; until it exists, the local identity keeps its start.

#include <functional>
#include <memory>

namespace qv {

class AuthService;
class Repositories;

// syncIdentityToAuth: from now on mirrors each auth-state change of `auth`
// into the local identity. UI thread.
using SyncIdentityToAuth = std::function<void(std::shared_ptr<AuthService> auth, const Repositories& repositories)>;

}  // namespace qv
