// The member list, alone and in the invite section's Members card, over the
// in-memory member store and the real library database: how the card
// collapses and sorts the list, the keys of the list, its rows, and the
// newest-change stream the freshness labels wait for.

#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/band_hub/latest_content_change.h"
#include "screens/band_hub/member_sheet.h"
#include "screens/band_hub/members_fixture.h"
#include "support/run_task.h"
#include "sync/sync_status_controller.h"
#include "ui/lists/focus_node.h"
#include "ui/sort_mark.h"
#include "ui/widgets/section_card.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

const QString kBand = kSyncedBand;

// Tests that need the roster store, sorting or collapsing show the whole invite section. Those
// about a single row or key build a bare `MemberList` from inputs they fill in themselves, without
// a store behind it.
class MemberListTest : public MembersTest {
 protected:
  // `count` members: the leader "lead" and "u01".. in join order; the user
  // is "me", the last to join.
  void givenRoster(int count, bool withLeader = true) {
    // The loop stores `count - 1` members and the user makes up the rest: for 12 that is "lead",
    // "u01" to "u10" and "me". Letters run against the join order, from "Player L" for "u01" down
    // to "Player C" for "u10", so sorting by name and by joining cannot give the same list. From
    // 29 members on, names begin to repeat.
    for (int i = 0; i < count - 1; ++i) {
      const bool leader = withLeader && i == 0;
      givenStoredMember(kBand, leader ? u"lead"_s : u"u%1"_s.arg(i, 2, 10, QChar(u'0')),
                        leader ? u"Lena"_s : u"Player %1"_s.arg(QChar(u'A' + (count - i) % 26)),
                        leader ? u"leader"_s : u"member"_s, 100 - i);
    }
    givenStoredMember(kBand, u"me"_s, u"Me Myself"_s, u"contributor"_s, 1);
  }
  // The invite section of kBand once its roster and newest change arrived.
  InviteSection* givenSection(std::optional<QString> ownUid = u"me"_s, const QString& bandId = kBand) {
    InviteSection* section = showSection(std::move(ownUid), true, bandId);
    // The roster and the newest change arrive separately, and the rows need both. Without a
    // signed-in user there is no roster and this wait would not end, so such a test calls
    // `showSection` itself.
    pumpUntil([this] { return sectionState->roster().has_value() && sectionState->latestChangeLive(); });
    drainEvents();
    return section;
  }
  static QWidget* sortButton(const InviteSection& section) {
    return section.findChild<QWidget*>(u"band-members-sort"_s);
  }
  static QAbstractButton* showAllButton(const InviteSection& section) {
    return section.findChild<QAbstractButton*>(u"band-members-show-all"_s);
  }
  static void click(QWidget* button) {
    // The cast is not checked, so the widget must exist and really be a button. Tests look for
    // null before they click.
    static_cast<QAbstractButton*>(button)->click();
    drainEvents();
  }
  // The key goes to whatever has the focus at that moment, as it would for a user, so a test must
  // place the focus first.
  static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
};

