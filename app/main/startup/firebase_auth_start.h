#pragma once

#include "config/env_config.h"
#include "main/startup/startup_slots.h"

#include <optional>

namespace qv {

// The cloud sign-in start of the running program: FirebaseAuthService's
// initialize with the environment configuration `config` (none: the build
// environment's, where a prod build with placeholder values fails and the
// start-up continues signed out), the resolved data folder, and the host's
// credential-vault channel; outside dev, the browser sign-ins of `config`
// over the URL launcher in use when the start runs. In dev,
// FIREBASE_AUTH_EMULATOR_HOST may name another loopback emulator. Tests
// hand in a configuration aimed at their own emulator and loopback
// services. UI thread.
CloudAuthStart firebaseAuthStart(std::optional<EnvConfig> config = std::nullopt);

}  // namespace qv
