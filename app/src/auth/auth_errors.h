#pragma once

// How backend error codes become what the user reads.

#include "auth/auth_service.h"

#include <exception>
#include <optional>

namespace qv {

// The AuthException of a failed sign-in or link with the backend's `code`
// and `message`: the claimed-account wording, the no-connection wording for
// "network-request-failed", else "Sign-in didn't complete. Try again.".
// Its detail is always "[" + code + "] " + message.
AuthException authExceptionForFirebaseCode(const QString& code, const QString& message);

// For a StateError saying the sign-in is "not configured for this build":
// an AuthException with that text as both message and detail. None for any
// other error.
std::optional<AuthException> authExceptionForConfigError(std::exception_ptr error);

// Whether the failure says the credential belongs to another account.
bool isCredentialClaimedByAnotherUser(const QString& code, const QString& message);

// Whether the failure says the credential itself cannot be used (malformed,
// expired, a bad nonce, sent twice), so a fresh one might succeed.
bool isCredentialUnusable(const QString& code, const QString& message);

}  // namespace qv
