/*
 * Carries one account deletion from the server's preview through the sent request to its
 * completion, keeping it in a single settings entry so that a restart can take it up again. A
 * preview goes through newRequest into submit, which stores before it sends and ends in
 * adoptAcceptance; pollUntilSettled then asks until the server is done, while recover catches up
 * from the stored entry. The methods that change a request take it by value and return the changed
 * copy, so a caller must carry on with the returned one. The state they share is the stored entry,
 * which a completing poll reads again before overwriting it.
 */
#include "account/account_deletion_service.h"

#include "auth/auth_service.h"
#include "band_service/join_api_client.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "repositories/settings_repository.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>
#include <algorithm>

namespace qv {
namespace {

// The poll's limit as it runs: expired once its timer fired, which also
// cuts the wait under way short.
struct PollLimit {
  bool expired = false;
  // The promise of the wait under way; null before the first wait and again after a wake.
  std::shared_ptr<QPromise<void>> waking;

  void wake() {
    // The promise is taken out before it is finished, so a second wake, say the limit firing right
    // after the delay, finds null and does nothing.
    if (const std::shared_ptr<QPromise<void>> w = std::exchange(waking, nullptr); w && !w->future().isFinished()) {
      w->finish();
    }
  }
};

// Waits `delay`, or less when the limit passes first; true when it passed.
QCoro::Task<bool> waitWithin(OneShotTimers& timers, std::chrono::milliseconds delay, std::shared_ptr<PollLimit> limit) {
  auto waking = std::make_shared<QPromise<void>>();
  waking->start();
  QFuture<void> woken = waking->future();
  // Handed over before the timer starts, so that the delay and the limit finish the same promise,
  // whichever comes first.
  limit->waking = waking;
  const std::unique_ptr<OneShotTimer> timer = timers.start(delay, [limit] { limit->wake(); });
  co_await woken;
  // Read only after resuming: if the limit passes between the delay's end and this line, the wait
  // still counts as expired and no further query follows.
  co_return limit->expired;
}

}  // namespace

AccountDeletionService::AccountDeletionService(AccountDeletionInputs inputs) : in_(std::move(inputs)) {
  // pollUntilSettled indexes with size() - 1, which would wrap around for an empty list and read
  // outside it.
  if (in_.pollDelays.empty()) throw ArgumentError(QStringLiteral("account deletion needs at least one poll delay"));
}

QCoro::Task<AccountDeletionPreview> AccountDeletionService::preview() {
  QCoro::Task<std::optional<QString>> getting = in_.auth->getIdToken();
  const std::optional<QString> token = co_await std::move(getting);
  if (!token) throw StateError(QStringLiteral("Not signed in"));
  QCoro::Task<ValueMap> fetching = in_.bandService->deleteAccountPreview(*token);
  const ValueMap answer = co_await std::move(fetching);
  co_return readAccountDeletionPreview(answer);
}

AccountDeletionRequest AccountDeletionService::newRequest(const AccountDeletionPreview& preview) const {
  // The uid is noted now because the acceptance signs the user out, and clearLocalState still
  // needs to know whose bands to forget. The stage and both flags keep their defaults, so a new
  // request is submitting.
  const std::optional<AuthUser> user = in_.auth->currentUser();
  return AccountDeletionRequest{.operationId = in_.newUuid(),
                                .receipt = in_.newUuid(),
                                .requestedAt = appClock().nowUtc(),
                                .ownedBandIds = preview.ownedBandIds(),
                                .uid = user ? std::optional<QString>(user->uid) : std::nullopt};
}

QCoro::Task<AccountDeletionRequest> AccountDeletionService::submit(AccountDeletionRequest request) {
  // Stored before anything is sent: if the application ends after the server accepted but before
  // the answer arrived, recover() still finds the receipt to ask with.
  QCoro::Task<AccountDeletionRequest> storing = persist(request);
  co_await std::move(storing);
  QCoro::Task<std::optional<QString>> getting = in_.auth->getIdToken();
  const std::optional<QString> token = co_await std::move(getting);
  if (!token) {
    // Nothing was sent yet, so there is nothing to recover and the entry just stored must go.
    QCoro::Task<> discarding = discard();
    co_await std::move(discarding);
    throw StateError(QStringLiteral("Not signed in"));
  }
  // C++ allows no co_await inside a catch handler, so the failure is kept here and the discarding
  // done after the block. The sending below follows the same pattern.
  std::exception_ptr stopFailure;
  try {
    QCoro::Task<> stopping = in_.stopCloudBindings();
    co_await std::move(stopping);
  } catch (...) {
    stopFailure = std::current_exception();
  }
  if (stopFailure) {
    debugLog(QStringLiteral("Stopping cloud bindings before deletion failed: ") + describeException(stopFailure));
    QCoro::Task<> discarding = discard();
    co_await std::move(discarding);
    std::rethrow_exception(stopFailure);
  }
  std::exception_ptr refusal;
  bool refusedWithStatus = false;
  try {
    QCoro::Task<ValueMap> sending =
        in_.bandService->requestAccountDeletion(*token, request.operationId, request.ownedBandIds, request.receipt);
    co_await std::move(sending);
  } catch (const JoinApiException& refused) {
    refusal = std::current_exception();
    // A status such as 403 is an answer from the server, so the request was refused. Status 0
    // means no answer came, and the server may have accepted all the same.
    refusedWithStatus = refused.status() != 0;
  } catch (const FormatError&) {
    // The client reads the body only after the 202: the server accepted the
    // request, and nothing of its answer is used.
  } catch (...) {
    refusal = std::current_exception();
  }
  // Without a status the entry stays stored as submitting, and recover() later asks the server
  // what became of it. A FormatError leaves `refusal` null and goes on to the adoption.
  if (refusal) {
    if (refusedWithStatus) {
      QCoro::Task<> discarding = discard();
      co_await std::move(discarding);
    }
    std::rethrow_exception(refusal);
  }
  QCoro::Task<AccountDeletionRequest> adopting = adoptAcceptance(std::move(request));
  co_return co_await std::move(adopting);
}

QCoro::Task<AccountDeletionRequest> AccountDeletionService::adoptAcceptance(AccountDeletionRequest request) {
  // Signing out comes before any change to the request. If it throws, the stored entry keeps its
  // earlier stage and recover() can adopt it again.
  QCoro::Task<> signingOut = in_.auth->signOut();
  co_await std::move(signingOut);
  // recover() may arrive here with a request already complete; moving it back to requested would
  // lose the server's final answer.
  if (request.stage != AccountDeletionStage::complete) request.stage = AccountDeletionStage::requested;
  QCoro::Task<AccountDeletionRequest> clearing = clearLocalState(std::move(request));
  // A failing cleanup comes back as a request with its flag unset, not as an exception, so the new
  // stage is stored in either case.
  AccountDeletionRequest cleared = co_await std::move(clearing);
  QCoro::Task<AccountDeletionRequest> storing = persist(std::move(cleared));
  co_return co_await std::move(storing);
}

QCoro::Task<AccountDeletionRequest> AccountDeletionService::clearLocalState(AccountDeletionRequest request) {
  // Makes repeated adoption harmless: once the bands are local, the hook is not run again.
  if (request.localCleanupComplete) co_return request;
  try {
    QCoro::Task<QStringList> forgetting = in_.forgetAccountLinkedBands(request.uid);
    const QStringList retired = co_await std::move(forgetting);
    // The ids are added to those already recorded, without duplicates, keeping the order in which
    // they were retired.
    for (const QString& id : retired)
      if (!request.retiredBandIds.contains(id)) request.retiredBandIds << id;
    request.localCleanupComplete = true;
  } catch (...) {
    // The next poll completion or recovery tries again.
    debugLog(QStringLiteral("Clearing account-linked local state failed: ") +
             describeException(std::current_exception()));
  }
  co_return request;
}

QCoro::Task<AccountDeletionRequest> AccountDeletionService::persist(AccountDeletionRequest request) {
  // A finished request is taken out of storage but still returned, so the caller can see that it
  // is finished.
  if (request.isFinished()) {
    QCoro::Task<> discarding = discard();
    co_await std::move(discarding);
    co_return request;
  }
  QCoro::Task<> writing =
      in_.settings->set(QStringView(kAccountDeletionRequestKey).toString(), encodeAccountDeletionRequest(request));
  co_await std::move(writing);
  co_return request;
}

QCoro::Task<std::optional<AccountDeletionRequest>> AccountDeletionService::restore() {
  std::optional<QString> stored;
  try {
    QCoro::Task<std::optional<QString>> reading = in_.settings->get(QStringView(kAccountDeletionRequestKey).toString());
    stored = co_await std::move(reading);
  } catch (...) {
    debugLog(QStringLiteral("Account deletion receipt unreadable: ") + describeException(std::current_exception()));
    // A failed read counts as no request, so recover() and the poll go on instead of failing.
    co_return std::nullopt;
  }
  co_return tryDecodeAccountDeletionRequest(stored);
}

QCoro::Task<> AccountDeletionService::discard() {
  QCoro::Task<> writing = in_.settings->set(QStringView(kAccountDeletionRequestKey).toString(), QString());
  co_await std::move(writing);
}

QCoro::Task<AccountDeletionRequest> AccountDeletionService::markLocalDataErased(AccountDeletionRequest request) {
  // When the request is already complete and cleaned, this flag finishes it and persist removes
  // the entry. Otherwise the flag is stored, and a poll that completes later picks it up from
  // there.
  request.localDataErased = true;
  QCoro::Task<AccountDeletionRequest> storing = persist(std::move(request));
  co_return co_await std::move(storing);
}

QCoro::Task<std::pair<AccountDeletionRequest, AccountDeletionStatus>> AccountDeletionService::refreshStatus(
    AccountDeletionRequest request) {
  QString status;
  bool unknown = false;
  try {
    QCoro::Task<QString> asking = in_.bandService->accountDeletionStatus(request.operationId, request.receipt);
    status = co_await std::move(asking);
  } catch (const JoinApiException& refused) {
    // Only 404 says that the server does not know the request. Other statuses, such as 500 or the
    // time-out's 0, tell nothing about it, so the stored entry is left alone.
    if (refused.status() != 404) co_return std::pair{request, AccountDeletionStatus::unavailable};
    unknown = true;
  } catch (...) {
    // Nothing of the failure is logged: its text may carry the address,
    // and with it the receipt.
    co_return std::pair{request, AccountDeletionStatus::unavailable};
  }
  if (unknown) {
    QCoro::Task<> discarding = discard();
    co_await std::move(discarding);
    co_return std::pair{request, AccountDeletionStatus::unknown};
  }
  if (status != u"complete") co_return std::pair{request, AccountDeletionStatus::pending};
  // Changed in the returned copy only; the caller must store it once the local cleanup has been
  // tried.
  request.stage = AccountDeletionStage::complete;
  co_return std::pair{request, AccountDeletionStatus::complete};
}

bool AccountDeletionService::belongsToAnotherIdentity(const AccountDeletionRequest& request) const {
  const std::optional<AuthUser> user = in_.auth->currentUser();
  // Needs both a signed-in user and a noted uid that differ. With either missing the answer is
  // false, so a device signed out by the acceptance goes on polling.
  if (!user || !request.uid || user->uid == *request.uid) return false;
  debugLog(QStringLiteral("Deletion receipt belongs to another identity - ignoring"));
  return true;
}

QCoro::Task<> AccountDeletionService::pollUntilSettled(
    AccountDeletionRequest request, std::function<bool()> isActive,
    std::function<void(std::optional<AccountDeletionRequest>)> onUpdate) {
  OneShotTimers& timers = in_.timers ? *in_.timers : systemTimers();
  auto limit = std::make_shared<PollLimit>();
  // One timer spans the whole poll, not a single wait. The flag is set before the wake, so the
  // resumed wait reports the expiry.
  const std::unique_ptr<OneShotTimer> deadline = timers.start(in_.pollLimit, [limit] {
    limit->expired = true;
    limit->wake();
  });
  std::size_t attempt = 0;
  while (!limit->expired && isActive()) {
    // With the default delays, attempts 0 to 4 wait 2, 4, 8, 15 and 30 s, and attempt 5 is held at
    // index 4, again 30 s. If the answers took no time, queries would fall at 2, 6, 14, 29, 59, 89
    // s and so on, the 23rd at 599 s being the last before the 600 s limit.
    const std::chrono::milliseconds delay = in_.pollDelays[std::min(attempt, in_.pollDelays.size() - 1)];
    QCoro::Task<bool> waiting = waitWithin(timers, delay, limit);
    const bool expired = co_await std::move(waiting);
    // The wait gave control away, so the caller may have lost interest or another user signed in
    // meanwhile. The identity is checked again after the query and after the cleanup for the same
    // reason.
    if (expired || !isActive() || belongsToAnotherIdentity(request)) co_return;
    ++attempt;
    QCoro::Task<std::pair<AccountDeletionRequest, AccountDeletionStatus>> asking = refreshStatus(request);
    auto [answered, status] = co_await std::move(asking);
    if (belongsToAnotherIdentity(answered)) co_return;
    if (status == AccountDeletionStatus::unknown) {
      if (isActive()) onUpdate(std::nullopt);
      co_return;
    }
    // Pending and unavailable both lead to the next, longer wait; a lost connection therefore
    // costs an attempt but does not end the poll.
    if (status != AccountDeletionStatus::complete) continue;
    // The user may have erased the local library between two polls.
    QCoro::Task<std::optional<AccountDeletionRequest>> reading = restore();
    const std::optional<AccountDeletionRequest> stored = co_await std::move(reading);
    // The copy held by this poll dates from its start. Storing it as it is would overwrite the
    // erase answer, so the flag is taken over, but only from an entry of the same operation.
    if (stored && stored->operationId == answered.operationId && stored->localDataErased) {
      answered.localDataErased = true;
    }
    QCoro::Task<AccountDeletionRequest> clearing = clearLocalState(std::move(answered));
    AccountDeletionRequest cleared = co_await std::move(clearing);
    if (belongsToAnotherIdentity(cleared)) co_return;
    QCoro::Task<AccountDeletionRequest> storing = persist(std::move(cleared));
    const AccountDeletionRequest settled = co_await std::move(storing);
    // Only the notice depends on isActive: the cleanup and the storing have been done even if
    // nobody is listening any more.
    if (isActive()) onUpdate(settled);
    co_return;
  }
}

QCoro::Task<std::optional<AccountDeletionRequest>> AccountDeletionService::recover() {
  QCoro::Task<std::optional<AccountDeletionRequest>> reading = restore();
  const std::optional<AccountDeletionRequest> stored = co_await std::move(reading);
  if (!stored) co_return std::nullopt;
  // A finished request, and another identity's that only awaits the erase
  // choice, are of no use to anybody here.
  const bool otherIdentity = !stored->isFinished() && belongsToAnotherIdentity(*stored);
  if (stored->isFinished() || otherIdentity) {
    // Another identity's request that still has server or cleanup work ahead stays stored
    // untouched; it is only hidden from the present user.
    if (stored->isFinished() || stored->awaitingEraseChoice()) {
      QCoro::Task<> discarding = discard();
      co_await std::move(discarding);
    }
    co_return std::nullopt;
  }
  // The server has nothing more to tell about this one, so the user's choice can be offered
  // without a query.
  if (stored->awaitingEraseChoice()) co_return stored;
  QCoro::Task<std::pair<AccountDeletionRequest, AccountDeletionStatus>> asking = refreshStatus(*stored);
  auto [answered, status] = co_await std::move(asking);
  if (belongsToAnotherIdentity(answered)) co_return std::nullopt;
  switch (status) {
    case AccountDeletionStatus::pending:
    // Pending also proves that the server has the request. A submitting one whose answer was lost
    // is thus adopted now, and a cleanup that failed earlier gets another try.
    case AccountDeletionStatus::complete: {
      QCoro::Task<AccountDeletionRequest> adopting = adoptAcceptance(std::move(answered));
      std::optional<AccountDeletionRequest> adopted = co_await std::move(adopting);
      co_return adopted;
    }
    case AccountDeletionStatus::unknown: co_return std::nullopt;
    case AccountDeletionStatus::unavailable:
      // A submitting request is sent again, with the same ids, the next
      // time the user deletes the account.
      if (stored->stage == AccountDeletionStage::submitting) co_return std::nullopt;
      // Already accepted, so it is shown as stored even without a connection.
      co_return stored;
  }
  co_return std::nullopt;
}

}  // namespace qv
