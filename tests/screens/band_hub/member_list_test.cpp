// The member list and the Members card over the in-memory member store and
// the real library database: which members show, in which order, how the
// card collapses and sorts, the keys of the list, and the newest-change
// stream the freshness labels wait for.

#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/band_hub/latest_content_change.h"
#include "screens/band_hub/member_sheet.h"
#include "screens/band_hub/members_card.h"
#include "screens/band_hub/members_fixture.h"
#include "support/run_task.h"
#include "sync/sync_status_controller.h"
#include "ui/lists/focus_node.h"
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

class MemberListTest : public MembersTest {
 protected:
  // `count` members: the leader "lead" and "u01".. in join order; the user
  // is "me", the last to join.
  void givenRoster(int count, bool withLeader = true) {
    for (int i = 0; i < count - 1; ++i) {
      const bool leader = withLeader && i == 0;
      givenStoredMember(kBand, leader ? u"lead"_s : u"u%1"_s.arg(i, 2, 10, QChar(u'0')),
                        leader ? u"Lena"_s : u"Player %1"_s.arg(QChar(u'A' + (count - i) % 26)),
                        leader ? u"leader"_s : u"member"_s, 100 - i);
    }
    givenStoredMember(kBand, u"me"_s, u"Me Myself"_s, u"contributor"_s, 1);
  }
  MembersCard* givenCard(std::optional<QString> ownUid = u"me"_s, bool canManage = true) {
    auto* card = new MembersCard(cardInputs(std::move(ownUid), canManage));
    show(card);
    pumpUntil([card] { return card->roster().has_value() && card->latestChangeLive(); });
    drainEvents();
    return card;
  }
  MembersCardInputs cardInputs(std::optional<QString> ownUid, bool canManage = true) {
    return {.bandId = kBand,
            .repositories = repositories,
            .memberStore = memberStore,
            .syncStatus = nullptr,
            .activeSync = nullptr,
            .ownUid = std::move(ownUid),
            .canManage = canManage,
            .bandSyncing = true,
            .callbacks = recordingCallbacks(),
            .openRolesHelp = {}};
  }
  static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
};

TEST_F(MemberListTest, ElevenMembersShowAllWithoutSortOrCollapsing) {
  givenRoster(11);
  MembersCard* card = givenCard();
  EXPECT_EQ(rowNames(*card->list()).size(), 11);
  EXPECT_EQ(card->sortButton(), nullptr);
  EXPECT_EQ(card->showAllButton(), nullptr);
  EXPECT_FALSE(card->card()->isCollapsible());
  EXPECT_EQ(card->collapsed(), std::optional(false));
  EXPECT_EQ(rowNames(*card->list()).mid(0, 2), (QStringList{u"Lena"_s, u"Me Myself"_s}));
}

TEST_F(MemberListTest, TwelveMembersStartCollapsedToTheManagerAndTheUser) {
  givenRoster(12);
  MembersCard* card = givenCard();
  EXPECT_EQ(rowNames(*card->list()), (QStringList{u"Lena"_s, u"Me Myself"_s}));
  ASSERT_NE(card->showAllButton(), nullptr);
  EXPECT_EQ(card->showAllButton()->text(), u"Show all 12"_s);
  EXPECT_TRUE(card->card()->isCollapsed());
  EXPECT_EQ(card->card()->headerTooltip(), u"Expand Members"_s);
  ASSERT_NE(card->sortButton(), nullptr);
  EXPECT_EQ(shortcutTooltipOf(card->sortButton())->message, u"Sort by Name"_s);
  snapshot(u"members_12_collapsed"_s);

  card->showAllButton()->click();
  drainEvents();
  EXPECT_EQ(rowNames(*card->list()).size(), 12);
  EXPECT_EQ(card->showAllButton(), nullptr);
  window->resize(480, 1100);
  snapshot(u"members_12_expanded"_s);

  // The user leading the band: one pinned row.
  memberStore->updateRole(kBand, u"leader"_s, u"me"_s);
  memberStore->updateRole(kBand, u"member"_s, u"lead"_s);
  card->setCollapsedState(true);
  drainEvents();
  EXPECT_EQ(rowNames(*card->list()), QStringList{u"Me Myself"_s});
}

