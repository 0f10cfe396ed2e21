// The gRPC stores against the Firestore emulator hold the contract of the
// remote stores. The store's device signs in as "device" through a relay
// that can be cut; the other device writes as "owner", past the rules.

#include "fakes/fake_auth_service.h"
#include "fakes/tcp_relay.h"
#include "remote_entity_store_contract.h"
#include "support/firestore_emulator.h"
#include "support/run_task.h"
#include "sync/firestore_v1/grpc_member_store.h"
#include "sync/firestore_v1/grpc_song_store.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

// Puts the gRPC song and member stores behind the harness interface that the shared contract tests
// are written against. Two clients reach the same project: the stores use the one that goes
// through the relay, while changes by another device, new members and refusal lists go straight to
// the emulator through the other. So cutting the relay takes the stores offline and leaves the
// other device able to write. The emulator is shared, and the project id taken from the current
// test keeps its data apart.
class EmulatorHarness final : public RemoteStoreHarness {
 public:
  // Members are initialized in the order they are declared. clientOn() reads projectId_ and
  // device_ needs the relay's port, so both must be declared before the clients.
  EmulatorHarness()
      : emulator_(FirestoreEmulator::shared()),
        projectId_(FirestoreEmulator::projectIdForCurrentTest()),
        relay_(static_cast<quint16>(emulator_.port())),
        device_(clientOn(relay_.port(), FirestoreEmulator::unsignedToken(u"device"_s))),
        owner_(clientOn(emulator_.port(), u"owner"_s)),
        songs_(device_),
        members_(device_) {}

  ServerDocReader& store() override { return songs_; }
  RemoteMemberStore& members() override { return members_; }
  QCoro::Task<> writeAsAnotherDevice(QString bandId, QString docId, ValueMap fields) override {
    auto writing = owner_->commit(encodeReplaceCommit(owner_->database(), song(bandId, docId), remoteFieldsOf(fields)));
    co_await writing;
  }
  QCoro::Task<> deleteAsAnotherDevice(QString bandId, QString docId) override {
    auto deleting = owner_->commit(encodeDeleteCommit(owner_->database(), song(bandId, docId)));
    co_await deleting;
  }
  QCoro::Task<> addMember(QString bandId, QString uid, ValueMap fields, std::optional<QDateTime> joinedAt) override {
    if (joinedAt) fields.set(u"joinedAt"_s, Value(*joinedAt));
    const QString name = owner_->documentName(u"bands/"_s + bandId + u"/members/"_s + uid);
    auto writing = owner_->commit(encodeReplaceCommit(owner_->database(), name, remoteFieldsOf(fields)));
    co_await writing;
  }
  void refuseWritesTo(QString bandId, QString docId) override {
    // Each commit replaces the whole refusals document, so the list in refused_ has to carry the
    // earlier ids too. runTask() waits for the commit, so the refusal is in place when this
    // returns.
    ValueList& refused = refused_[bandId];
    refused.emplace_back(docId);
    const QString name = owner_->documentName(u"refusals/"_s + bandId);
    runTask(owner_->commit(encodeReplaceCommit(owner_->database(), name, {{u"songs"_s, Value(refused)}})));
  }
  void setReachable(bool reachable) override {
    // New connections are refused before the open ones are dropped; the other way round the client
    // could reconnect in between.
    relay_.refuse(!reachable);
    if (!reachable) relay_.dropConnections();
  }
  void beforeConditionalCommit(std::function<void()> hook) override {
    songs_.setBeforeConditionalCommit(std::move(hook));
  }

 private:
  std::shared_ptr<FirestoreGrpcClient> clientOn(int port, const QString& token) {
    auto auth = std::make_shared<FakeAuthService>(QList<FakeAuthService::Answer>{FakeAuthService::token(token)});
    return std::make_shared<FirestoreGrpcClient>(auth, u"127.0.0.1"_s, port, projectId_, false,
                                                 FirestoreChannelOptions{100ms});
  }
  QString song(const QString& bandId, const QString& docId) const {
    return owner_->documentName(u"bands/"_s + bandId + u"/songs/"_s + docId);
  }

  FirestoreEmulator& emulator_;
  QString projectId_;
  TcpRelay relay_;
  std::shared_ptr<FirestoreGrpcClient> device_;
  std::shared_ptr<FirestoreGrpcClient> owner_;
  GrpcSongStore songs_;
  GrpcMemberStore members_;
  // The refused song ids of each band, as refusals/<band> lists them.
  QHash<QString, ValueList> refused_;
};

// The factory builds a new harness on each call, with its own relay, clients and stores.
INSTANTIATE_TEST_SUITE_P(Emulator, RemoteEntityStoreContract,
                         ::testing::Values(RemoteStoreImplementation{
                             "Emulator", [] { return std::make_shared<EmulatorHarness>(); }}),
                         implementationName);

}  // namespace
}  // namespace qv::test
