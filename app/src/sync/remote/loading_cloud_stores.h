#pragma once

// The application's side of the cloud module: the stores the rest of the
// code is handed, each loading the module at its first use (not when it is
// made) and forwarding to the module's store. When the module is missing or
// fails to load, every operation fails with CloudModuleUnavailable and the
// library works on offline; the next use tries the load again.

#include "sync/remote/cloud_module.h"

#include <functional>
#include <memory>

namespace qv {

class RuntimeModule;

// The message is "Couldn't load the cloud module: <reason>".
class CloudModuleUnavailable : public QvError {
 public:
  using QvError::QvError;
};

// The loaded module, for every loading store of the process. UI thread.
class CloudModuleAccess {
 public:
  // `module` must outlive the access.
  explicit CloudModuleAccess(RuntimeModule& module);

  // The module's object, loading it first. A failed load is logged, told
  // to the failure listener and thrown as CloudModuleUnavailable.
  CloudModule& module();
  // Whether module() gave the module since this access was made.
  bool hasLoaded() const { return loaded_ != nullptr; }
  // Told the message of every failed load (the sync status shows it).
  void setFailureListener(std::function<void(const QString& message)> listener);
  // Aims the module's clients at `endpoint` once it is loaded (at once when
  // it is). Loads nothing.
  void aimClientsAt(CloudClientEndpoint endpoint);

 private:
  RuntimeModule& runtime_;
  CloudModule* loaded_ = nullptr;
  std::function<void(const QString&)> onFailure_;
  std::optional<CloudClientEndpoint> endpoint_;
};

// Each made at once and loading nothing; `access` is shared by all.
std::shared_ptr<RemoteErasureStore> loadingErasureStore(std::shared_ptr<CloudModuleAccess> access,
                                                        std::shared_ptr<AuthService> auth);
std::shared_ptr<RemoteMemberStore> loadingMemberStore(std::shared_ptr<CloudModuleAccess> access,
                                                      std::shared_ptr<AuthService> auth);
// `storeName` is the name the module's store gives ("GrpcSongStore"), for
// log lines before the module is loaded.
std::shared_ptr<ServerDocReader> loadingEntityStore(
    std::shared_ptr<CloudModuleAccess> access, QString storeName,
    std::function<std::shared_ptr<RemoteEntityStore>(CloudModule&)> make);
std::shared_ptr<TermsAcceptanceRemote> loadingTermsAcceptance(std::shared_ptr<CloudModuleAccess> access,
                                                              std::shared_ptr<AuthService> auth);
std::shared_ptr<MarketingConsentStore> loadingMarketingConsent(std::shared_ptr<CloudModuleAccess> access,
                                                               std::shared_ptr<AuthService> auth);
std::shared_ptr<CloudDocuments> loadingCloudDocuments(std::shared_ptr<CloudModuleAccess> access,
                                                      std::shared_ptr<AuthService> auth);

}  // namespace qv
