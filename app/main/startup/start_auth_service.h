#pragma once

#include "main/startup/startup_slots.h"

#include <qcoro/qcorotask.h>
#include <memory>

namespace qv {

class AuthService;

// Starts sign-in: the working service from `cloudStart`. A stale session
// that cannot be refreshed (WindowsStaleSessionOffline) prints its text and
// gives the started-offline service; any other failure, or no cloud start
// at all, prints "Firebase unavailable - continuing signed out: " + the
// error and gives the unavailable one. Never fails. UI thread.
QCoro::Task<std::shared_ptr<AuthService>> startAuthService(CloudAuthStart cloudStart);

}  // namespace qv
