/*
 * Supplies the hash of AuthUser and the constructors of the sign-in errors, which fix the text
 * each error carries.
 */
#include "auth/auth_service.h"

#include <QHashFunctions>

namespace qv {

// Each step feeds its result in as the next seed, so the order of the fields affects the hash. An
// absent text hashes like an empty one; such users may collide, which a hash allows as long as
// equal users hash alike.
size_t qHash(const AuthUser& user, size_t seed) noexcept {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, user.uid);
  seed = combine(seed, user.isAnonymous);
  seed = combine(seed, user.displayName.value_or(QString()));
  seed = combine(seed, user.email.value_or(QString()));
  seed = combine(seed, user.photoUrl.value_or(QString()));
  return combine(seed, user.signedInWithGoogle);
}

AppleRevocationUnavailable::AppleRevocationUnavailable(std::source_location where)
    : AuthException(
          QStringLiteral("This account is linked to Apple, so deleting it needs Sign in with Apple - and "
                         "this device cannot complete that step. Delete the account from your iPhone or iPad."),
          QStringLiteral("no Sign in with Apple authorization code on this device"), where) {}

// The fixed text is the error's message, while the detail is kept apart from it.
ReauthAccountMismatch::ReauthAccountMismatch(QString detail, std::source_location where)
    : QvError(QStringLiteral("That's a different account. Sign in again with the account you want to delete."), where),
      detail_(std::move(detail)) {}

SignInCancelledException::SignInCancelledException(bool timedOut, std::source_location where)
    : QvError(
          timedOut ? QStringLiteral("SignInCancelledException(timedOut)") : QStringLiteral("SignInCancelledException"),
          where),
      timedOut_(timedOut) {}

}  // namespace qv
