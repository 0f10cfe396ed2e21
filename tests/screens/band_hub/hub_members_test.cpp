// The hub's Members and Activity cards as BandScreen builds them from its
// state: the member store of the cloud band, the signed-in user and the
// user's membership.

#include "fakes/in_memory_remote_stores.h"
#include "screens/band_hub/band_hub_fixture.h"
#include "screens/band_hub/band_members_section.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

class HubMembersTest : public BandHubTest {
 protected:
  void SetUp() override {
    BandHubTest::SetUp();
    adjustInputs = [this](BandScreenInputs& inputs) {
      inputs.memberStoreFactory = [this]() -> std::shared_ptr<RemoteMemberStore> { return store; };
    };
    for (const auto& [uid, name, role] :
         {std::tuple{u"lead"_s, u"Lena"_s, u"leader"_s}, std::tuple{u"sam"_s, u"Sam"_s, u"member"_s}})
      store->addMember(u"band-a"_s, uid, ValueMap{{u"displayName"_s, Value(name)}, {u"role"_s, Value(role)}});
    givenBand(u"band-a"_s, u"Alpha"_s);
    givenActiveBand(u"band-a"_s);
  }
  BandMembersSection* built(const QString& uid, MembershipRole role) {
    givenMembership(u"band-a"_s, uid, uid, role);
    AuthUser user;
    user.uid = uid;
    givenUser(user);
    givenHub();
    pumpUntil([this] { return hub->state().selectedMemberships.size() == 1 && hub->state().memberStore; });
    auto* section = static_cast<BandMembersSection*>(hub->buildMembersSection(*hub->selectedBand(), {}, true));
    section->setParent(hub);
    pumpUntil([section] { return section->members()->roster().has_value(); });
    return section;
  }

  std::shared_ptr<InMemoryMemberStore> store = std::make_shared<InMemoryMemberStore>();
};

TEST_F(HubMembersTest, TheManagerGetsTheRosterWithManagementAndTheActiveBandsStatus) {
  BandMembersSection* section = built(u"lead"_s, MembershipRole::Leader);
  EXPECT_EQ(section->members()->roster()->size(), 2);
  EXPECT_TRUE(section->members()->list()->inputs().canManage);
  EXPECT_EQ(section->members()->list()->inputs().ownUid, u"lead"_s);
  EXPECT_NE(section->activity(), nullptr) << "two members";
}

TEST_F(HubMembersTest, AMemberGetsNoManagement) {
  BandMembersSection* section = built(u"sam"_s, MembershipRole::Member);
  EXPECT_FALSE(section->members()->list()->inputs().canManage);
}

}  // namespace
}  // namespace qv::test
