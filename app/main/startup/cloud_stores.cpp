#include "main/startup/cloud_stores.h"

#include "keyboard/one_shot_timers.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/grpc_entity_store.h"
#include "sync/grpc_erasure_store.h"
#include "sync/grpc_member_store.h"
#include "sync/grpc_note_store.h"
#include "sync/grpc_setlist_store.h"
#include "sync/grpc_song_store.h"
#include "sync/remote/band_erasure.h"

namespace qv {

CloudStoreFactories withOwnFirestoreStores(CloudStoreFactories given) {
  CloudStoreFactories s = std::move(given);
  if (!s.erasureStore) {
    s.erasureStore = [](std::shared_ptr<AuthService> auth) { return std::make_shared<GrpcErasureStore>(auth); };
  }
  if (!s.memberStore) {
    s.memberStore = [](std::shared_ptr<AuthService> auth) {
      return std::make_shared<GrpcMemberStore>(sharedFirestoreGrpcClient(auth));
    };
  }
  if (!s.documentReader) {
    s.documentReader = [](std::shared_ptr<AuthService> auth, QString collection) -> std::shared_ptr<ServerDocReader> {
      return std::make_shared<GrpcEntityStore>(sharedFirestoreGrpcClient(auth), collection);
    };
  }
  if (!s.songStore) {
    s.songStore = [](std::shared_ptr<AuthService> auth) -> std::shared_ptr<RemoteEntityStore> {
      return std::make_shared<GrpcSongStore>(auth);
    };
  }
  if (!s.setlistStore) {
    s.setlistStore = [](std::shared_ptr<AuthService> auth) -> std::shared_ptr<RemoteEntityStore> {
      return std::make_shared<GrpcSetlistStore>(auth);
    };
  }
  if (!s.noteStore) {
    s.noteStore = [](std::shared_ptr<AuthService> auth,
                     std::function<QCoro::Task<QStringList>(QString)> cachedIds) -> std::shared_ptr<RemoteEntityStore> {
      return std::make_shared<GrpcNoteStore>(auth, std::move(cachedIds));
    };
  }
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
