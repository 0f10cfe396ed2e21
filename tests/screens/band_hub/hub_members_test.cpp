// The invite section's Members and Activity cards as the hub shows them for
// the active cloud band: what the member list is given from the hub's state
// and the user's membership, the feed kept across the hub's rebuilds, and
// the hub's removal behind its Delete key.

#include "band_hub_fixture.h"
#include "fakes/in_memory_remote_stores.h"
#include "screens/band_hub/band_activity.h"
#include "screens/band_hub/invite_section.h"
#include "support/run_task.h"
#include "ui/lists/focus_node.h"
#include "ui/widgets/section_card.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// Opens the hub on a band with two members and checks what its invite section hands to the Members
// and Activity cards. SetUp fills one in-memory member store and gives it to the hub, so test and
// hub work on the same roster. shownList then signs in a user with a role and waits until the
// roster is listed. The hub may replace its section after a change, so the helpers look up the
// visible one each time instead of keeping a pointer.
class HubMembersTest : public BandHubTest {
 protected:
  void SetUp() override {
    BandHubTest::SetUp();
    adjustInputs = [this](BandScreenInputs& inputs) {
      // Returns the same store at each call, so a removal made by the hub shows in the roster that
      // the list watches.
      inputs.memberStoreFactory = [this]() -> std::shared_ptr<RemoteMemberStore> { return store; };
    };
    for (const auto& [uid, name, role] :
         {std::tuple{u"lead"_s, u"Lena"_s, u"leader"_s}, std::tuple{u"sam"_s, u"Sam"_s, u"member"_s}})
      store->addMember(u"band-a"_s, uid, ValueMap{{u"displayName"_s, Value(name)}, {u"role"_s, Value(role)}});
    givenBand(u"band-a"_s, u"Alpha"_s);
    givenActiveBand(u"band-a"_s);
  }
  // The hub of `uid` in two panes, once its section lists the roster.
  MemberList* shownList(const QString& uid, MembershipRole role) {
    givenMembership(u"band-a"_s, uid, uid, role);
    AuthUser user;
    user.uid = uid;
    givenUser(user);
    givenHub();
    resizeTo(1100, 900);
    // The section, its activity card and the inner list do not have to appear together, so each is
    // checked before the next is used.
    pumpUntil([this] {
      InviteSection* section = shownSection();
      return section && section->activityCard() && list() && list()->list();
    });
    return list();
  }
  // The hub can hold more than one section. isVisibleTo(hub) picks the one not hidden inside the
  // hub, whether or not the window itself is on screen.
  InviteSection* shownSection() const {
    for (InviteSection* section : hub->findChildren<InviteSection*>())
      if (section->isVisibleTo(hub)) return section;
    return nullptr;
  }
  MemberList* list() const {
    InviteSection* section = shownSection();
    return section ? section->membersCard()->findChild<MemberList*>() : nullptr;
  }
  // The key goes to the widget that has the focus, so a test must place the focus first; without
  // one there is no target.
  static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

  std::shared_ptr<InMemoryMemberStore> store = std::make_shared<InMemoryMemberStore>();
};

TEST_F(HubMembersTest, TheManagerGetsTheRosterWithManagementAndTheActivityFeed) {
  MemberList* members = shownList(u"lead"_s, MembershipRole::Leader);
  ASSERT_TRUE(members->inputs().members);
  EXPECT_EQ(members->inputs().members->size(), 2);
  EXPECT_TRUE(members->inputs().canManage);
  EXPECT_EQ(members->inputs().ownUid, u"lead"_s);
  EXPECT_TRUE(members->inputs().callbacks.remove && members->inputs().callbacks.toggleContributor &&
              members->inputs().callbacks.renameOwnName);
  auto* activity = shownSection()->activityCard()->findChild<BandActivitySection*>();
  ASSERT_NE(activity, nullptr) << "two members";
  pumpUntil([activity] { return activity->feed().has_value(); });
  snapshot(u"hub_members_and_activity"_s);

  // The hub's rebuild for a changed band row keeps the feed's watch.
  InviteSection* before = shownSection();
  // Naming the bands table tells its watchers of the change, which makes the hub build a new
  // section.
  runTask(database().customStatement(u"UPDATE bands SET name = 'Alpha Two' WHERE id = 'band-a'"_s, {}, {u"bands"_s}));
  pumpUntil([&] { return shownSection() && shownSection() != before && shownSection()->activityCard(); });
  // The same pointer in a different section shows that the feed's widget was carried over, and the
  // one stream that it did not start its watch again.
  EXPECT_EQ(shownSection()->activityCard()->findChild<BandActivitySection*>(), activity);
  EXPECT_EQ(activity->streamsTaken(), 1);
}

TEST_F(HubMembersTest, AMemberGetsNoManagement) {
  EXPECT_FALSE(shownList(u"sam"_s, MembershipRole::Member)->inputs().canManage);
}

TEST_F(HubMembersTest, DeleteOnAMembersRowAsksThroughTheHubAndRemovesTheMember) {
  MemberList* members = shownList(u"lead"_s, MembershipRole::Leader);
  members->list()->effectiveFocusNode()->requestFocus();
  // Goes to Sam's row, below the leader's; the name in the question confirms it.
  members->list()->move(1);
  drainEvents();
  press(Qt::Key_Delete);
  pumpUntil([this] {
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == u"Remove Sam?"_s; });
  });
  press(Qt::Key_Return);
  // The list is looked up anew on each pass, as the `members` pointer from before the removal may
  // belong to a replaced section.
  pumpUntil([this] { return list() && list()->inputs().members && list()->inputs().members->size() == 1; });
  EXPECT_EQ(list()->inputs().members->front().key, u"lead"_s);
  EXPECT_EQ(shownSection()->activityCard(), nullptr) << "one member left";
}

}  // namespace
}  // namespace qv::test
