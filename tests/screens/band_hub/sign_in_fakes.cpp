/*
 * Lets a test decide when and how a sign-in ends. The sign-in, link and code calls funnel into
 * attempt(), which logs the call and then takes a queued outcome or suspends until succeed(),
 * fail() or the cancellation reaches end(). A success passes through send(), so the current user
 * and the state stream change before the caller gets its result. The terms and consent fakes hold
 * one promise per write instead, and release() finishes them together.
 */
#include "sign_in_fakes.h"

#include "core/errors.h"

#include <qcoro/qcorofuture.h>

namespace qv::test {

QCoro::Task<std::optional<QString>> ScriptedSignInAuth::getIdToken() {
  std::optional<QString> token;
  if (user) token = tokenFor ? tokenFor(user->uid) : QStringLiteral("token-of-") + user->uid;
  co_return token;
}

QCoro::Task<AuthUser> ScriptedSignInAuth::signInWithGoogle(SignInCancellation* c) {
  return attempt(QStringLiteral("google"), c);
}
QCoro::Task<AuthUser> ScriptedSignInAuth::linkGoogleAccount(SignInCancellation* c) {
  return attempt(QStringLiteral("linkGoogle"), c);
}
QCoro::Task<AuthUser> ScriptedSignInAuth::signInWithApple(SignInCancellation* c) {
  return attempt(QStringLiteral("apple"), c);
}
QCoro::Task<AuthUser> ScriptedSignInAuth::linkAppleAccount(SignInCancellation* c) {
  return attempt(QStringLiteral("linkApple"), c);
}

QCoro::Task<> ScriptedSignInAuth::sendEmailSignInCode(QString email) {
  // Logged before the hold, so a test can see the send while it is still waiting.
  calls << QStringLiteral("send ") + email;
  if (sendHold) {
    QFuture<void> held = sendHold->future();
    co_await held;
  }
  if (!sendFailures.empty()) {
    std::exception_ptr failure = sendFailures.front();
    // Removed before it is thrown, so one queued failure fails one send and a retry can succeed.
    sendFailures.pop_front();
    std::rethrow_exception(failure);
  }
  co_return;
}

QCoro::Task<AuthUser> ScriptedSignInAuth::verifyEmailSignInCode(QString code, QString email, bool linkGuest) {
  return attempt(
      QStringLiteral("verify ") + code + QLatin1Char(' ') + email + (linkGuest ? QStringLiteral(" link") : QString()),
      nullptr);
}

QCoro::Task<AuthUser> ScriptedSignInAuth::signInAnonymously() {
  throw StateError(QStringLiteral("the hub never creates a guest"));
  // The unreachable co_return makes this function a coroutine, so the error arrives through the
  // awaited task instead of being thrown at the call.
  co_return AuthUser{};
}

QCoro::Task<> ScriptedSignInAuth::discardAnonymousIdentity(QString) { co_return; }

QCoro::Task<ReauthResult> ScriptedSignInAuth::reauthenticate(SignInCancellation*, EmailCodePrompt, bool) {
  throw StateError(QStringLiteral("no re-authentication here"));
  co_return ReauthResult{};
}

QCoro::Task<> ScriptedSignInAuth::signOut() {
  calls << QStringLiteral("signOut");
  send(std::nullopt);
  co_return;
}

void ScriptedSignInAuth::send(std::optional<AuthUser> nextUser) {
  // Set before the announcement, so a listener that asks for currentUser() already gets the new
  // one.
  user = nextUser;
  states.add(nextUser);
}

void ScriptedSignInAuth::end(const std::shared_ptr<Attempt>& attempt, Outcome outcome) {
  // The first outcome wins: a cancellation after a success changes nothing, and the promise is
  // finished once. The outcome is stored before finishing because the resumed attempt()
  // dereferences it.
  if (attempt->outcome) return;
  attempt->outcome = std::move(outcome);
  attempt->done->start();
  attempt->done->finish();
}

QCoro::Task<AuthUser> ScriptedSignInAuth::attempt(QString call, SignInCancellation* cancellation) {
  calls << call;
  auto current = std::make_shared<Attempt>();
  current->cancellation = cancellation;
  open_ = current;
  if (cancellation) {
    // The cancellation is also the connection's context, so the connection goes away with it. The
    // lambda shares the attempt and does not need the fake.
    QObject::connect(cancellation, &SignInCancellation::cancelled, cancellation,
                     [current] { end(current, std::make_exception_ptr(SignInCancelledException(false))); });
  }
  if (!next.empty()) {
    Outcome outcome = next.front();
    next.pop_front();
    end(current, std::move(outcome));
  }
  QFuture<void> done = current->done->future();
  // With a queued outcome there is nothing to wait for, and the attempt goes on without
  // suspending.
  if (!current->outcome) co_await done;
  // A newer attempt may have replaced this one in `open_` during the wait, and it has to stay
  // reachable for succeed() and fail().
  if (open_ == current) open_.reset();
  if (const auto* error = std::get_if<std::exception_ptr>(&*current->outcome)) std::rethrow_exception(*error);
  const AuthUser signedIn = std::get<AuthUser>(*current->outcome);
  send(signedIn);
  co_return signedIn;
}

void ScriptedSignInAuth::succeed(AuthUser signedIn) {
  if (open_) end(open_, std::move(signedIn));
}

void ScriptedSignInAuth::fail(std::exception_ptr error) {
  if (open_) end(open_, std::move(error));
}

// `open_` stays set between end() and the coroutine's resumption, so the outcome is checked too.
bool ScriptedSignInAuth::attemptOpen() const { return open_ && !open_->outcome; }

SignInCancellation* ScriptedSignInAuth::cancellation() const { return open_ ? open_->cancellation.data() : nullptr; }

QCoro::Task<> HeldTermsAcceptance::record(std::optional<QString> uid) {
  calls << QStringLiteral("terms: record (") + uid.value_or(QString()) + QLatin1Char(')');
  auto held = std::make_shared<QPromise<void>>();
  held->start();
  // The started promise is kept here, since release() needs it to let the suspended call go on.
  held_.push_back(held);
  QFuture<void> never = held->future();
  co_await never;
}

namespace {

void finishAll(std::vector<std::shared_ptr<QPromise<void>>>& held) {
  for (const auto& promise : held) promise->finish();
  // Emptied so that a second release() does not finish the same promises again; later calls are
  // held anew.
  held.clear();
}

}  // namespace

void HeldTermsAcceptance::release() { finishAll(held_); }

void HeldConsentStore::release() { finishAll(held_); }

QCoro::Task<std::optional<bool>> HeldConsentStore::readOptIn(QString) {
  std::optional<bool> answer = stored;
  co_return answer;
}

// An unset `stored` reads as no consent here, while readOptIn() passes the missing value on.
QCoro::Task<bool> HeldConsentStore::readOffersConsent(QString) { co_return stored.value_or(false); }

QCoro::Task<> HeldConsentStore::recordOptIn(bool optIn, QString uid) {
  calls << QStringLiteral("consent: ") + uid + (optIn ? QStringLiteral(" yes") : QStringLiteral(" no"));
  auto held = std::make_shared<QPromise<void>>();
  held->start();
  held_.push_back(held);
  QFuture<void> never = held->future();
  co_await never;
}

}  // namespace qv::test