TEST_F(MemberListTest, TwelveMembersStartCollapsedToTheManagerAndTheUser) {
  givenRoster(12);
  InviteSection* section = givenSection();
  // No test code collapsed the card: a roster of 12 starts that way. A small one, such as the
  // three members used further down, shows its rows at once.
  EXPECT_EQ(rowNames(*listOf(*section)), (QStringList{u"Lena"_s, u"Me Myself"_s}));
  ASSERT_NE(showAllButton(*section), nullptr);
  EXPECT_EQ(showAllButton(*section)->text(), u"Show all 12"_s);
  EXPECT_TRUE(section->membersCard()->isCollapsed());
  EXPECT_EQ(section->membersCard()->headerTooltip(), u"Expand Members"_s);
  ASSERT_NE(sortButton(*section), nullptr);
  // The tooltip names the order the next click will bring, not the current one. The list is sorted
  // by role at this point.
  EXPECT_EQ(shortcutTooltipOf(sortButton(*section))->message, u"Sort by Name"_s);
  EXPECT_NE(sortButton(*section)->findChild<SortMark*>(), nullptr);
  snapshot(u"members_12_collapsed"_s);

  click(showAllButton(*section));
  EXPECT_EQ(rowNames(*listOf(*section)).size(), 12);
  // The button is removed once it has done its work, which is why the helper looks it up anew each
  // time.
  EXPECT_EQ(showAllButton(*section), nullptr);
  // The window is made tall enough for the picture to take in the long list.
  window->resize(480, 1500);
  snapshot(u"members_12_expanded"_s);

  // The user leading the band: one pinned row.
  memberStore->updateRole(kBand, u"leader"_s, u"me"_s);
  // The new leader is named before the old one steps down, so the band is not without a leader in
  // between. The user and the manager are then the same person, and the collapsed list must not
  // show that person twice.
  memberStore->updateRole(kBand, u"member"_s, u"lead"_s);
  sectionState->setCollapsed(true);
  drainEvents();
  EXPECT_EQ(rowNames(*listOf(*section)), QStringList{u"Me Myself"_s});
}

TEST_F(MemberListTest, TheSortControlCyclesRoleNameJoined) {
  givenRoster(13);
  InviteSection* section = givenSection();
  // The collapsed card would show only the two pinned rows, and there would be no order to
  // compare.
  sectionState->setCollapsed(false);
  drainEvents();
  // The manager and the user stay on top in every order, so they are cut off here. Of the 13
  // members, 11 are left to sort.
  auto rest = [&] { return rowNames(*listOf(*section)).mid(2); };
  const QStringList byRole = rest();
  EXPECT_EQ(sectionState->currentSort()->label, u"Role"_s);
  click(sortButton(*section));
  EXPECT_EQ(sectionState->currentSort()->label, u"Name"_s);
  EXPECT_EQ(shortcutTooltipOf(sortButton(*section))->message, u"Sort by Joined"_s);
  // The expected order is made from the same rows. Plain string order is enough, because these
  // names differ only in one capital letter, "C" to "M".
  QStringList sorted = rest();
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(rest(), sorted);
  click(sortButton(*section));
  EXPECT_EQ(sectionState->currentSort()->label, u"Joined"_s);
  // With 13 members "u01" gets the letter twelve places after "A", which is "M". The order by
  // joining therefore starts where the order by name ends.
  EXPECT_EQ(rest().first(), u"Player M"_s) << "the earliest to join after the leader";
  click(sortButton(*section));
  EXPECT_EQ(sectionState->currentSort()->label, u"Role"_s);
  EXPECT_EQ(rest(), byRole);
  // Another band starts at Role again.
  click(sortButton(*section));
  // The click just before left the order at Name, so going back to Role is a real change here. The
  // open state set earlier is dropped as well: an empty value means that nobody has chosen for
  // this band.
  showSection(u"me"_s, true, kLocalBand);
  EXPECT_EQ(sectionState->currentSort()->label, u"Role"_s);
  EXPECT_EQ(sectionState->collapsed(), std::nullopt);
}

TEST_F(MemberListTest, SigningOutDropsTheRosterAndSigningInWatchesAnew) {
  givenRoster(3);
  givenSection();
  ASSERT_EQ(memberStore->openWatches(kBand), 1);
  // The section is shown directly because `givenSection` waits for a roster, and a signed-out user
  // does not get one.
  InviteSection* section = showSection(std::nullopt);
  drainEvents();
  EXPECT_EQ(sectionState->roster(), std::nullopt);
  EXPECT_EQ(memberStore->openWatches(kBand), 0);
  EXPECT_EQ(section->activityCard(), nullptr);
  EXPECT_EQ(section->membersCard()->findChild<QLabel*>(u"member-list-unavailable"_s)->text(),
            u"Member list not loaded yet"_s);
  givenSection();
  // `openWatches` counts what is open now, while `watchesOpened` counts all that were ever
  // started. The 2 shows that signing in again began a new watch.
  EXPECT_EQ(memberStore->watchesOpened(kBand), 2);
}

