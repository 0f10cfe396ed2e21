/*
 * Plays back a scripted list of answers to token requests and derives the signed-in user from the
 * first one, without using it up.
 */
#include "fakes/fake_auth_service.h"

#include <qcoro/qcorofuture.h>

namespace qv::test {

FakeAuthService::FakeAuthService(QList<Answer> answers) : answers_(std::move(answers)) {}

FakeAuthService::~FakeAuthService() {
  // Releases requests still waiting on a Never answer; they then return no token.
  for (const auto& promise : held_) promise->finish();
}

void FakeAuthService::setAnswers(QList<Answer> answers) { answers_ = std::move(answers); }

std::optional<AuthUser> FakeAuthService::currentUser() const {
  if (answers_.isEmpty() || answers_.first().kind == Answer::Kind::None) return std::nullopt;
  return AuthUser{QStringLiteral("owner"), false};
}

Stream<std::optional<AuthUser>> FakeAuthService::authStateChanges() const {
  return Stream<std::optional<AuthUser>>::just(currentUser());
}

QCoro::Task<> FakeAuthService::signOut() {
  answers_ = {none()};
  co_return;
}

QCoro::Task<std::optional<QString>> FakeAuthService::getIdToken() {
  ++asked_;
  // The last answer stays and repeats: two answers A and B give A, B, B. An empty list counts as
  // None.
  const Answer answer = answers_.size() > 1 ? answers_.takeFirst() : answers_.value(0, none());
  switch (answer.kind) {
    case Answer::Kind::Token: {
      ++handedOut_;
      std::optional<QString> token = answer.text;
      co_return token;
    }
    case Answer::Kind::None: break;
    case Answer::Kind::Never: {
      auto promise = std::make_shared<QPromise<void>>();
      promise->start();
      // Kept so that the future stays unfinished until the destructor.
      held_.push_back(promise);
      QFuture<void> future = promise->future();
      co_await future;
      break;
    }
    case Answer::Kind::Error: throw AuthException(answer.text);
  }
  co_return std::nullopt;
}

}  // namespace qv::test
