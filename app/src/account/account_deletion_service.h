#pragma once

// Deleting the account on the band service, which does it asynchronously:
// the preview, the request under an operation id and a secret receipt, the
// device-side consequences of its acceptance (signed out, cloud bands made
// local), polling its status, and recovering a stored request after a
// restart. The request's stages: account_deletion_request.h.

#include "account/account_deletion_preview.h"
#include "account/account_deletion_request.h"
#include "core/one_shot_timers.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

class AuthService;
class JoinApiClient;
class SettingsRepository;

// Status queries after 2, 4, 8 and 15 s, then every 30 s.
inline const std::vector<std::chrono::milliseconds> kAccountDeletionPollDelays{
    std::chrono::seconds(2), std::chrono::seconds(4), std::chrono::seconds(8), std::chrono::seconds(15),
    std::chrono::seconds(30)};
// How long one pollUntilSettled keeps asking.
inline constexpr std::chrono::milliseconds kAccountDeletionPollLimit = std::chrono::seconds(600);

// Quiesces the active band's sync and the cloud backup before the request
// goes out; a failure stops the deletion.
using StopCloudBindings = std::function<QCoro::Task<>()>;
// Turns every cloud band into a device-local band, forgetting the account
// `ownerUid` (none: nobody was signed in when the request was made), and
// yields the old band ids.
using ForgetAccountLinkedBands = std::function<QCoro::Task<QStringList>(std::optional<QString> ownerUid)>;

struct AccountDeletionInputs {
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<JoinApiClient> bandService;
  // Where the request is kept, under kAccountDeletionRequestKey.
  std::shared_ptr<const SettingsRepository> settings;
  StopCloudBindings stopCloudBindings;
  ForgetAccountLinkedBands forgetAccountLinkedBands;
  // A fresh random UUID v4 text per call.
  std::function<QString()> newUuid;
  // Index i is the wait before the (i+1)-th status query; the last one
  // repeats.
  std::vector<std::chrono::milliseconds> pollDelays = kAccountDeletionPollDelays;
  std::chrono::milliseconds pollLimit = kAccountDeletionPollLimit;
  // The poll delays and the limit run on these (null: systemTimers()).
  OneShotTimers* timers = nullptr;
};

// UI thread. The service and its inputs must outlive every task it returns.
// Nothing is locked: the band hub starts at most one poll at a time, and a
// poll's completion re-reads the stored request so that an erase answer
// given meanwhile survives. The receipt and the operation id go only to the
// settings table and the band service, never to a log line or a message.
class AccountDeletionService {
 public:
  // Throws ArgumentError when `inputs` has no poll delay.
  explicit AccountDeletionService(AccountDeletionInputs inputs);

  // The server's preview. StateError "Not signed in" without an ID token;
  // the band service's errors (JoinApiException, FormatError) unchanged.
  QCoro::Task<AccountDeletionPreview> preview();
  // A request for `preview` with fresh ids, made now by the current user;
  // nothing is stored.
  AccountDeletionRequest newRequest(const AccountDeletionPreview& preview) const;
  // Stores the request, stops the cloud bindings, sends it and, once the
  // server accepted it (202), adopts the acceptance. Without an ID token the
  // stored request is discarded and StateError "Not signed in" thrown; a
  // failing stop hook is logged, discards and is passed on; a refusal with
  // a status discards, a time-out (status 0) or a transport failure keeps
  // the stored request (still submitting). Every failure is passed on. A
  // 202 whose body cannot be read is an acceptance all the same.
  QCoro::Task<AccountDeletionRequest> submit(AccountDeletionRequest request);
  // Queries the status after each poll delay until it is complete or
  // unknown, the poll limit passes (no query is made after it), the request
  // turns out to belong to another signed-in identity, or `isActive`
  // answers false. On complete it cleans up, stores and hands the request
  // to `onUpdate`; on unknown it hands none. `onUpdate` is called only
  // while `isActive` answers true. Status failures never end it.
  QCoro::Task<> pollUntilSettled(AccountDeletionRequest request, std::function<bool()> isActive,
                                 std::function<void(std::optional<AccountDeletionRequest>)> onUpdate);
  // The stored request as the band hub should show it at its opening, or
  // none (a finished, unknown or other identity's request, or a submitting
  // one whose status cannot be fetched, which stays stored).
  QCoro::Task<std::optional<AccountDeletionRequest>> recover();
  // The stored request; an unreadable one (logged) or a wrong shape is none.
  QCoro::Task<std::optional<AccountDeletionRequest>> restore();
  // Stores the empty text under the key.
  QCoro::Task<> discard();
  // Records that the user erased the local library; a finished request is
  // removed from storage.
  QCoro::Task<AccountDeletionRequest> markLocalDataErased(AccountDeletionRequest request);
  // One status query: complete gives the request at stage complete, 404
  // discards the stored request (unknown), any other failure is
  // unavailable, any other answer pending.
  QCoro::Task<std::pair<AccountDeletionRequest, AccountDeletionStatus>> refreshStatus(AccountDeletionRequest request);
  // Signs out, moves the request to requested (unless complete), clears the
  // account-linked local state and stores the result.
  QCoro::Task<AccountDeletionRequest> adoptAcceptance(AccountDeletionRequest request);

 private:
  QCoro::Task<AccountDeletionRequest> clearLocalState(AccountDeletionRequest request);
  QCoro::Task<AccountDeletionRequest> persist(AccountDeletionRequest request);
  bool belongsToAnotherIdentity(const AccountDeletionRequest& request) const;

  AccountDeletionInputs in_;
};

}  // namespace qv
