#pragma once

// The account deletion request as this device keeps it between the submit
// and the server's completion, and its stored form.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// The settings key of the stored request; an empty text means none.
inline constexpr char16_t kAccountDeletionRequestKey[] = u"account.deletion_request";

// Where a request stands. Declared in this order:
//
//   submitting --(server accepted: signed out, bands made local)--> requested
//   requested  --(status "complete")-----------------------------> complete
//   complete   --(cleaned and the local library erased)----------> finished
//
// A finished request is removed from storage instead of being stored; a
// status query answering 404 discards the request at any stage.
enum class AccountDeletionStage { submitting, requested, complete };

// The answer of one status query.
enum class AccountDeletionStatus { pending, complete, unknown, unavailable };

// One deletion request. The first five fields never change after
// newRequest; only the stage, the retired bands and the two flags do.
struct AccountDeletionRequest {
  // Two random UUID v4 texts. The receipt alone authorises the status
  // queries, so it is a secret of this device: it goes only to the settings
  // table and the status call, never to a log line or a message.
  QString operationId{};
  QString receipt{};
  QDateTime requestedAt{};  // UTC
  // The bands the user manages, as the preview listed them.
  QStringList ownedBandIds{};
  // The account being deleted; none when nobody was signed in.
  std::optional<QString> uid{};
  // The cloud bands made device-local here, in the order they were retired.
  QStringList retiredBandIds{};
  AccountDeletionStage stage = AccountDeletionStage::submitting;
  bool localCleanupComplete = false;
  bool localDataErased = false;

  // Complete and cleaned, with the erase question still open.
  bool awaitingEraseChoice() const {
    return stage == AccountDeletionStage::complete && localCleanupComplete && !localDataErased;
  }
  // Nothing is left to do for it.
  bool isFinished() const { return stage == AccountDeletionStage::complete && localCleanupComplete && localDataErased; }
  friend bool operator==(const AccountDeletionRequest&, const AccountDeletionRequest&) = default;
};

// The stored JSON: "operationId", "receipt", "requestedAt" (ISO-8601 UTC),
// "uid" (only when present), "ownedBandIds", "retiredBandIds", "stage",
// "localCleanupComplete", "localDataErased", in this order. Any thread.
QString encodeAccountDeletionRequest(const AccountDeletionRequest& request);

// The request stored as `text`, or none: for an empty or missing text, text
// that is no JSON object, a member of the wrong type, or an empty operation
// id or receipt. A missing or unreadable time reads as now, an unknown
// stage as submitting, a band list that is no list as empty (its non-text
// items skipped). Any thread.
std::optional<AccountDeletionRequest> tryDecodeAccountDeletionRequest(const std::optional<QString>& text);

}  // namespace qv
