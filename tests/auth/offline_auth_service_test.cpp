#include "auth/offline_auth_service.h"

#include "auth/sign_in_cancellation.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::runTask;
using Form = OfflineAuthService::Form;

TEST(OfflineAuthServiceTest, EachStreamGivesOneSignedOutEventAndEnds) {
  OfflineAuthService service(Form::Unavailable);
  // A second call has to give a complete stream of its own, with its event and its end, and not
  // the remains of the first.
  for (int call = 0; call < 2; ++call) {
    QList<std::optional<AuthUser>> values;
    bool done = false;
    Subscription listening = service.authStateChanges().listen(
        [&](const std::optional<AuthUser>& user) { values.push_back(user); }, {}, [&] { done = true; });
    // No event loop runs between listen() and this check, so the event and the end must both be
    // delivered during listen() itself.
    EXPECT_EQ(values, QList<std::optional<AuthUser>>{std::nullopt});
    EXPECT_TRUE(done);
  }
  EXPECT_EQ(service.currentUser(), std::nullopt);
  EXPECT_FALSE(service.hasUnprovenRestoredSession());
  EXPECT_EQ(runTask(service.getIdToken()), std::nullopt);
}

// Every refusing operation, as a task that fails when awaited.
std::vector<std::pair<const char*, std::function<QCoro::Task<>(OfflineAuthService&)>>> refusingOperations() {
  // Operations with different result types are wrapped to fit one list. The lambda captures
  // nothing and takes the task by value, so the running coroutine needs only its own frame, not
  // the lambda object; an exception from the inner task comes out of the outer one.
  auto discard = [](auto task) -> QCoro::Task<> { co_await std::move(task); };
  return {
      {"signInWithGoogle", [=](OfflineAuthService& s) { return discard(s.signInWithGoogle(nullptr)); }},
      {"linkGoogleAccount", [=](OfflineAuthService& s) { return discard(s.linkGoogleAccount(nullptr)); }},
      {"signInWithApple", [=](OfflineAuthService& s) { return discard(s.signInWithApple(nullptr)); }},
      {"linkAppleAccount", [=](OfflineAuthService& s) { return discard(s.linkAppleAccount(nullptr)); }},
      {"sendEmailSignInCode", [](OfflineAuthService& s) { return s.sendEmailSignInCode(QStringLiteral("a@b.c")); }},
      {"verifyEmailSignInCode",
       [=](OfflineAuthService& s) {
         return discard(s.verifyEmailSignInCode(QStringLiteral("123456"), QStringLiteral("a@b.c"), true));
       }},
      {"signInAnonymously", [=](OfflineAuthService& s) { return discard(s.signInAnonymously()); }},
      {"reauthenticate", [=](OfflineAuthService& s) { return discard(s.reauthenticate(nullptr, {}, true)); }},
  };
}

TEST(OfflineAuthServiceTest, EveryRefusingOperationFailsWhenAwaitedWithTheFormsWording) {
  // The message is what the exception shows as its main text and the detail holds the technical
  // cause. Both are compared word for word, so a change of wording in the service has to be made
  // here too.
  const struct {
    Form form;
    QString message;
    QString detail;
  } forms[] = {
      {Form::StartedOffline,
       QStringLiteral("Quorvella started offline, so sign-in and sync are paused. Your library, charts and setlists "
                      "all work. Restart Quorvella when you are back online."),
       QStringLiteral("Firebase was skipped at startup (issue #8427).")},
      {Form::Unavailable,
       QStringLiteral("Sign-in is unavailable on this device. Everything offline - your library, charts and setlists "
                      "- still works."),
       QStringLiteral("Firebase did not initialize during startup.")},
  };
  for (const auto& f : forms) {
    OfflineAuthService service(f.form);
    for (const auto& [name, operation] : refusingOperations()) {
      SCOPED_TRACE(name);
      // Declared outside the assertion because the macro runs its statement in a scope of its own,
      // and the task is awaited after it.
      QCoro::Task<> task;
      ASSERT_NO_THROW(task = operation(service));  // never synchronously
      try {
        runTask(std::move(task));
        ADD_FAILURE() << "not refused";
      } catch (const AuthException& e) {
        EXPECT_EQ(e.message(), f.message);
        EXPECT_EQ(e.detail(), f.detail);
      }
    }
    // These two must work in both forms, since leaving an account needs no backend here and
    // callers would otherwise have to handle a refusal while cleaning up.
    EXPECT_NO_THROW(runTask(service.signOut()));
    EXPECT_NO_THROW(runTask(service.discardAnonymousIdentity(QStringLiteral("g1"))));
  }
}

TEST(OfflineAuthServiceTest, TheStaleSessionErrorHasTheStartUpsWording) {
  // The text belongs to the exception type itself, which is built without arguments.
  EXPECT_EQ(WindowsStaleSessionOffline().message(),
            u"Stored sign-in is stale and the token service is unreachable; Firebase is skipped for this launch "
            u"(issue #8427).");
}

}  // namespace
}  // namespace qv
