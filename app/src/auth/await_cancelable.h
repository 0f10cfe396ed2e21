#pragma once

#include "auth/auth_service.h"
#include "auth/sign_in_cancellation.h"
#include "core/background_task.h"
#include "core/one_shot_timers.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace qv {

// The time limits of sign-in steps.
inline constexpr std::chrono::milliseconds kCredentialExchangeLimit{30'000};  // exchange, link, re-authentication
inline constexpr std::chrono::milliseconds kCustomTokenSignInLimit{30'000};
inline constexpr std::chrono::milliseconds kGuestTokenForUpgradeLimit{5'000};
inline constexpr std::chrono::milliseconds kRestoredUserWaitLimit{3'000};

namespace detail {

// Whichever of the operation, the cancel and the timer comes first decides.
template <class T>
struct CancelableRace {
  using Result = std::conditional_t<std::is_void_v<T>, bool, T>;
  QPromise<void> settled;
  std::optional<Result> result;
  std::exception_ptr error;
  bool done = false;

  void fail(std::exception_ptr failure) {
    if (done) return;
    error = std::move(failure);
    settle();
  }
  void settle() {
    done = true;
    settled.finish();
  }
};

// Runs the operation to its end; its outcome counts only while the race is
// open, so a late failure is dropped with the rest of its outcome.
template <class T>
QCoro::Task<> runCancelable(QCoro::Task<T> operation, std::shared_ptr<CancelableRace<T>> race) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(operation);
      if (!race->done) race->result.emplace(true);
    } else {
      auto value = co_await std::move(operation);
      if (!race->done) race->result.emplace(std::move(value));
    }
    if (!race->done) race->settle();
  } catch (...) {
    race->fail(std::current_exception());
  }
}

}  // namespace detail

// The outcome of `operation`, unless `cancellation` (may be null; also when
// already cancelled) is cancelled first, which fails with
// SignInCancelledException(timedOut false), or `limit` passes first (timed
// by `timers`), which fails with SignInCancelledException(timedOut true).
// Every other failure of the operation passes unchanged. The operation is
// never stopped: it runs on detached and its late outcome is ignored. UI
// thread; `timers` must outlive the call.
template <class T>
QCoro::Task<T> awaitCancelable(QCoro::Task<T> operation, SignInCancellation* cancellation,
                               std::chrono::milliseconds limit, OneShotTimers& timers) {
  auto race = std::make_shared<detail::CancelableRace<T>>();
  race->settled.start();
  QFuture<void> settled = race->settled.future();
  QMetaObject::Connection onCancel;
  if (cancellation && cancellation->isCancelled()) {
    race->fail(std::make_exception_ptr(SignInCancelledException(false)));
  } else if (cancellation) {
    onCancel = QObject::connect(cancellation, &SignInCancellation::cancelled,
                                [race] { race->fail(std::make_exception_ptr(SignInCancelledException(false))); });
  }
  auto timer = timers.start(limit, [race] { race->fail(std::make_exception_ptr(SignInCancelledException(true))); });
  runDetached(QStringLiteral("A sign-in step"), detail::runCancelable<T>(std::move(operation), race));
  co_await settled;
  QObject::disconnect(onCancel);
  timer.reset();
  if (race->error) std::rethrow_exception(race->error);
  if constexpr (!std::is_void_v<T>) {
    T value = std::move(*race->result);
    co_return value;
  }
}

}  // namespace qv
