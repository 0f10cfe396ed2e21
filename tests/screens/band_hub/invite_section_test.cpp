// The invite section as a view: the invite card's two layouts, the members
// shown and their collapsing, the roster's life across rebuilds and
// sign-out, and the newest content change.

#include "band_hub_fixture.h"

#include "core/stream.h"
#include "fakes/in_memory_remote_stores.h"
#include "screens/band_hub/invite_section.h"
#include "screens/band_hub/latest_content_change.h"
#include "support/collected.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/widgets/section_card.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::test {
namespace {

using Members = QList<BandMemberInfo>;

// Without a name the key serves as one, so sorting such members by name sorts them by key.
BandMemberInfo member(const QString& key, const QString& role = QStringLiteral("member"),
                      const QString& name = QString()) {
  return BandMemberInfo{.key = key, .displayName = name.isEmpty() ? key : name, .role = role};
}

QStringList keysOf(const Members& members) {
  QStringList keys;
  for (const BandMemberInfo& m : members) keys << m.key;
  return keys;
}

// `count` members m1…, m3 the leader.
Members roster(int count) {
  // The names run against the store order: of 11 members m11 is "Name A" and m1 "Name K". A list
  // sorted by name can thus be told from one left as stored. The letters repeat after 26 members,
  // so a larger roster would have equal names.
  Members members;
  for (int i = 1; i <= count; ++i)
    members << member(QStringLiteral("m%1").arg(i), i == 3 ? QStringLiteral("leader") : QStringLiteral("member"),
                      QStringLiteral("Name %1").arg(QChar(u'A' + (count - i) % 26)));
  return members;
}

// Sorts by a key taken from the member; the Role sort in inputs() compares two members directly
// instead.
LibrarySort<BandMemberInfo> byName() {
  return {.label = QStringLiteral("Name"), .key = [](const BandMemberInfo& m) { return m.displayName; }};
}

// Checks the order and the choice of rows without any widget.
TEST(InviteDisplayMembers, PinsTheLeaderThenTheUserAndCollapsesOnlyLongRosters) {
  const LibrarySort<BandMemberInfo> name = byName();
  struct Case {
    const char* what;
    Members members;
    std::optional<QString> own;
    bool collapsed;
    QStringList shown;
  };
  // The two sizes on either side of the limit: 11 is still short, 12 is long enough to sort and
  // collapse.
  const Members eleven = roster(11);
  const Members twelve = roster(12);
  // The leader m3 and the user m5 come first, in that order, whatever the sort says.
  QStringList twelveSorted{QStringLiteral("m3"), QStringLiteral("m5")};
  // The rest by display name: m12 is "Name A" … m1 "Name L".
  for (int i = 12; i >= 1; --i)
    if (i != 3 && i != 5) twelveSorted << QStringLiteral("m%1").arg(i);
  // Each case gets the name sort, yet the short rosters keep the store order after the pinned
  // rows. With 11 members the request to collapse is ignored too. When the user is the leader the
  // two pins are one row, not the same row twice.
  const std::vector<Case> cases{
      {"11: all in store order, never collapsed",
       eleven,
       QStringLiteral("m5"),
       true,
       {"m3", "m5", "m1", "m2", "m4", "m6", "m7", "m8", "m9", "m10", "m11"}},
      {"12 collapsed: leader and user", twelve, QStringLiteral("m5"), true, {"m3", "m5"}},
      {"12 collapsed, the user leads: one row", twelve, QStringLiteral("m3"), true, {"m3"}},
      {"12 expanded: the rest sorted", twelve, QStringLiteral("m5"), false, twelveSorted},
      {"no leader: the own row first",
       {member("a"), member("b"), member("c")},
       QStringLiteral("c"),
       false,
       {"c", "a", "b"}},
      {"signed out: the leader only pinned", {member("a"), member("b", "leader")}, std::nullopt, false, {"b", "a"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keysOf(inviteDisplayMembers(c.members, c.own, c.collapsed, &name)), c.shown) << c.what;
}

TEST(NewestOfThree, EmitsOnlyOnceEachInputAnsweredAndStopsAfterAnErrorUntilThatOneAnswers) {
  // One controller for each input, so the test decides which of them answers and when.
  StreamController<std::optional<QDateTime>> songs, setlists, notes;
  const QDateTime early(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
  const QDateTime late = early.addSecs(60);
  Collected<std::optional<QDateTime>> seen(newestOfThree(songs.stream(), setlists.stream(), notes.stream()));
  songs.add(early);
  // An empty answer counts as an answer; it says that there is no date, not that none is known
  // yet.
  setlists.add(std::nullopt);
  EXPECT_TRUE(seen.values.isEmpty()) << "the notes have not answered";
  notes.add(std::nullopt);
  ASSERT_EQ(seen.values.size(), 1);
  // The two empty inputs are left out of the comparison, so the only date wins.
  EXPECT_EQ(seen.values.back(), early);
  notes.add(late);
  EXPECT_EQ(seen.values.back(), late);
  // The error is passed on to the listener and does not end the stream.
  setlists.addError(std::make_exception_ptr(StateError(QStringLiteral("watch failed"))));
  EXPECT_EQ(seen.errors.size(), 1);
  // This is newer than anything so far, but the setlists' last word was an error, so nothing is
  // emitted and the count stays at 2.
  songs.add(late.addSecs(60));
  EXPECT_EQ(seen.values.size(), 2) << "the failed input must answer again first";
  // The setlists answer again, with nothing. The song date that came in meanwhile was kept and is
  // emitted now, without the songs having to repeat it.
  setlists.add(std::nullopt);
  EXPECT_EQ(seen.values.back(), late.addSecs(60));
  // All three empty: none.
  StreamController<std::optional<QDateTime>> a, b, c;
  Collected<std::optional<QDateTime>> empty(newestOfThree(a.stream(), b.stream(), c.stream()));
  a.add(std::nullopt);
  b.add(std::nullopt);
  c.add(std::nullopt);
  // One value without a date, and not silence: a listener can tell "nothing there" from "still
  // waiting".
  ASSERT_EQ(empty.values.size(), 1);
  EXPECT_EQ(empty.values.front(), std::nullopt);
}

// Puts the section on a page of its own in place of the whole hub. Tests change the members below,
// then call show(inputs()) to see what a rebuild with those values does.
class InviteSectionTest : public BandHubTest {
 public:
  void SetUp() override {
    BandHubTest::SetUp();
    page = new QWidget;
    page->setObjectName(QStringLiteral("invite-section-page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 20);
    // The stretch stays last and takes the spare height, so the section inserted above it keeps to
    // the top.
    column->addStretch(1);
    navigator->push(page);
    givenBand(QStringLiteral("b1"), QStringLiteral("The Band"), QStringLiteral("K7MPQ4"));
    // The stored band and this struct are two copies of the same data and have to agree: the
    // section is given the struct, while the repositories read the row.
    band = Band{.id = QStringLiteral("b1"), .name = QStringLiteral("The Band"), .bandCode = QStringLiteral("K7MPQ4")};
    state = std::make_shared<qv::detail::InviteSectionState>();
  }

  // Reads the fixture's members at each call, so a changed uid, store or band counts from the next
  // call on. Inputs made earlier keep the old values.
  InviteSectionInputs inputs() {
    InviteSectionInputs in;
    in.band = band;
    in.repositories = repositories;
    in.memberStore = store;
    in.ownUid = ownUid;
    // The comparison gives 0 for a leader and 1 for anyone else, so a leader against a member is 0
    // - 1 = -1 and comes first.
    in.memberSorts = {
        {.label = QStringLiteral("Role"),
         .compare = [](const BandMemberInfo& a,
                       const BandMemberInfo& b) { return int(a.role != u"leader") - int(b.role != u"leader"); }},
        byName()};
    // Stands in for the real member list and keeps the content it was given, so tests can check
    // the section's decisions without reading widgets.
    in.memberList = [this](const MemberListInputs& content, QWidget*) {
      lastContent = content;
      QStringList names;
      for (const BandMemberInfo& m : content.members.value_or(Members())) names << m.displayName;
      // A roster that is not loaded is a different thing from an empty one, and only the first
      // gets this text.
      auto* list = new QLabel(content.members ? names.join(QStringLiteral("\n")) : QStringLiteral("(not loaded)"));
      list->setObjectName(QStringLiteral("member-list"));
      return list;
    };
    in.activity = [this](const Band& shown, const Members& members, QWidget*) {
      // Counts the builds, so that a test can tell a card that was kept from one that was made
      // again.
      ++activityBuilt;
      return new QLabel(QStringLiteral("Activity of %1 for %2 members").arg(shown.name).arg(members.size()));
    };
    return in;
  }

  // A new section in place of the last, as a rebuild of the hub makes one.
  InviteSection* show(InviteSectionInputs in, int width = 480) {
    if (section) {
      // Hidden first, because deleteLater() removes the old section only later and both would show
      // until then.
      section->hide();
      section->deleteLater();
    }
    // The new section gets the same state object as the last. Whatever is to outlive a rebuild,
    // such as the collapse and the roster watch, has to live there and not in the widget.
    section = new InviteSection(std::move(in), state, page);
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, section);
    resizeTo(width, 900);
    drainEvents();
    return section;
  }

  // m1 is the leader here, unlike in roster(), where it is m3. The number also serves as the day
  // in January, so `count` must not go over 31.
  void givenRoster(int count) {
    for (int i = 1; i <= count; ++i)
      store->addMember(QStringLiteral("b1"), QStringLiteral("m%1").arg(i),
                       {{QStringLiteral("displayName"), Value(QStringLiteral("Member %1").arg(i))},
                        {QStringLiteral("role"), Value(i == 1 ? QStringLiteral("leader") : QStringLiteral("member"))}},
                       QDateTime(QDate(2024, 1, i), QTime(12, 0), Qt::UTC));
  }

  // The code row's geometry is relative to this widget, so other rectangles are mapped to it
  // before they are compared.
  QWidget* cardBody() const { return section->codeRow()->parentWidget(); }

  QWidget* page = nullptr;
  // Becomes null by itself when the section is deleted, so show() cannot touch one that is gone.
  QPointer<InviteSection> section;
  Band band;
  std::shared_ptr<qv::detail::InviteSectionState> state;
  std::shared_ptr<InMemoryMemberStore> store = std::make_shared<InMemoryMemberStore>();
  // The second member and not the leader, so a collapsed list has two pinned rows. Without a value
  // nobody is signed in.
  std::optional<QString> ownUid = QStringLiteral("m2");
  std::optional<MemberListInputs> lastContent;
  int activityBuilt = 0;
};

TEST_F(InviteSectionTest, CodeControlsStandUnderTheCodeBelow360AndBesideItFrom360) {
  givenRoster(3);
  show(inputs());
  // The window width at which the card's body is exactly 360 wide.
  const int chrome = window->width() - cardBody()->width();
  for (int bodyWidth : {359, 360}) {
    // The window is made wider than the wanted body by what surrounds it. The assertion after this
    // makes sure that this surplus is the same at both widths.
    resizeTo(bodyWidth + chrome, 900);
    ASSERT_EQ(cardBody()->width(), bodyWidth);
    QWidget* controls = section->controls();
    // The controls may sit deeper in the card than the code row, so their place is mapped to the
    // card's body first.
    const QRect inCard(controls->mapTo(cardBody(), QPoint(0, 0)), controls->size());
    const QRect codeRow = section->codeRow()->geometry();
    if (bodyWidth < kInviteCardControlsBesideWidth) {
      EXPECT_GE(inCard.top(), codeRow.bottom() + 4) << "a row of its own under code and QR";
    } else {
      EXPECT_TRUE(codeRow.contains(inCard)) << "on the code's line";
      auto* code = section->findChild<QWidget*>(QStringLiteral("band-invite-code"));
      EXPECT_EQ(inCard.left(), code->mapTo(cardBody(), QPoint(0, 0)).x() + code->width() + 4) << "4 after the code";
    }
    // Rotate must work in both layouts, not just be shown.
    EXPECT_TRUE(section->findChild<QWidget*>(QStringLiteral("band-invite-rotate"))->isEnabled());
    snapshot(QStringLiteral("invite_card_%1").arg(bodyWidth));
  }
}

TEST_F(InviteSectionTest, AMemberDeviceHasNoRotateAndBusyDisablesIt) {
  InviteSectionInputs member = inputs();
  member.isMemberDevice = true;
  show(member);
  // On a member's device the button is missing altogether, while copying the code stays possible.
  EXPECT_EQ(section->findChild<QWidget*>(QStringLiteral("band-invite-rotate")), nullptr);
  EXPECT_TRUE(section->findChild<QWidget*>(QStringLiteral("band-invite-copy"))->isEnabled());
  ASSERT_TRUE(lastContent);
  EXPECT_FALSE(lastContent->canManage);
  // Starts from fresh inputs, as the ones above are marked as a member's device and would have no
  // rotate button to look at.
  InviteSectionInputs busy = inputs();
  busy.busy = true;
  show(busy);
  EXPECT_FALSE(section->findChild<QWidget*>(QStringLiteral("band-invite-rotate"))->isEnabled());
  // Busy blocks only the change of the code; passing on the present one is still allowed.
  EXPECT_TRUE(section->findChild<QWidget*>(QStringLiteral("band-invite-share"))->isEnabled());
}

TEST_F(InviteSectionTest, ElevenMembersShowAllWithoutSortTwelveStartCollapsedWithShowAll) {
  givenRoster(11);
  show(inputs());
  ASSERT_TRUE(lastContent && lastContent->members);
  EXPECT_EQ(lastContent->members->size(), 11);
  EXPECT_EQ(section->findChild<QWidget*>(QStringLiteral("band-members-sort")), nullptr);
  // A roster of 11 has nothing to fold away, so the card offers no collapse at all.
  EXPECT_FALSE(section->membersCard()->isCollapsible());
  EXPECT_NE(section->activityCard(), nullptr);
  state.reset();

  // The second half needs a new store and a new state, so that nothing kept from the roster of 11
  // reaches the one of 12.
  store = std::make_shared<InMemoryMemberStore>();
  givenRoster(12);
  state = std::make_shared<qv::detail::InviteSectionState>();
  show(inputs());
  ASSERT_TRUE(lastContent && lastContent->members);
  // The leader m1 and the user m2 are the two rows left when collapsed.
  EXPECT_EQ(keysOf(*lastContent->members), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
  EXPECT_TRUE(section->membersCard()->isCollapsed());
  auto* sort = section->findChild<QWidget*>(QStringLiteral("band-members-sort"));
  ASSERT_NE(sort, nullptr);
  EXPECT_EQ(sort->accessibleName(), QStringLiteral("Sort by Name"));
  auto* showAll = section->findChild<QAbstractButton*>(QStringLiteral("band-members-show-all"));
  ASSERT_NE(showAll, nullptr);
  EXPECT_EQ(showAll->text(), QStringLiteral("Show all 12"));
  snapshot(QStringLiteral("invite_members_collapsed"));
  showAll->click();
  drainEvents();
  // The click changes the content handed to the list as well as the card's own look, so both are
  // checked.
  EXPECT_EQ(lastContent->members->size(), 12);
  EXPECT_FALSE(section->membersCard()->isCollapsed());
  // The collapse survives the hub's rebuild.
  show(inputs());
  EXPECT_FALSE(section->membersCard()->isCollapsed());
  EXPECT_EQ(lastContent->members->size(), 12);
}

TEST_F(InviteSectionTest, RebuildsKeepOneRosterWatchAnotherBandStartsAnewAndSigningOutDropsIt) {
  givenRoster(3);
  show(inputs());
  show(inputs());
  show(inputs());
  // Counts every watch ever opened, so closing and opening again on each rebuild would show here
  // too.
  EXPECT_EQ(store->watchesOpened(QStringLiteral("b1")), 1) << "rebuilds share the watch";
  ASSERT_TRUE(lastContent && lastContent->members);
  EXPECT_EQ(lastContent->members->size(), 3);
  EXPECT_NE(section->activityCard(), nullptr);
  const int activities = activityBuilt;
  // Changing the sort redraws only the Members card; the count taken before shows whether the
  // Activity card was built again with it.
  state->cycleSort();
  drainEvents();
  EXPECT_EQ(activityBuilt, activities) << "a redraw of the Members card keeps the Activity card";

  // The state has seen a user by now, so a missing uid means signing out. The next test has no uid
  // from the start and gets the roster.
  ownUid.reset();
  show(inputs());
  // The roster is gone, not merely empty, so no names of the former user's band stay behind.
  EXPECT_EQ(lastContent->members, std::nullopt);
  EXPECT_EQ(section->activityCard(), nullptr);
  // The watch is closed, not just left unshown.
  EXPECT_EQ(store->openWatches(QStringLiteral("b1")), 0);
  EXPECT_EQ(section->membersCard()->findChild<QLabel*>(QStringLiteral("member-list"))->text(),
            QStringLiteral("(not loaded)"));
  snapshot(QStringLiteral("invite_signed_out"));
}

TEST_F(InviteSectionTest, BeforeAnySignInTheRosterIsWatchedAndWithoutAStoreNothingIs) {
  givenRoster(2);
  // Taken away before the first show(), so this state never learns of a user and does not treat
  // the missing uid as a sign-out.
  ownUid.reset();
  show(inputs());
  EXPECT_EQ(lastContent->members->size(), 2) << "the latch is not set yet";
  // Without a store there is nothing to watch, and the members count as not loaded. The new state
  // keeps the roster of the first half out of it.
  store.reset();
  state = std::make_shared<qv::detail::InviteSectionState>();
  show(inputs());
  EXPECT_EQ(lastContent->members, std::nullopt);
  EXPECT_EQ(section->membersCard()->findChild<QWidget*>(QStringLiteral("band-members-sort")), nullptr);
}

TEST_F(InviteSectionTest, ARosterInvalidationOfThisBandWatchesAgain) {
  givenRoster(2);
  auto activeSync = std::make_shared<ActiveSyncController>();
  InviteSectionInputs in = inputs();
  in.activeSync = activeSync;
  show(in);
  // The call names another band, so the watch of b1 is left alone.
  activeSync->invalidateRosterCache(QStringLiteral("other"));
  EXPECT_EQ(store->watchesOpened(QStringLiteral("b1")), 1);
  activeSync->invalidateRosterCache(QStringLiteral("b1"));
  drainEvents();
  // Two opened in all but only one still open: the old watch is closed when the new one takes its
  // place.
  EXPECT_EQ(store->watchesOpened(QStringLiteral("b1")), 2);
  EXPECT_EQ(store->openWatches(QStringLiteral("b1")), 1);
  EXPECT_EQ(lastContent->members->size(), 2);
}

TEST_F(InviteSectionTest, AnotherBandResetsTheCollapseAndTheNewestChangeFollowsTheStore) {
  givenRoster(12);
  show(inputs());
  // Expands the list by the user's choice, which the change of band further down has to forget.
  state->setCollapsed(false);
  EXPECT_FALSE(lastContent->latestChangeLive && lastContent->latestChange) << "a band without rows has none";
  // Waits for the first answer, so that the missing date after it means "no content" and not "not
  // known yet".
  pumpUntil([&] { return lastContent->latestChangeLive; });
  EXPECT_EQ(lastContent->latestChange, std::nullopt);
  // Written past the repositories, so the date can only come from watching the store. The column
  // holds seconds, and the value is 09:30 UTC on 1 March 2024.
  runTask(database().customStatement(
      QStringLiteral("INSERT INTO songs (id, band_id, title, artist, tags_json, updated_at, updated_by, deleted) "
                     "VALUES ('s1', 'b1', 'Song', '', '[]', 1709285400, 'u', 0)"),
      {}, {QStringLiteral("songs")}));
  pumpUntil([&] { return lastContent->latestChange.has_value(); });
  EXPECT_EQ(lastContent->latestChange, QDateTime::fromSecsSinceEpoch(1709285400, Qt::UTC));

  givenBand(QStringLiteral("b2"), QStringLiteral("Second"), QStringLiteral("ZZ9X2A"));
  // The state object stays the same while the band changes, so the section has to notice the new
  // id itself.
  band = Band{.id = QStringLiteral("b2"), .name = QStringLiteral("Second"), .bandCode = QStringLiteral("ZZ9X2A")};
  show(inputs());
  // Back to no choice at all, not to collapsed: the default for the new band's size applies again.
  EXPECT_EQ(state->collapsed(), std::nullopt);
  ASSERT_TRUE(lastContent->members);
  // No members were added for b2, so the list is loaded and empty; the twelve of b1 must not show
  // even for a moment.
  EXPECT_TRUE(lastContent->members->isEmpty()) << "another band's roster is not shown";
  // With no members to speak of the Activity card is left out.
  EXPECT_EQ(section->activityCard(), nullptr);
}

}  // namespace
}  // namespace qv::test
