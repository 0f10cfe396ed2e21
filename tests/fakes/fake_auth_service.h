#pragma once

#include "fakes/sign_ins_refused.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace qv::test {

// An auth service whose ID tokens the test scripts: each getIdToken takes
// the next answer, and the last one repeats. It counts what it was asked and
// what it handed out.
class FakeAuthService final : public SignInsRefused {
 public:
  struct Answer {
    enum class Kind { Token, None, Never, Error } kind = Kind::Token;
    QString text;  // the token, or the error's message
  };
  static Answer token(QString text) { return {Answer::Kind::Token, std::move(text)}; }
  static Answer none() { return {Answer::Kind::None, {}}; }
  // Answers only when the fake is destroyed (with none).
  static Answer never() { return {Answer::Kind::Never, {}}; }
  static Answer error(QString message) { return {Answer::Kind::Error, std::move(message)}; }

  explicit FakeAuthService(QList<Answer> answers = {token(QStringLiteral("owner"))});
  ~FakeAuthService() override;

  void setAnswers(QList<Answer> answers);
  int asked() const { return asked_; }
  int handedOut() const { return handedOut_; }

  std::optional<AuthUser> currentUser() const override;
  Stream<std::optional<AuthUser>> authStateChanges() const override;
  QCoro::Task<> signOut() override;
  QCoro::Task<std::optional<QString>> getIdToken() override;

 private:
  QList<Answer> answers_;
  int asked_ = 0;
  int handedOut_ = 0;
  std::vector<std::shared_ptr<QPromise<void>>> held_;
};

// Sign-in states the test sends: a broadcast stream without replay, the
// current user and the ID token handed out (none by default).
class ScriptedAuthStates final : public SignInsRefused {
 public:
  std::optional<AuthUser> currentUser() const override { return user; }
  Stream<std::optional<AuthUser>> authStateChanges() const override { return states.stream(); }
  QCoro::Task<> signOut() override { co_return; }
  QCoro::Task<std::optional<QString>> getIdToken() override {
    std::optional<QString> handed = user ? token : std::nullopt;
    co_return handed;
  }

  // Makes `next` the current user and sends it.
  void send(std::optional<AuthUser> next) {
    user = next;
    states.add(next);
  }
  bool hasListener() const { return states.hasListener(); }

  std::optional<AuthUser> user;
  std::optional<QString> token;
  StreamController<std::optional<AuthUser>> states;
};

}  // namespace qv::test