TEST_F(MemberListTest, ARosterChangeKeepsTheListWithItsHighlightAndFocus) {
  givenRoster(3);
  InviteSection* section = givenSection();
  MemberList* list = listOf(*section);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->list(), nullptr);
  list->list()->effectiveFocusNode()->requestFocus();
  drainEvents();
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  drainEvents();
  // The row is remembered by its identity, not its place. Two steps down from the first row lead
  // to index 2, and the member who joins ahead of it pushes the same person to index 3.
  const std::optional<ListItemId> picked = list->list()->highlightedIdentity();
  ASSERT_TRUE(picked.has_value());
  QWidget* focus = QApplication::focusWidget();
  ASSERT_TRUE(focus && list->isAncestorOf(focus));

  // A new member joins and sorts in ahead of the highlighted one.
  givenStoredMember(kBand, u"aa"_s, u"Aaron"_s, u"member"_s, 200);
  pumpUntil([&] { return sectionState->roster() && sectionState->roster()->size() == 4; });
  drainEvents();
  // The same widget must take in the new roster. A rebuilt list might show the same rows, but it
  // would lose the highlight and the focus checked below.
  EXPECT_EQ(listOf(*section), list) << "the Members card kept its list";
  ASSERT_EQ(rowNames(*list).size(), 4);
  EXPECT_EQ(list->list()->highlightedIdentity(), picked);
  EXPECT_EQ(QApplication::focusWidget(), focus);
  EXPECT_TRUE(list->isVisible());

  // Another band builds a list of its own.
  const QPointer<MemberList> first(list);
  InviteSection* other = showSection(u"me"_s, true, kLocalBand);
  drainEvents();
  // If the old list has been deleted, `first` is null and these checks ask only that there is a
  // list. A raw pointer could wrongly match a new list placed at the same address.
  EXPECT_NE(sectionState->memberListView(), first.data());
  EXPECT_NE(listOf(*other), first.data());
}

TEST_F(MemberListTest, NotLoadedReadsOfflineWhileTheSyncIsOffline) {
  auto status = std::make_shared<SyncStatusController>();
  // `members` is left unset, which means that no roster has arrived. It is not the same as an
  // empty list.
  MemberListInputs inputs;
  inputs.syncStatus = status;
  auto* list = new MemberList(inputs);
  show(list);
  EXPECT_EQ(list->findChild<QLabel*>(u"member-list-unavailable"_s)->text(), u"Member list not loaded yet"_s);
  status->reportOffline(true, this);
  ASSERT_EQ(status->phase(), SyncPhase::offline);
  // The inputs are the same as before. They share the status controller, so setting them again
  // makes the list read the phase that has changed meanwhile.
  list->setInputs(inputs);
  EXPECT_EQ(list->findChild<QLabel*>(u"member-list-unavailable"_s)->text(), u"Member list unavailable offline"_s);
}

