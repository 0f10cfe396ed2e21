// Leaving a band from the hub against the Firestore emulator's member
// documents, through the gRPC member store: the own member document goes,
// the band leaves this device with its songs kept aside, and rejoining
// with the band code brings them back.

#include "band_removal_fixture.h"

#include "fakes/fake_auth_service.h"
#include "support/firestore_emulator.h"
#include "support/run_task.h"
#include "sync/firestore_v1/firestore_messages.h"
#include "sync/firestore_v1/grpc_member_store.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Takes one member through leaving and rejoining under two identities: an owner client writes and
// inspects the member documents, while the hub's member store acts with u1's own token. The
// documents, the store factory and the sign-in have to be in place before the hub opens. After
// each step the test compares the emulator's documents with the device's band row, song count and
// visible list. The emulator is shared, so the project id made for the current test keeps its data
// apart.
class HubLeaveOnEmulator : public BandRemovalTest {
 protected:
  // The token decides whom the emulator sees. "owner" is its administrator token, which passes the
  // security rules; an unsigned user token acts as that user.
  std::shared_ptr<FirestoreGrpcClient> clientAs(const QString& token) {
    auto signIn = std::make_shared<FakeAuthService>(QList<FakeAuthService::Answer>{FakeAuthService::token(token)});
    return std::make_shared<FirestoreGrpcClient>(signIn, u"127.0.0.1"_s, emulator.port(), project, false,
                                                 FirestoreChannelOptions{100ms});
  }
  QString memberPath(const QString& uid) const { return u"bands/"_s + kRemovalBand + u"/members/"_s + uid; }
  void writeMember(const QString& uid, const QString& role) {
    const ValueMap fields{{u"role"_s, Value(role)}, {u"displayName"_s, Value(uid)}};
    runTask(owner->commit(
                encodeMergeCommit(owner->database(), owner->documentName(memberPath(uid)), remoteFieldsOf(fields))),
            30s);
  }
  // Asks as the owner, so an empty answer means that the document is gone and not that u1 may no
  // longer read it.
  bool memberStored(const QString& uid) {
    return runTask(owner->getDocument(owner->documentName(memberPath(uid))), 30s).has_value();
  }

  FirestoreEmulator& emulator = FirestoreEmulator::shared();
  QString project = FirestoreEmulator::projectIdForCurrentTest();
  // Must stay below emulator and project: members are initialized in the order of declaration, and
  // clientAs reads both.
  std::shared_ptr<FirestoreGrpcClient> owner = clientAs(u"owner"_s);
};

TEST_F(HubLeaveOnEmulator, LeavingRemovesTheOwnMemberDocument_AndRejoiningBringsTheSongsBack) {
  givenCloudBand(u"u1"_s, MembershipRole::Member);
  writeMember(u"lead"_s, u"leader"_s);
  writeMember(u"u1"_s, u"member"_s);
  // The store signs in as u1, so the removal is made with the member's own rights and not the
  // owner's.
  memberStores = [this] {
    return std::make_shared<GrpcMemberStore>(clientAs(FirestoreEmulator::unsignedToken(u"u1"_s)));
  };
  signIn(u"u1"_s);
  openHub();
  ASSERT_EQ(activeSongs(kRemovalBand), 2);

  key(Qt::Key_Delete);
  waitForDialog(u"Leave The Band?"_s);
  confirmBothSteps();
  // The removal runs over a real connection after the dialogs close, and each look is a request of
  // its own, hence the long limit.
  pumpUntil([&] { return !memberStored(u"u1"_s); }, 30s);
  EXPECT_FALSE(memberStored(u"u1"_s));
  EXPECT_TRUE(memberStored(u"lead"_s)) << "only the own document goes";
  EXPECT_TRUE(bandRow(kRemovalBand)->deleted);
  EXPECT_FALSE(shownBandIds().contains(kRemovalBand));
  EXPECT_EQ(activeSongs(kRemovalBand), 0);
  EXPECT_EQ(shownMessage(), QString()) << "no failure was shown";

  const Band joined = runTask(manager->joinBand(kRemovalCode, u"Ann"_s), 30s);
  EXPECT_EQ(joined.id, kRemovalBand);
  pumpUntil([&] { return shownBandIds().contains(kRemovalBand); });
  EXPECT_EQ(activeSongs(kRemovalBand), 2) << "the songs were kept aside, not deleted";
  // The setlist has to return too, so the active ones are counted straight from the database.
  EXPECT_EQ(
      runTask(database().select(u"SELECT COUNT(*) FROM setlists WHERE band_id = ? AND deleted = 0"_s, {kRemovalBand}))
          .front()
          .values()
          .front()
          .toInt(),
      1);
}

}  // namespace
