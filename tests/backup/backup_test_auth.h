#pragma once

// The sign-in of the backup tests: a current user the test sets and sends,
// an ID token it scripts (a text, none, or never), and a restored session
// that may be left unproven.

#include "core/stream.h"
#include "fakes/sign_ins_refused.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>
#include <memory>
#include <optional>
#include <vector>

namespace qv::test {

// The signed-in user of the backup tests and its backup folder.
inline const QString kUid = QStringLiteral("user-1");
inline const QString kFolder = QStringLiteral("users/user-1/snapshots/");

class BackupTestAuth final : public SignInsRefused {
 public:
  ~BackupTestAuth() override {
    for (const auto& promise : held_) promise->finish();
  }

  std::optional<AuthUser> currentUser() const override { return user; }
  Stream<std::optional<AuthUser>> authStateChanges() const override { return states.stream(); }
  QCoro::Task<> signOut() override { co_return; }
  bool hasUnprovenRestoredSession() const override { return unproven; }
  QCoro::Task<std::optional<QString>> getIdToken() override {
    ++asked;
    if (neverAnswers) {
      // Answers none once the fake is destroyed.
      auto promise = std::make_shared<QPromise<void>>();
      promise->start();
      held_.push_back(promise);
      QFuture<void> future = promise->future();
      co_await future;
      co_return std::nullopt;
    }
    std::optional<QString> handed = token;
    co_return handed;
  }

  // Makes `next` the current user and sends it.
  void send(std::optional<AuthUser> next) {
    user = next;
    states.add(next);
  }

  std::optional<AuthUser> user;
  std::optional<QString> token = QStringLiteral("owner");
  bool unproven = false;
  bool neverAnswers = false;
  int asked = 0;
  StreamController<std::optional<AuthUser>> states;

 private:
  std::vector<std::shared_ptr<QPromise<void>>> held_;
};

}  // namespace qv::test