TEST_F(MemberListTest, DeleteAsksToRemoveAMemberButNeverTheManager) {
  const QDateTime joined = now().addDays(-30);
  MemberListInputs inputs;
  inputs.members = QList<BandMemberInfo>{memberOf(u"lead"_s, u"Lena"_s, u"leader"_s, joined),
                                         memberOf(u"u2"_s, u"Sam"_s, u"member"_s, joined)};
  inputs.canManage = true;
  inputs.ownUid = u"lead"_s;
  inputs.callbacks = recordingCallbacks();
  // The callback notes the request before it asks, so the test can tell "never asked" from "asked
  // and cancelled". The coroutine reaches `this` through the stored lambda, which must therefore
  // live as long as the question is open.
  inputs.callbacks.remove = [this](BandMemberInfo member) -> QCoro::Task<> {
    calls << u"remove:"_s + member.key;
    const bool confirmed = co_await confirmMemberRemoval(page, member);
    calls << (confirmed ? u"confirmed"_s : u"cancelled"_s);
  };
  auto* list = new MemberList(inputs);
  show(list);
  list->list()->effectiveFocusNode()->requestFocus();
  drainEvents();
  QWidget* listFocus = QApplication::focusWidget();
  ASSERT_NE(listFocus, nullptr);
  // The highlight starts on the first row, the manager's. Delete must not even reach the callback
  // there, although this user may manage members.
  press(Qt::Key_Delete);
  drainEvents();
  EXPECT_TRUE(calls.isEmpty()) << calls.join(u", "_s).toStdString();

  press(Qt::Key_Down);
  press(Qt::Key_Delete);
  drainEvents();
  // Only the request is recorded so far: the coroutine is waiting for the answer, and Escape
  // supplies it.
  EXPECT_EQ(calls, QStringList{u"remove:u2"_s});
  const QList<QLabel*> labels = window->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == u"Remove Sam?"_s; }));
  snapshot(u"member_remove_confirmation"_s);
  press(Qt::Key_Escape);
  drainEvents();
  EXPECT_EQ(calls.last(), u"cancelled"_s);
  EXPECT_EQ(QApplication::focusWidget(), listFocus) << "the focus stays on the list";

  // Without management, Delete does nothing.
  inputs.canManage = false;
  list->setInputs(inputs);
  list->list()->effectiveFocusNode()->requestFocus();
  // The earlier requests are cleared away, so anything found after the key press comes from this
  // one.
  calls.clear();
  press(Qt::Key_Delete);
  drainEvents();
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(MemberListTest, EnterATapAndTheSettingsButtonOpenTheSheetOfTheirRow) {
  MemberListInputs inputs;
  inputs.members =
      QList<BandMemberInfo>{memberOf(u"lead"_s, u"Lena"_s, u"leader"_s), memberOf(u"u2"_s, u"Sam"_s, u"member"_s),
                            memberOf(u"u3"_s, u"Kim"_s, u"member"_s)};
  auto* list = new MemberList(inputs);
  show(list);
  auto sheetTitle = [&]() -> QString {
    MemberSheet* sheet = openSheet();
    return sheet ? sheet->spec().title : u"<none>"_s;
  };
  auto closeSheet = [&] {
    press(Qt::Key_Escape);
    drainEvents();
  };
  list->list()->effectiveFocusNode()->requestFocus();
  // One step down from the first row, so Enter has to open the second member and not simply the
  // first.
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  drainEvents();
  EXPECT_EQ(sheetTitle(), u"Sam"_s);
  closeSheet();
  EXPECT_EQ(sheetTitle(), u"<none>"_s);

  QWidget* kim = list->findChild<QWidget*>(u"member-row-u3"_s);
  QTest::mouseClick(kim, Qt::LeftButton, {}, QPoint(40, kim->height() / 2));
  drainEvents();
  EXPECT_EQ(sheetTitle(), u"Kim"_s);
  EXPECT_EQ(list->list()->highlightedIndex(), 2) << "the highlight moved to the tapped row";
  closeSheet();

  // The highlight is still on Kim from the tap, so getting Lena shows that the button goes by its
  // own row and not by the highlighted one.
  static_cast<QAbstractButton*>(
      list->findChild<QWidget*>(u"member-row-lead"_s)->findChild<QWidget*>(u"member-settings"_s))
      ->click();
  drainEvents();
  EXPECT_EQ(sheetTitle(), u"Lena"_s);
}

