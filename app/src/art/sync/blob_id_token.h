#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>

namespace qv {

class AuthService;
class OneShotTimers;

// How long a blob transport waits for an ID token.
inline constexpr std::chrono::milliseconds kBlobTokenWait{5000};

// The signed-in user's ID token for a blob step. Fails with StateError
// "Sign in again" when the session was restored at start and no fresh token
// has proven it yet (`unprovenRestoredSession`), or when no token comes
// back; with TimeoutError when none comes within kBlobTokenWait ("blob ID
// token"). UI thread.
QCoro::Task<QString> bandLogoIdToken(AuthService& auth, OneShotTimers& timers, bool unprovenRestoredSession);

}  // namespace qv
