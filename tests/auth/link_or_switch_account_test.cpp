/*
 * Checks the decision taken after an attempt to link an account: keep the linked user, switch to
 * the other account, switch once more with a fresh credential, or pass the failure on. The link
 * and the switch are scripted callbacks that either succeed under a telling uid or fail with a
 * prepared exception. readBackendFailure tells linkOrSwitchAccount which exceptions come from the
 * backend. Each row then compares the final uid or error text and the recorded switch calls.
 */
#include "auth/link_or_switch_account.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::runTask;

// A backend failure the test's reader recognises.
class BackendFailure : public QvError {
 public:
  BackendFailure(QString code, QString message) : QvError(message), code(std::move(code)) {}
  QString code;
};

// Rethrowing is the way to get at the type behind an exception_ptr, so the pointer must not be
// null. Anything but a BackendFailure gives nullopt, which marks it as not the backend's.
std::optional<AuthFailure> readBackendFailure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const BackendFailure& failure) {
    return AuthFailure{failure.code, failure.message()};
  } catch (...) {
    return std::nullopt;
  }
}

// The co_return is never reached, but it makes the function a coroutine. Without it the exception
// would leave at the call instead of through the awaited task.
QCoro::Task<AuthUser> failWith(std::exception_ptr error) {
  std::rethrow_exception(error);
  co_return AuthUser{};
}

QCoro::Task<AuthUser> succeedAs(QString uid) {
  AuthUser user{.uid = uid};
  co_return user;
}

std::exception_ptr backend(const char* code) {
  return std::make_exception_ptr(BackendFailure(QString::fromLatin1(code), QStringLiteral("from the backend")));
}

struct SwitchCall {
  bool freshCredential;
  QString linkError;
};

TEST(LinkOrSwitchAccountTest, WhenToLinkSwitchOrRethrow) {
  // A claimed credential leads to a switch even when the flag is off; for other backend codes the
  // flag decides, and a StateError is passed on even with the flag on. A first switch that fails
  // with invalid-credential is tried once more, giving 2 switches, while user-disabled ends it
  // after 1. When the second switch fails as well, its own error is what comes out.
  const struct {
    const char* name;
    std::exception_ptr linkError;
    bool switchOnAnyLinkFailure;
    QList<std::exception_ptr> switchErrors;  // the failures of successive switches, then success
    QString outcome;                         // the uid signed in, or the message of what propagated
    int switches;
  } cases[] = {
      {"linked", nullptr, false, {}, QStringLiteral("linked"), 0},
      {"not a backend failure",
       std::make_exception_ptr(StateError(QStringLiteral("no user"))),
       true,
       {},
       QStringLiteral("no user"),
       0},
      {"not claimed, no switch asked", backend("invalid-credential"), false, {}, QStringLiteral("from the backend"), 0},
      {"not claimed, switch on any failure", backend("invalid-credential"), true, {}, QStringLiteral("switched"), 1},
      {"claimed", backend("credential-already-in-use"), false, {}, QStringLiteral("switched"), 1},
      {"unusable first switch",
       backend("credential-already-in-use"),
       false,
       {std::make_exception_ptr(BackendFailure(QStringLiteral("invalid-credential"), QStringLiteral("stale")))},
       QStringLiteral("switched"),
       2},
      {"other switch failure",
       backend("credential-already-in-use"),
       false,
       {std::make_exception_ptr(BackendFailure(QStringLiteral("user-disabled"), QStringLiteral("disabled")))},
       QStringLiteral("disabled"),
       1},
      {"second switch fails too",
       backend("credential-already-in-use"),
       false,
       {backend("invalid-credential"),
        std::make_exception_ptr(BackendFailure(QStringLiteral("internal-error"), QStringLiteral("again")))},
       QStringLiteral("again"),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QList<SwitchCall> calls;
    // The row is const and each failing switch takes its error off the list, so the callback works
    // on a copy.
    QList<std::exception_ptr> switchErrors = c.switchErrors;
    const std::exception_ptr linkError = c.linkError;
    std::function<QCoro::Task<AuthUser>()> link = [linkError] {
      return linkError ? failWith(linkError) : succeedAs(QStringLiteral("linked"));
    };
    // The captures are references to locals of this iteration, which holds because runTask
    // finishes the whole operation before they go out of scope.
    std::function<QCoro::Task<AuthUser>(bool, std::exception_ptr)> switchAccount = [&](bool fresh,
                                                                                       std::exception_ptr error) {
      calls.push_back({fresh, describeException(error)});
      if (!switchErrors.isEmpty()) return failWith(switchErrors.takeFirst());
      return succeedAs(QStringLiteral("switched"));
    };
    QString outcome;
    try {
      outcome =
          runTask(linkOrSwitchAccount<AuthUser>(readBackendFailure, link, switchAccount, c.switchOnAnyLinkFailure)).uid;
    } catch (...) {
      outcome = describeException(std::current_exception());
    }
    EXPECT_EQ(outcome, c.outcome);
    // A wrong count ends the test here, before the loop reads the entries.
    ASSERT_EQ(calls.size(), c.switches);
    for (int i = 0; i < calls.size(); ++i) {
      // Only the second switch, at index 1, asks for a fresh credential; the first one reuses what
      // the link had.
      EXPECT_EQ(calls[i].freshCredential, i == 1);
      EXPECT_EQ(calls[i].linkError, u"from the backend");  // always the link's error, never a switch's
    }
  }
}

}  // namespace
}  // namespace qv
