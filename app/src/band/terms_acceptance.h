#pragma once

// The acceptance of the terms as start-up wires it, and the factories of
// the cloud stores of terms and marketing consent (their contracts:
// sync/remote/user_document_stores.h). The acceptance itself belongs to
// accounts and bands; until it exists, start-up has none.

#include "settings/shared_preferences.h"
#include "sync/remote/user_document_stores.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AuthService;
class SyncStatusController;

// UI thread; lives as long as the process.
class TermsAcceptance {
 public:
  virtual ~TermsAcceptance();
  // Flushes a pending acceptance on every auth-state change and every sync
  // status change from now on.
  virtual void retryPendingOn(std::shared_ptr<AuthService> auth, std::shared_ptr<SyncStatusController> syncStatus) = 0;
  // Stores the acceptance of the current terms on this device; with a uid
  // also marks it pending for that account and sends it to the cloud.
  virtual QCoro::Task<> record(std::optional<QString> uid) = 0;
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
