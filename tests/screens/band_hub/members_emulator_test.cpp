// The invite section's Members card over the band's member documents in the
// Firestore emulator, read and written through the gRPC member store: the
// roster the card lists, a role change from the member sheet and a removal
// with Delete.

#include "fakes/fake_auth_service.h"
#include "screens/band_hub/invite_section.h"
#include "screens/band_hub/member_sheet.h"
#include "screens/band_hub/members_fixture.h"
#include "support/firestore_emulator.h"
#include "support/run_task.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/firestore_messages.h"
#include "sync/firestore_v1/grpc_member_store.h"
#include "ui/lists/focus_node.h"
#include "ui/member_role_option.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

const QString kBand = kSyncedBand;

class MembersOnEmulator : public MembersTest {
 protected:
  // Each client gets its own sign-in with one token, so a test can hold clients for different
  // users of the same emulator project side by side.
  std::shared_ptr<FirestoreGrpcClient> clientAs(const QString& token) {
    auto signIn = std::make_shared<FakeAuthService>(QList<FakeAuthService::Answer>{FakeAuthService::token(token)});
    return std::make_shared<FirestoreGrpcClient>(signIn, u"127.0.0.1"_s, emulator.port(), project, false,
                                                 FirestoreChannelOptions{100ms});
  }
  // A member document written past the rules, joined at the server's time.
  void writeMember(const QString& uid, const QString& name, const QString& role) {
    // The join time is not among the fields; it is named separately in the commit so that the
    // server fills it in.
    const ValueMap fields{{u"displayName"_s, Value(name)}, {u"role"_s, Value(role)}};
    runTask(owner->commit(encodeMergeCommit(owner->database(),
                                            owner->documentName(u"bands/%1/members/%2"_s.arg(kBand, uid)),
                                            remoteFieldsOf(fields), std::nullopt, {u"joinedAt"_s})),
            30s);
  }
  // Reads the roster the section holds, not the store, so waiting on it waits until a change has
  // come back to the screen. A roster that hasn't loaded also gives "<gone>", so a test must wait
  // for the roster before it takes that answer as a removal.
  QString roleOf(const QString& uid) const {
    for (const BandMemberInfo& member : sectionState->roster().value_or(QList<BandMemberInfo>{}))
      if (member.key == uid) return member.role;
    return u"<gone>"_s;
  }

  FirestoreEmulator& emulator = FirestoreEmulator::shared();
  QString project = FirestoreEmulator::projectIdForCurrentTest();
  // Must stay below `emulator` and `project`: members are initialised in the order they are
  // declared, and clientAs() reads both.
  std::shared_ptr<FirestoreGrpcClient> owner = clientAs(u"owner"_s);
};

TEST_F(MembersOnEmulator, TheManagerChangesARoleAndRemovesAMember) {
  writeMember(u"lead"_s, u"Lena"_s, u"leader"_s);
  writeMember(u"sam"_s, u"Sam"_s, u"member"_s);
  writeMember(u"kim"_s, u"Kim"_s, u"member"_s);
  // The store signs in as Lena, so the changes under test are made as the manager and not through
  // `owner`, which only prepares the documents.
  auto store = std::make_shared<GrpcMemberStore>(clientAs(FirestoreEmulator::unsignedToken(u"lead"_s)));
  MemberCallbacks callbacks;
  // The coroutine reads `store` through its closure, so the callback must outlive the call. The
  // member is taken by value, which keeps its key alive across the co_await.
  callbacks.toggleContributor = [store](BandMemberInfo member, bool make) -> QCoro::Task<bool> {
    co_await store->updateRole(kBand, make ? u"contributor"_s : u"member"_s, member.key);
    co_return true;
  };
  callbacks.remove = [store](BandMemberInfo member) -> QCoro::Task<> {
    co_await store->removeMember(kBand, member.key);
  };
  InviteSectionInputs inputs = sectionInputs(u"lead"_s);
  // sectionInputs() fills in the fixture's own store and recording callbacks; both are replaced so
  // that reads and writes go to the emulator.
  inputs.memberStore = store;
  inputs.memberCallbacks = callbacks;
  InviteSection* section = showSection(std::move(inputs));
  // The roster arrives from the server in its own time, so the test waits for all three members
  // before it looks at the rows.
  pumpUntil([this] { return sectionState->roster() && sectionState->roster()->size() == 3; }, 60s);
  drainEvents();
  MemberList* list = listOf(*section);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(rowNames(*list).first(), u"Lena"_s);
  EXPECT_NE(section->activityCard(), nullptr);
  snapshot(u"members_on_emulator"_s);

  // Sam's sheet: make a contributor.
  const QStringList shown = rowNames(*list);
  // The row's place on screen serves as the index that openSheet() takes.
  list->openSheet(static_cast<int>(shown.indexOf(u"Sam"_s)));
  drainEvents();
  MemberSheet* sheet = openSheet();
  ASSERT_NE(sheet, nullptr);
  sheet->option(u"contributor"_s)->click();
  // The click only starts the change; the wait ends once the new role has come back in the roster.
  pumpUntil([&] { return roleOf(u"sam"_s) == u"contributor"_s; }, 30s);
  // A role change leaves the sheet open, so it is closed here before the list gets the keyboard.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  drainEvents();
  ASSERT_EQ(openSheet(), nullptr);

  // Kim's row: Delete removes the document.
  // The member list was rebuilt with the roster.
  list = listOf(*section);
  // The list needs the focus for Delete to reach it, and its current row must be Kim's, because
  // the key acts on that row.
  list->list()->effectiveFocusNode()->requestFocus();
  list->list()->move(static_cast<int>(rowNames(*list).indexOf(u"Kim"_s)));
  drainEvents();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  pumpUntil([&] { return roleOf(u"kim"_s) == u"<gone>"_s; }, 30s);
  drainEvents();
  // The list is looked up afresh, as the removal changed the roster again.
  EXPECT_EQ(rowNames(*listOf(*section)).size(), 2);
  EXPECT_EQ(roleOf(u"sam"_s), u"contributor"_s);
}

}  // namespace
}  // namespace qv::test