TEST_F(MemberListTest, WithoutALeaderTheUsersOwnRowComesFirst) {
  givenRoster(5, false);
  MembersCard* card = givenCard();
  EXPECT_EQ(rowNames(*card->list()).first(), u"Me Myself"_s);
  QWidget* own = card->list()->findChild<QWidget*>(u"member-row-me"_s);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own->findChild<QLabel*>(u"member-you"_s), nullptr);
  EXPECT_EQ(own->findChild<QLabel*>(u"member-you"_s)->text(), u"You"_s);
}

TEST_F(MemberListTest, TheSortControlCyclesRoleNameJoined) {
  givenRoster(13);
  MembersCard* card = givenCard();
  card->setCollapsedState(false);
  drainEvents();
  auto rest = [&] { return rowNames(*card->list()).mid(2); };
  const QStringList byRole = rest();
  EXPECT_EQ(card->sorts().current().label, u"Role"_s);
  static_cast<QPushButton*>(card->sortButton())->click();
  drainEvents();
  EXPECT_EQ(card->sorts().current().label, u"Name"_s);
  EXPECT_EQ(shortcutTooltipOf(card->sortButton())->message, u"Sort by Joined"_s);
  QStringList sorted = rest();
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(rest(), sorted);
  static_cast<QPushButton*>(card->sortButton())->click();
  drainEvents();
  EXPECT_EQ(card->sorts().current().label, u"Joined"_s);
  EXPECT_EQ(rest().first(), u"Player M"_s) << "the earliest to join after the leader";
  static_cast<QPushButton*>(card->sortButton())->click();
  drainEvents();
  EXPECT_EQ(card->sorts().current().label, u"Role"_s);
  EXPECT_EQ(rest(), byRole);
  // Another band starts at Role again.
  static_cast<QPushButton*>(card->sortButton())->click();
  MembersCardInputs other = cardInputs(u"me"_s);
  other.bandId = kLocalBand;
  card->setInputs(std::move(other));
  EXPECT_EQ(card->sorts().current().label, u"Role"_s);
  EXPECT_EQ(card->collapsed(), std::nullopt);
}

TEST_F(MemberListTest, SigningOutDropsTheRosterAndItsWatch) {
  givenRoster(3);
  MembersCard* card = givenCard();
  ASSERT_EQ(memberStore->openWatches(kBand), 1);
  card->setInputs(cardInputs(std::nullopt));
  drainEvents();
  EXPECT_EQ(card->roster(), std::nullopt);
  EXPECT_EQ(memberStore->openWatches(kBand), 0);
  EXPECT_EQ(card->card()->findChild<QLabel*>(u"member-list-unavailable"_s)->text(), u"Member list not loaded yet"_s);
  // A sign-in again watches anew.
  card->setInputs(cardInputs(u"me"_s));
  pumpUntil([card] { return card->roster().has_value(); });
  EXPECT_EQ(memberStore->watchesOpened(kBand), 2);
}

TEST_F(MemberListTest, NotLoadedReadsOfflineWhileTheSyncIsOffline) {
  auto status = std::make_shared<SyncStatusController>();
  MemberListInputs inputs;
  inputs.syncStatus = status;
  auto* list = new MemberList(inputs);
  show(list);
  EXPECT_EQ(list->findChild<QLabel*>(u"member-list-unavailable"_s)->text(), u"Member list not loaded yet"_s);
  status->reportOffline(true, this);
  ASSERT_EQ(status->phase(), SyncPhase::offline);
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
  press(Qt::Key_Delete);
  drainEvents();
  EXPECT_TRUE(calls.isEmpty()) << calls.join(u", "_s).toStdString();

  press(Qt::Key_Down);
  press(Qt::Key_Delete);
  drainEvents();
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

  static_cast<QAbstractButton*>(
      list->findChild<QWidget*>(u"member-row-lead"_s)->findChild<QWidget*>(u"member-settings"_s))
      ->click();
  drainEvents();
  EXPECT_EQ(sheetTitle(), u"Lena"_s);
}

