// The cloud module: the own Firestore client and its stores behind the one
// entry the application resolves when it first uses the cloud.

#include "sync/remote/cloud_module.h"
#include "sync/firestore_v1/firestore_cloud_documents.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/grpc_entity_store.h"
#include "sync/firestore_v1/grpc_erasure_store.h"
#include "sync/firestore_v1/grpc_marketing_consent_store.h"
#include "sync/firestore_v1/grpc_member_store.h"
#include "sync/firestore_v1/grpc_note_store.h"
#include "sync/firestore_v1/grpc_setlist_store.h"
#include "sync/firestore_v1/grpc_song_store.h"
#include "sync/firestore_v1/grpc_terms_acceptance.h"

namespace qv {
namespace {

using ClientMaker = std::function<std::shared_ptr<FirestoreGrpcClient>(std::shared_ptr<AuthService>)>;

// Hands out the cloud stores, each built over a client that client() obtains from the caller's
// auth service. The module itself keeps no store: its one piece of state is make_, the recipe for
// a client. A new store method should go through client() as well, or it would ignore an endpoint
// set by aimClientsAt.
class FirestoreCloudModule final : public CloudModule {
 public:
  std::shared_ptr<RemoteErasureStore> erasureStore(std::shared_ptr<AuthService> auth) override {
    return std::make_shared<GrpcErasureStore>(client(std::move(auth)));
  }
  std::shared_ptr<RemoteMemberStore> memberStore(std::shared_ptr<AuthService> auth) override {
    return std::make_shared<GrpcMemberStore>(client(std::move(auth)));
  }
  std::shared_ptr<ServerDocReader> documentReader(std::shared_ptr<AuthService> auth, QString collection) override {
    // The general entity store serves as the reader here, with the collection chosen by the
    // caller; songs, setlists and notes have store types of their own below.
    return std::make_shared<GrpcEntityStore>(client(std::move(auth)), std::move(collection));
  }
  std::shared_ptr<RemoteEntityStore> songStore(std::shared_ptr<AuthService> auth) override {
    return std::make_shared<GrpcSongStore>(client(std::move(auth)));
  }
  std::shared_ptr<RemoteEntityStore> setlistStore(std::shared_ptr<AuthService> auth) override {
    return std::make_shared<GrpcSetlistStore>(client(std::move(auth)));
  }
  std::shared_ptr<RemoteEntityStore> noteStore(std::shared_ptr<AuthService> auth, CachedIds cachedIds,
                                               std::function<QString()> ownerUid) override {
    // Both callbacks are handed on uncalled, so what they capture must live as long as the store
    // may use them.
    return std::make_shared<GrpcNoteStore>(client(std::move(auth)), std::move(cachedIds), std::move(ownerUid));
  }
  std::shared_ptr<TermsAcceptanceRemote> termsAcceptance(std::shared_ptr<AuthService> auth) override {
    return std::make_shared<GrpcTermsAcceptance>(client(std::move(auth)));
  }
  std::shared_ptr<MarketingConsentStore> marketingConsent(std::shared_ptr<AuthService> auth) override {
    return std::make_shared<GrpcMarketingConsentStore>(client(std::move(auth)));
  }
  std::shared_ptr<CloudDocuments> documents(std::shared_ptr<AuthService> auth) override {
    return std::make_shared<FirestoreCloudDocuments>(client(std::move(auth)));
  }
  void aimClientsAt(CloudClientEndpoint endpoint) override {
    // Replaces the recipe only: stores handed out earlier are not touched, so aim before asking
    // for the first store. The endpoint is captured by value because the lambda outlives this
    // call's parameter.
    make_ = [endpoint](std::shared_ptr<AuthService> auth) {
      return std::make_shared<FirestoreGrpcClient>(std::move(auth), endpoint.host, endpoint.port, endpoint.projectId,
                                                   endpoint.secure, FirestoreChannelOptions{endpoint.reconnectBackoff});
    };
  }

 private:
  std::shared_ptr<FirestoreGrpcClient> client(std::shared_ptr<AuthService> auth) {
    // make_ is passed along rather than called here; sharedFirestoreGrpcClient decides when a
    // client is made.
    return sharedFirestoreGrpcClient(std::move(auth), make_);
  }

  // Used until aimClientsAt replaces it.
  ClientMaker make_ = FirestoreGrpcClient::production;
};

}  // namespace
}  // namespace qv

extern "C" __attribute__((visibility("default"))) qv::CloudModule* quorvella_cloud_module() {
  // Built on the first call and the same object afterwards, so an endpoint set through one caller
  // holds for the others too. The module stays the owner: callers must not delete the pointer.
  static qv::FirestoreCloudModule module;
  return &module;
}
