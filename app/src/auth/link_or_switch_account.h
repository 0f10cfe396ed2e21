#pragma once

#include "auth/auth_errors.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace qv {

// A failure as the sign-in backend names it: (code, message).
using AuthFailure = std::pair<QString, QString>;
// The backend's code and message of `error`, or none when it is no failure
// of the sign-in backend.
using AuthFailureReader = std::function<std::optional<AuthFailure>(std::exception_ptr error)>;

// Links a provider credential to the current account (`link`), and when the
// link fails because another account owns the credential (any backend
// failure with `switchOnAnyLinkFailure`), switches to that account
// (`switchAccount`, given freshCredential false and the link's error). A
// switch that fails as an unusable credential is run once more with
// freshCredential true and the same link error. Any other failure
// propagates unchanged. UI thread.
template <class User>
QCoro::Task<User> linkOrSwitchAccount(
    AuthFailureReader readFailure, std::function<QCoro::Task<User>()> link,
    std::function<QCoro::Task<User>(bool freshCredential, std::exception_ptr linkError)> switchAccount,
    bool switchOnAnyLinkFailure = false) {
  std::exception_ptr linkError;
  try {
    QCoro::Task<User> linking = link();
    User linked = co_await std::move(linking);
    co_return linked;
  } catch (...) {
    linkError = std::current_exception();
  }
  const std::optional<AuthFailure> linkFailure = readFailure(linkError);
  if (!linkFailure ||
      !(switchOnAnyLinkFailure || isCredentialClaimedByAnotherUser(linkFailure->first, linkFailure->second))) {
    std::rethrow_exception(linkError);
  }
  std::exception_ptr switchError;
  try {
    QCoro::Task<User> switching = switchAccount(false, linkError);
    User switched = co_await std::move(switching);
    co_return switched;
  } catch (...) {
    switchError = std::current_exception();
  }
  const std::optional<AuthFailure> failure = readFailure(switchError);
  if (!failure || !isCredentialUnusable(failure->first, failure->second)) std::rethrow_exception(switchError);
  QCoro::Task<User> again = switchAccount(true, linkError);
  User switched = co_await std::move(again);
  co_return switched;
}

}  // namespace qv