TEST_F(MemberListTest, RowsTellApartSameNamesAndShowFreshness) {
  MemberListInputs inputs;
  inputs.members = QList<BandMemberInfo>{
      memberOf(u"lead"_s, u"Lena"_s, u"leader"_s, QDateTime(QDate(2024, 1, 2), QTime(9, 0), Qt::UTC),
               now().addSecs(-9 * 60)),
      memberOf(u"uid-123456abcdef"_s, u"Sam"_s, u"contributor"_s, std::nullopt, now().addSecs(-11 * 60)),
      memberOf(u"u3"_s, u"Sam"_s, u"member"_s, QDateTime(QDate(2024, 3, 5), QTime(23, 0), Qt::UTC)),
  };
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
  EXPECT_EQ(textIn(u"lead"_s, u"member-freshness-label"_s), u"Synced 2024-03-01"_s);
  EXPECT_EQ(list->findChild<QWidget*>(u"member-row-u3"_s)->findChild<QWidget*>(u"member-freshness"_s), nullptr);
  // The latest change not live: no freshness at all.
  inputs.bandSyncing = true;
  inputs.latestChangeLive = false;
  list->setInputs(inputs);
  drainEvents();
  EXPECT_EQ(list->findChild<QWidget*>(u"member-freshness"_s), nullptr);
}

TEST_F(MemberListTest, TheOwnRowFollowsThisDevicesSyncPhase) {
  auto status = std::make_shared<SyncStatusController>();
  MemberListInputs inputs;
  inputs.members = QList<BandMemberInfo>{memberOf(u"me"_s, u"Me"_s, u"leader"_s)};
  inputs.ownUid = u"me"_s;
  inputs.syncStatus = status;
  auto* list = new MemberList(inputs);
  show(list);
  auto own = [&] { return list->findChild<QWidget*>(u"member-row-me"_s)->findChild<QWidget*>(u"member-freshness"_s); };
  auto label = [&] { return own()->findChild<QLabel*>(u"member-freshness-label"_s)->text(); };
  EXPECT_EQ(label(), u"Up to date"_s);
  EXPECT_EQ(shortcutTooltipOf(own())->message, u"This device - up to date."_s);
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
  exec(u"UPDATE songs SET updated_at = ?"_s, {secs(songTime)}, {u"songs"_s});
  seedSetlists(kBand, 1);
  exec(u"UPDATE setlists SET updated_at = ?"_s, {secs(setlistTime)}, {u"setlists"_s});
  exec(
      u"INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, updated_by) "
      "VALUES ('n1', ?, 'seed-band-synced-1', 'u', 'band', 'hi', ?, 'u')"_s,
      {kBand, secs(noteTime)}, {u"notes"_s});
  QList<std::optional<QDateTime>> seen;
  {
    Subscription subscription =
        latestContentChange(*repositories, kBand).listen([&](const std::optional<QDateTime>& v) { seen << v; });
    pumpUntil([&] { return !seen.isEmpty(); });
    drainEvents();
  }
  ASSERT_EQ(seen.size(), 1) << "one value, once all three answered";
  EXPECT_EQ(seen.front(), noteTime);

  seen.clear();
  Subscription empty =
      latestContentChange(*repositories, kLocalBand).listen([&](const std::optional<QDateTime>& v) { seen << v; });
  pumpUntil([&] { return !seen.isEmpty(); });
  EXPECT_EQ(seen, (QList<std::optional<QDateTime>>{std::nullopt})) << "a band with no live rows";
}

}  // namespace
}  // namespace qv::test
