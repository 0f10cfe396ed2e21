/*
 * Runs the shared remote store contract against the in-memory fakes, so that they are held to the
 * same behaviour as other implementations. The harness passes the contract's calls on to a song
 * store and a member store, and wraps synchronous calls in coroutines where the interface asks for
 * them.
 */
#include "fakes/in_memory_remote_stores.h"
#include "remote_entity_store_contract.h"

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

class InMemoryHarness final : public RemoteStoreHarness {
 public:
  ServerDocReader& store() override { return songs_; }
  RemoteMemberStore& members() override { return members_; }
  QCoro::Task<> writeAsAnotherDevice(QString bandId, QString docId, ValueMap fields) override {
    // The change is complete before the coroutine returns, so a test that awaits it finds it in
    // the store.
    songs_.writeAsAnotherDevice(bandId, docId, fields);
    co_return;
  }
  QCoro::Task<> deleteAsAnotherDevice(QString bandId, QString docId) override {
    songs_.deleteAsAnotherDevice(bandId, docId);
    co_return;
  }
  QCoro::Task<> addMember(QString bandId, QString uid, ValueMap fields, std::optional<QDateTime> joinedAt) override {
    members_.addMember(bandId, uid, fields, joinedAt);
    co_return;
  }
  void refuseWritesTo(QString bandId, QString docId) override { songs_.refuseWritesTo(bandId, docId); }
  // Switches the song store alone; the member store is not told.
  void setReachable(bool reachable) override { songs_.setReachable(reachable); }
  void beforeConditionalCommit(std::function<void()> hook) override { songs_.beforeConditionalCommit(std::move(hook)); }

 private:
  InMemoryRemoteStore songs_{u"songs"_s};
  InMemoryMemberStore members_;
};

// Passes a factory and not a finished harness, so each call starts with empty stores and no
// refusals or hooks left from an earlier test.
INSTANTIATE_TEST_SUITE_P(InMemory, RemoteEntityStoreContract,
                         ::testing::Values(RemoteStoreImplementation{
                             "InMemory", [] { return std::make_shared<InMemoryHarness>(); }}),
                         implementationName);

}  // namespace
}  // namespace qv::test
