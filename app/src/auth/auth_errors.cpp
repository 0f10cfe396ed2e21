/*
 * Sorts sign-in failures and words them for the user. Backend failures are judged by code and
 * message, configuration failures by exception type and text, and the credential tests match exact
 * codes or a fragment of the message.
 */
#include "auth/auth_errors.h"

namespace qv {

AuthException authExceptionForFirebaseCode(const QString& code, const QString& message) {
  const QString detail = QStringLiteral("[") + code + QStringLiteral("] ") + message;
  // Tested first because it can match on the message alone, whatever the code, and would otherwise
  // get a more general wording.
  if (isCredentialClaimedByAnotherUser(code, message)) {
    return AuthException(QStringLiteral("This Google account already has a Quorvella sign-in, and switching to it "
                                        "didn't finish. Sign out, then try \"Sign in with Google\"."),
                         detail);
  }
  if (code == u"network-request-failed") {
    return AuthException(QStringLiteral("Could not reach the sign-in service. Check your connection and try again."),
                         detail);
  }
  return AuthException(QStringLiteral("Sign-in didn't complete. Try again."), detail);
}

std::optional<AuthException> authExceptionForConfigError(std::exception_ptr error) {
  if (!error) return std::nullopt;
  try {
    // Rethrowing is how the type inside an exception_ptr is found. A StateError with another text,
    // like an error of another type, falls through to the empty result.
    std::rethrow_exception(error);
  } catch (const StateError& state) {
    if (state.message().contains(u"is not configured for this build")) {
      return AuthException(state.message(), state.message());
    }
  } catch (...) {
  }
  return std::nullopt;
}

bool isCredentialClaimedByAnotherUser(const QString& code, const QString& message) {
  return code == u"credential-already-in-use" || code == u"account-exists-with-different-credential" ||
         message.contains(u"credential is associated with a different user account");
}

bool isCredentialUnusable(const QString& code, const QString& message) {
  return code == u"invalid-credential" || code == u"invalid-credential-or-provider-id" ||
         code == u"missing-or-invalid-nonce" || message.contains(u"Duplicate credential received");
}

}  // namespace qv