TEST_F(MemberListTest, RowsTellApartSameNamesAndShowFreshness) {
  MemberListInputs inputs;
  // Only names that occur twice get an addition, so Lena has none. A Sam with a join date shows
  // that date. The one without falls back to the last six characters of the uid, "abcdef". The
  // join at 23:00 UTC lies close to midnight, where a shift to a zone further east would change
  // the day.
  inputs.members = QList<BandMemberInfo>{
      memberOf(u"lead"_s, u"Lena"_s, u"leader"_s, QDateTime(QDate(2024, 1, 2), QTime(9, 0), Qt::UTC),
               now().addSecs(-9 * 60)),
      memberOf(u"uid-123456abcdef"_s, u"Sam"_s, u"contributor"_s, std::nullopt, now().addSecs(-11 * 60)),
      memberOf(u"u3"_s, u"Sam"_s, u"member"_s, QDateTime(QDate(2024, 3, 5), QTime(23, 0), Qt::UTC)),
  };
  // Both dated members synced before this change, Lena 4 minutes and Sam 6 minutes earlier. Lena
  // still counts as up to date and Sam does not, so a small lag is allowed, and the two times lie
  // on either side of the limit.
  inputs.latestChange = now().addSecs(-5 * 60);
  inputs.latestChangeLive = true;
  auto* list = new MemberList(inputs);
  show(list);
  auto textIn = [&](const QString& uid, const QString& name) {
    QWidget* row = list->findChild<QWidget*>(u"member-row-"_s + uid);
    QLabel* label = row ? row->findChild<QLabel*>(name) : nullptr;
    return label ? label->accessibleName().isEmpty() ? label->text() : label->accessibleName() : u"<none>"_s;
  };
  EXPECT_EQ(textIn(u"lead"_s, u"member-disambiguator"_s), u"<none>"_s);
  EXPECT_EQ(textIn(u"uid-123456abcdef"_s, u"member-disambiguator"_s), u"...abcdef"_s);
  EXPECT_EQ(textIn(u"u3"_s, u"member-disambiguator"_s), u"Joined 2024-03-05"_s);
  EXPECT_EQ(textIn(u"lead"_s, u"member-freshness-label"_s), u"Up to date"_s);
  EXPECT_EQ(textIn(u"uid-123456abcdef"_s, u"member-freshness-label"_s), u"Last synced moments ago"_s);
  EXPECT_EQ(textIn(u"u3"_s, u"member-freshness-label"_s), u"No sync info yet"_s);
  QWidget* u3 = list->findChild<QWidget*>(u"member-row-u3"_s);
  EXPECT_EQ(shortcutTooltipOf(u3->findChild<QWidget*>(u"member-freshness"_s))->message,
            u"Sam has not completed a sync from any device yet."_s);
  EXPECT_EQ(shortcutTooltipOf(u3->findChild<QWidget*>(u"member-settings"_s))->shortcut, u"Enter"_s);

  // Not syncing on this version: the last sync's date, or nothing.
  inputs.bandSyncing = false;
  list->setInputs(inputs);
  drainEvents();
  // With the band not syncing there is nothing to compare against, so a plain date takes the place
  // of "Up to date". A member who has never synced loses the mark altogether.
  EXPECT_EQ(textIn(u"lead"_s, u"member-freshness-label"_s), u"Synced 2024-03-01"_s);
  EXPECT_EQ(list->findChild<QWidget*>(u"member-row-u3"_s)->findChild<QWidget*>(u"member-freshness"_s), nullptr);
  // The latest change not live: no freshness at all.
  inputs.bandSyncing = true;
  inputs.latestChangeLive = false;
  list->setInputs(inputs);
  drainEvents();
  // The search covers the whole list, so this holds for the rows with a known sync time as well.
  EXPECT_EQ(list->findChild<QWidget*>(u"member-freshness"_s), nullptr);
}

TEST_F(MemberListTest, TheOwnRowCarriesTheYouBadge) {
  MemberListInputs inputs;
  inputs.members = QList<BandMemberInfo>{memberOf(u"me"_s, u"Me Myself"_s), memberOf(u"u2"_s, u"Sam"_s)};
  inputs.ownUid = u"me"_s;
  auto* list = new MemberList(inputs);
  show(list);
  auto badge = [&](const QString& uid) {
    // The row must exist, but the badge may not: the null it then returns is what the test expects
    // for the other member.
    return list->findChild<QWidget*>(u"member-row-"_s + uid)->findChild<QLabel*>(u"member-you"_s);
  };
  ASSERT_NE(badge(u"me"_s), nullptr);
  EXPECT_EQ(badge(u"me"_s)->text(), u"You"_s);
  EXPECT_EQ(badge(u"u2"_s), nullptr);
}

