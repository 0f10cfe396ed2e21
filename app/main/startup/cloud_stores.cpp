/*
 * Supplies the cloud store factories that a caller left empty, over one module access shared by
 * the whole process. The access is made on first request and captured by each factory that needs
 * the module, so stores built from different factories go through the same one. The factories only
 * describe how to build a store; the work waits until one is called.
 */
#include "main/startup/cloud_stores.h"

#include "core/process_state.h"
#include "core/runtime_module.h"
#include "keyboard/one_shot_timers.h"
#include "records/local_identity.h"
#include "sync/remote/band_erasure.h"
#include "sync/remote/loading_cloud_stores.h"

namespace qv {

namespace {

// The holder is a function-local static, so it is constructed on first use, whatever the order in
// which other static objects start.
std::shared_ptr<CloudModuleAccess>& cloudModuleAccess() {
  static std::shared_ptr<CloudModuleAccess> access;
  return access;
}

// The module file stays loaded; a fresh access loads it afresh.
const ProcessStateReset resetCloudModuleAccess([] { cloudModuleAccess().reset(); });

}  // namespace

// After a reset the next call makes a new access; factories filled earlier keep the one they
// captured.
std::shared_ptr<CloudModuleAccess> processCloudModule() {
  std::shared_ptr<CloudModuleAccess>& access = cloudModuleAccess();
  if (!access) access = std::make_shared<CloudModuleAccess>(cloudModuleFile());
  return access;
}

// A member that is already set wins. For example, a caller that gives only songStore keeps it and
// gets the other six filled in here.
CloudStoreFactories withOwnFirestoreStores(CloudStoreFactories given) {
  CloudStoreFactories s = std::move(given);
  const std::shared_ptr<CloudModuleAccess> module = processCloudModule();
  if (!s.erasureStore) {
    s.erasureStore = [module](std::shared_ptr<AuthService> auth) { return loadingErasureStore(module, auth); };
  }
  if (!s.memberStore) {
    s.memberStore = [module](std::shared_ptr<AuthService> auth) { return loadingMemberStore(module, auth); };
  }
  if (!s.documentReader) {
    s.documentReader = [module](std::shared_ptr<AuthService> auth,
                                QString collection) -> std::shared_ptr<ServerDocReader> {
      // The inner function captures auth and collection by value, because it may run after this
      // factory has returned.
      return loadingEntityStore(module, QStringLiteral("GrpcEntityStore"),
                                [auth, collection](CloudModule& m) { return m.documentReader(auth, collection); });
    };
  }
  if (!s.songStore) {
    s.songStore = [module](std::shared_ptr<AuthService> auth) -> std::shared_ptr<RemoteEntityStore> {
      return loadingEntityStore(module, QStringLiteral("GrpcSongStore"),
                                [auth](CloudModule& m) { return m.songStore(auth); });
    };
  }
  if (!s.setlistStore) {
    s.setlistStore = [module](std::shared_ptr<AuthService> auth) -> std::shared_ptr<RemoteEntityStore> {
      return loadingEntityStore(module, QStringLiteral("GrpcSetlistStore"),
                                [auth](CloudModule& m) { return m.setlistStore(auth); });
    };
  }
  if (!s.noteStore) {
    s.noteStore =
        [module](std::shared_ptr<AuthService> auth,
                 std::function<QCoro::Task<QStringList>(QString)> cachedIds) -> std::shared_ptr<RemoteEntityStore> {
      return loadingEntityStore(module, QStringLiteral("GrpcNoteStore"), [auth, cachedIds](CloudModule& m) {
        // The module's own copy of the local identity is never set.
        return m.noteStore(auth, cachedIds, &currentUpdatedBy);
      });
    };
  }
  // The one factory that does without the module: it works through the reader it is handed. The
  // call inside names the free function, not this member, so it does not call itself.
  if (!s.eraseRemoteDoc) {
    s.eraseRemoteDoc = [](ServerDocReader& reader, QString bandId, QString docId,
                          std::function<QCoro::Task<>()> cleanup, QString updatedBy) {
      return eraseRemoteDoc(reader, std::move(bandId), std::move(docId), std::move(cleanup), std::move(updatedBy),
                            systemTimers());
    };
  }
  return s;
}

}  // namespace qv
