#pragma once

// The acceptance of the terms: recorded on the device, written to the
// user's cloud document for a signed-in (non-guest) user, and kept pending
// in the device preferences until one write for that user succeeds; plus
// the factories of the cloud stores of terms and marketing consent (their
// contracts: sync/remote/user_document_stores.h).

#include "core/serial_chain.h"
#include "core/stream.h"
#include "settings/shared_preferences.h"
#include "sync/remote/user_document_stores.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AuthService;
class SyncStatusController;

// The terms this build asks the user to accept.
inline constexpr char16_t kTermsVersion[] = u"2026-10-27";
// The device preferences of the acceptance.
inline constexpr char16_t kTermsAcceptedVersionKey[] = u"terms.acceptedVersion";
inline constexpr char16_t kTermsAcceptedAtKey[] = u"terms.acceptedAt";  // ISO-8601 UTC
inline constexpr char16_t kTermsPendingUidKey[] = u"terms.pendingUid";
inline constexpr char16_t kTermsPendingVersionKey[] = u"terms.pendingVersion";

// UI thread. Start-up builds one for the process; it must outlive the tasks
// it returns. Nothing it does fails towards its callers: a failed write is
// logged "Terms acceptance write failed (<uid>): <error>" and stays pending
// for the next identity change or completed sync. Flushes run one after
// another on a SerialChain, and each reads the pending keys afresh, so an
// acceptance is written at most once after a success.
class TermsAcceptance {
 public:
  // `remote`: none when the cloud is not in use (acceptances then stay
  // pending on the device).
  TermsAcceptance(std::shared_ptr<TermsAcceptanceRemote> remote, PreferencesSource preferences);
  // Virtual so that a screen's tests can hold a recording.
  virtual ~TermsAcceptance();
  TermsAcceptance(const TermsAcceptance&) = delete;
  TermsAcceptance& operator=(const TermsAcceptance&) = delete;

  // Records that the current terms were accepted now; with `uid` (a
  // signed-in, non-guest user) also marks them pending for that user and
  // flushes.
  virtual QCoro::Task<> record(std::optional<QString> uid);
  // Writes the pending acceptance of `uid`, if there is one, after the
  // flushes already queued. Without a remote it finishes at once.
  QCoro::Task<> flushPending(QString uid);
  // From now on flushes for every auth-state event of a non-guest user, and
  // for the signed-in non-guest user whenever a sync completed (the status
  // idle with a lastSyncedAt not seen before). Called once.
  void retryPendingOn(std::shared_ptr<AuthService> auth, std::shared_ptr<SyncStatusController> syncStatus);

 private:
  void flushInBackground(const QString& uid);

  std::shared_ptr<TermsAcceptanceRemote> remote_;
  PreferencesSource preferences_;
  SerialChain flushChain_;
  Subscription authStates_;
  // Context of the sync status connection, which ends with it.
  QObject receiver_;
  std::optional<QDateTime> lastSyncedAtSeen_;
};

// The cloud forms, over the auth service (cloud only).
using TermsAcceptanceRemoteFactory =
    std::function<std::shared_ptr<TermsAcceptanceRemote>(std::shared_ptr<AuthService>)>;
using MarketingConsentStoreFactory =
    std::function<std::shared_ptr<MarketingConsentStore>(std::shared_ptr<AuthService>)>;
// Over the remote (none without the cloud) and the preferences store.
using TermsAcceptanceFactory = std::function<std::shared_ptr<TermsAcceptance>(
    std::shared_ptr<TermsAcceptanceRemote> remote, PreferencesSource preferences)>;

}  // namespace qv