TEST_F(MemberListTest, TheOwnRowFollowsThisDevicesSyncPhase) {
  auto status = std::make_shared<SyncStatusController>();
  MemberListInputs inputs;
  inputs.members = QList<BandMemberInfo>{memberOf(u"me"_s, u"Me"_s, u"leader"_s)};
  inputs.ownUid = u"me"_s;
  inputs.syncStatus = status;
  auto* list = new MemberList(inputs);
  show(list);
  // The widgets are looked up on each call, so no pointer is kept over a change of phase that
  // might replace them.
  auto own = [&] { return list->findChild<QWidget*>(u"member-row-me"_s)->findChild<QWidget*>(u"member-freshness"_s); };
  auto label = [&] { return own()->findChild<QLabel*>(u"member-freshness-label"_s)->text(); };
  // Neither a last sync nor a newest change was given. The own row takes its state from the sync
  // controller, where another member's row would need those times.
  EXPECT_EQ(label(), u"Up to date"_s);
  EXPECT_EQ(shortcutTooltipOf(own())->message, u"This device - up to date."_s);
  // No new inputs are set from here on: the report alone has to reach the row.
  status->reportSyncing(this);
  drainEvents();
  EXPECT_EQ(label(), u"Syncing..."_s);
  status->reportError(u"boom"_s, this);
  drainEvents();
  EXPECT_EQ(label(), u"Sync error"_s);
  EXPECT_EQ(shortcutTooltipOf(own())->message, u"This device has a sync error."_s);
  status->reportPaused(this);
  drainEvents();
  EXPECT_EQ(label(), u"Cloud paused"_s);
}

TEST_F(MemberListTest, TheLatestChangeWaitsForAllThreeWatches) {
  const QDateTime songTime = now().addDays(-3);
  const QDateTime setlistTime = now().addDays(-2);
  const QDateTime noteTime = now().addDays(-1);
  seedSongs(kBand, 2);
  // Songs, setlists and the note get three different ages, 3, 2 and 1 days, so the expected value
  // can come from only one of them.
  exec(u"UPDATE songs SET updated_at = ?"_s, {secs(songTime)}, {u"songs"_s});
  seedSetlists(kBand, 1);
  exec(u"UPDATE setlists SET updated_at = ?"_s, {secs(setlistTime)}, {u"setlists"_s});
  // The note refers to one of the seeded songs, so it is inserted after them. It is the newest of
  // the three.
  exec(
      u"INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, updated_by) "
      "VALUES ('n1', ?, 'seed-band-synced-1', 'u', 'band', 'hi', ?, 'u')"_s,
      {kBand, secs(noteTime)}, {u"notes"_s});
  // The list tells two things apart: it is empty while nothing has arrived, and it holds an empty
  // value once the answer is that there is no change at all.
  QList<std::optional<QDateTime>> seen;
  {
    Subscription subscription =
        latestContentChange(repositories, kBand).listen([&](const std::optional<QDateTime>& v) { seen << v; });
    pumpUntil([&] { return !seen.isEmpty(); });
    // The wait above ends at the first value. Running the remaining events gives a second one the
    // chance to show up, which would happen if each watch reported on its own.
    drainEvents();
  }
  ASSERT_EQ(seen.size(), 1) << "one value, once all three answered";
  EXPECT_EQ(seen.front(), noteTime);

  seen.clear();
  Subscription empty =
      latestContentChange(repositories, kLocalBand).listen([&](const std::optional<QDateTime>& v) { seen << v; });
  pumpUntil([&] { return !seen.isEmpty(); });
  // A band without rows must still get an answer. If the stream stayed silent, a reader could not
  // tell it from one that is still loading.
  EXPECT_EQ(seen, (QList<std::optional<QDateTime>>{std::nullopt})) << "a band with no live rows";
}

}  // namespace
}  // namespace qv::test
