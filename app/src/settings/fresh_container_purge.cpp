/*
 * Signs out a leftover session once, when the stored flag asks for it. The flag is read first,
 * then the sign-in state is awaited with a time limit, then the session is ended and the flag
 * cleared. Stream, timer and stream end all race to settle one shared state, and the first of them
 * decides the result.
 */
#include "settings/fresh_container_purge.h"

#include "core/errors.h"
#include "core/listen_while_alive.h"
#include "core/log.h"
#include "db/migrations/before_open.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>
#include <QTimer>

namespace qv {

namespace {

QString flagKey() { return QStringView(kFreshContainerSessionPurgeKey).toString(); }

// The first signed-in value of the stream, or false when none arrives in
// time or the stream ends without one; the stream's error otherwise. The
// timer is the state's QObject: the listen to the stream ends with it.
struct FirstResolution {
  QPromise<bool> promise;
  QTimer timer;
  bool settled = false;

  void settle(bool signedIn) {
    // exchange returns the earlier value, so only the first caller gets past this line; a promise
    // must not be finished twice.
    if (std::exchange(settled, true)) return;
    timer.stop();
    promise.addResult(signedIn);
    promise.finish();
  }
  void fail(std::exception_ptr error) {
    if (std::exchange(settled, true)) return;
    timer.stop();
    promise.setException(error);
    promise.finish();
  }
};

QCoro::Task<bool> firstAuthResolution(const SessionPurgeAuth& auth, std::chrono::milliseconds timeout) {
  if (auth.hasCurrentUser()) co_return true;
  auto state = std::make_shared<FirstResolution>();
  state->promise.start();
  QFuture<bool> resolved = state->promise.future();
  // The callbacks hold the state weakly: the state owns the timer they hang on, so a strong hold
  // would keep both alive for good. The local `state` lives in the coroutine until the result is
  // in.
  std::weak_ptr<FirstResolution> weak = state;
  state->timer.setSingleShot(true);
  QObject::connect(&state->timer, &QTimer::timeout, [weak] {
    if (auto s = weak.lock()) s->settle(false);
  });
  // Started before the listen, so that a stream which answers at once finds the timer running and
  // stops it.
  state->timer.start(timeout);
  listenWhileAlive(
      &state->timer, auth.signedInChanges(),
      [weak](const bool& signedIn) {
        if (auto s = weak.lock()) s->settle(signedIn);
      },
      [weak](std::exception_ptr error) {
        if (auto s = weak.lock()) s->fail(error);
      },
      [weak] {
        if (auto s = weak.lock()) s->settle(false);
      });
  co_return co_await resolved;
}

QCoro::Task<bool> signedInOrTreatedAsOut(const SessionPurgeAuth& auth, std::chrono::milliseconds timeout) {
  try {
    co_return co_await firstAuthResolution(auth, timeout);
  } catch (...) {
    debugLog(QStringLiteral("Fresh container: auth resolution failed (treated as signed out): ") +
             describeException(std::current_exception()));
  }
  co_return false;
}

}  // namespace

QCoro::Task<> purgeFreshContainerSessionIfPending(std::shared_ptr<SessionPurgeAuth> auth,
                                                  std::shared_ptr<const SettingsRepository> repository,
                                                  std::chrono::milliseconds timeout) {
  const std::optional<QString> flag = co_await repository->get(flagKey());
  // A flag that was never stored is none, which is unequal to "1" and ends here too.
  if (flag != QStringLiteral("1")) co_return;
  // Returns with the flag still "1", so a later call tries again.
  if (auth->isOffline()) co_return;
  const bool signedIn = co_await signedInOrTreatedAsOut(*auth, timeout);
  if (signedIn) {
    debugLog(QStringLiteral("Firebase auth sign-out: app=") + auth->appName() +
             QStringLiteral(" reason=fresh-container-session-purge"));
    co_await auth->signOut();
  }
  // Comes after the sign-out, so one that throws leaves the flag at "1" and the purge pending.
  co_await repository->set(flagKey(), QStringLiteral("0"));
}

QCoro::Task<> purgeFreshContainerSessionThen(std::shared_ptr<SessionPurgeAuth> auth,
                                             std::shared_ptr<const SettingsRepository> repository) {
  co_await purgeFreshContainerSessionIfPending(auth, std::move(repository));
}

}  // namespace qv
