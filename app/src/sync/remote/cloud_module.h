#pragma once

// The cloud stack (the own Firestore client over gRPC and its stores) lives
// in a module of its own, loaded when the cloud is first used, so that a
// start that never speaks to the cloud never loads gRPC, abseil or OpenSSL.
// This is the contract between the application and that module; the
// application calls the store interfaces, whose loading forms
// (loading_cloud_stores.h) load the module and forward to what it makes.

#include "sync/remote/remote_entity_store.h"
#include "sync/remote/user_document_stores.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AuthService;

// The cloud module's one entry (core's cloudModuleFile() names the file),
// `extern "C" CloudModule* quorvella_cloud_module()`, which gives the
// module's one object (owned by the module, alive for the process).
inline constexpr char kCloudModuleEntry[] = "quorvella_cloud_module";

// Single documents read and written outside band sync: the revision
// documents that guard band logos and song artwork. UI thread.
class CloudDocuments {
 public:
  virtual ~CloudDocuments();
  // The fields of the document at `path` (below the documents root), none
  // when it does not exist.
  virtual QCoro::Task<std::optional<ValueMap>> readFields(QString path) = 0;
  // Writes only `fields` into the document at `path`; fails when the
  // document does not exist.
  virtual QCoro::Task<> updateExistingFields(QString path, RemoteFieldMap fields) = 0;
};

// Where the module's document clients connect instead of the build
// environment's endpoint (tests aim them at their emulator). Plain text is
// refused for any host but a loopback one.
struct CloudClientEndpoint {
  QString host;
  int port = 0;
  QString projectId;
  bool secure = true;
  // The channel's reconnect back-off; unset keeps gRPC's.
  std::optional<std::chrono::milliseconds> reconnectBackoff;
};

// What the module makes, each over the process-wide client of `auth`. Every
// call is made on the UI thread; the objects follow their interfaces'
// contracts. Nothing here may rely on the module's own copies of the
// application's process-wide objects (the local identity, error hooks):
// what it needs of them is handed in.
class CloudModule {
 public:
  using CachedIds = std::function<QCoro::Task<QStringList>(QString bandId)>;

  virtual std::shared_ptr<RemoteErasureStore> erasureStore(std::shared_ptr<AuthService> auth) = 0;
  virtual std::shared_ptr<RemoteMemberStore> memberStore(std::shared_ptr<AuthService> auth) = 0;
  // A store of one band collection ("songs" or "setlists") with its server
  // reads.
  virtual std::shared_ptr<ServerDocReader> documentReader(std::shared_ptr<AuthService> auth, QString collection) = 0;
  virtual std::shared_ptr<RemoteEntityStore> songStore(std::shared_ptr<AuthService> auth) = 0;
  virtual std::shared_ptr<RemoteEntityStore> setlistStore(std::shared_ptr<AuthService> auth) = 0;
  // `ownerUid` is the uid whose own notes a watch asks for, asked at every
  // watch.
  virtual std::shared_ptr<RemoteEntityStore> noteStore(std::shared_ptr<AuthService> auth, CachedIds cachedIds,
                                                       std::function<QString()> ownerUid) = 0;
  virtual std::shared_ptr<TermsAcceptanceRemote> termsAcceptance(std::shared_ptr<AuthService> auth) = 0;
  virtual std::shared_ptr<MarketingConsentStore> marketingConsent(std::shared_ptr<AuthService> auth) = 0;
  virtual std::shared_ptr<CloudDocuments> documents(std::shared_ptr<AuthService> auth) = 0;
  // From now on the process-wide client of a sign-in not seen before is made
  // on `endpoint`.
  virtual void aimClientsAt(CloudClientEndpoint endpoint) = 0;

 protected:
  ~CloudModule() = default;
};

using CloudModuleEntry = CloudModule* (*)();

}  // namespace qv
