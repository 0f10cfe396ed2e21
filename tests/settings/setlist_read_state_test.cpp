/*
 * Checks the record of when each setlist was last viewed, kept as one JSON object in a single
 * settings row. Recording a view rewrites that row and gives back the new state, which also goes
 * to listeners; isUnread then compares a setlist's update time with the recorded one. The tests
 * look at the exact row text as well as the answers, both from the returned state and from a new
 * load.
 */
#include "settings/setlist_read_state.h"
#include "settings_test_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class SetlistReadStateTest : public SettingsStoresTest {
 protected:
  // A missing row shows as "<absent>", so it cannot be mistaken for a row that holds empty text.
  QString row() { return storedSetting(u"setlist_last_viewed"_s).value_or(u"<absent>"_s); }
  SetlistReadState view(const QString& id, const QDateTime& time) {
    return runTask(SetlistReadState::markViewed(settings(), id, time));
  }
  SetlistReadState load() { return runTask(SetlistReadState::load(settings())); }
};

Setlist setlist(const QString& id, const QDateTime& updatedAt) { return Setlist{.id = id, .updatedAt = updatedAt}; }

const QDateTime kUtc(QDate(2026, 3, 7), QTime(14, 5, 9), Qt::UTC);

}  // namespace

TEST_F(SetlistReadStateTest, WithoutARowEverySetlistIsUnreadUntilViewed) {
  EXPECT_TRUE(load().isUnread(setlist(u"s1"_s, kUtc)));
  const SetlistReadState state = view(u"s1"_s, kUtc);
  EXPECT_EQ(row(), uR"({"s1":"2026-03-07T14:05:09.000Z"})"_s);
  // Asked of the returned state first and of a new load next, so that the state in memory and the
  // stored row are both shown to hold the view.
  EXPECT_FALSE(state.isUnread(setlist(u"s1"_s, kUtc)));
  EXPECT_FALSE(load().isUnread(setlist(u"s1"_s, kUtc)));
  EXPECT_TRUE(load().isUnread(setlist(u"s2"_s, kUtc)));
}

// A local time is stored without the trailing Z and has to be read back as local. The comparison
// is between instants, so the same moment given in UTC still counts as viewed, and the other way
// round for a view stored in UTC.
TEST_F(SetlistReadStateTest, ALocalTimeIsWrittenWithoutAZoneAndComparesByInstant) {
  const QDateTime local(QDate(2026, 3, 7), QTime(14, 5, 9, 250), Qt::LocalTime);
  view(u"s1"_s, local);
  EXPECT_EQ(row(), uR"({"s1":"2026-03-07T14:05:09.250"})"_s);
  EXPECT_FALSE(load().isUnread(setlist(u"s1"_s, local.toUTC())));

  view(u"s2"_s, kUtc);
  EXPECT_FALSE(load().isUnread(setlist(u"s2"_s, kUtc.toLocalTime())));
}

TEST_F(SetlistReadStateTest, AMovedUpdateTimeReadsAsUnread) {
  const SetlistReadState state = view(u"s1"_s, kUtc);
  // One millisecond is enough, so the recorded time must keep its milliseconds.
  EXPECT_TRUE(state.isUnread(setlist(u"s1"_s, kUtc.addMSecs(1))));
}

// Both views are started before either is waited for, and each has to add to the same row. If the
// second worked from the row as it was before the first, "a" would be lost.
TEST_F(SetlistReadStateTest, ViewsRecordedTogetherAllLand) {
  QCoro::Task<SetlistReadState> first = SetlistReadState::markViewed(settings(), u"a"_s, kUtc);
  QCoro::Task<SetlistReadState> second = SetlistReadState::markViewed(settings(), u"b"_s, kUtc.addSecs(60));
  runTask(std::move(first));
  const SetlistReadState last = runTask(std::move(second));
  EXPECT_EQ(row(), uR"({"a":"2026-03-07T14:05:09.000Z","b":"2026-03-07T14:06:09.000Z"})"_s);
  EXPECT_FALSE(last.isUnread(setlist(u"a"_s, kUtc)));
}

// A listener that did not record the views hears each written state, in
// order, by the time its caller has it.
TEST_F(SetlistReadStateTest, EveryRecordedStateReachesTheListenersBeforeItsCaller) {
  QList<SetlistReadState> heard;
  Subscription listening = SetlistReadState::recorded().listen([&](const SetlistReadState& s) { heard << s; });
  view(u"a"_s, kUtc);
  ASSERT_EQ(heard.size(), 1);
  view(u"b"_s, kUtc);
  ASSERT_EQ(heard.size(), 2);
  // The first state heard still lacks "b" after the second view, so each listener call delivers a
  // state of its own and not one that changes later.
  EXPECT_TRUE(heard.front().isUnread(setlist(u"b"_s, kUtc)));
  EXPECT_FALSE(heard.back().isUnread(setlist(u"a"_s, kUtc)));
  EXPECT_FALSE(heard.back().isUnread(setlist(u"b"_s, kUtc)));
  // After the cancel the view of "c" adds nothing, and the count stays at 2.
  listening.cancel();
  view(u"c"_s, kUtc);
  EXPECT_EQ(heard.size(), 2);
}

// A number and a text that is no date make only their own member invalid; "ok" is still read. The
// next recorded view writes back the valid members alone, with the new one last.
TEST_F(SetlistReadStateTest, MembersThatAreNoTimeAreIgnoredAndDropped) {
  storeSetting(u"setlist_last_viewed"_s, uR"({"n":5,"bad":"yesterday","ok":"2026-03-07T14:05:09.000Z"})"_s);
  const SetlistReadState state = load();
  EXPECT_TRUE(state.isUnread(setlist(u"n"_s, kUtc)));
  EXPECT_FALSE(state.isUnread(setlist(u"ok"_s, kUtc)));
  view(u"new"_s, kUtc);
  EXPECT_EQ(row(), uR"({"ok":"2026-03-07T14:05:09.000Z","new":"2026-03-07T14:05:09.000Z"})"_s);
}

TEST_F(SetlistReadStateTest, AMalformedRowReadsAsNoViews) {
  for (const QString& stored : {u"{not json"_s, u"[1,2]"_s, u"\"text\""_s}) {
    SCOPED_TRACE(stored.toStdString());
    storeSetting(u"setlist_last_viewed"_s, stored);
    EXPECT_TRUE(load().viewed().isEmpty());
  }
  // The row still holds the last malformed text here; recording a view replaces it with a proper
  // object instead of failing.
  view(u"s1"_s, kUtc);
  EXPECT_EQ(row(), uR"({"s1":"2026-03-07T14:05:09.000Z"})"_s);
}

// 16:05:09 at two hours ahead of UTC is 14:05:09 in UTC, written with milliseconds and a Z.
TEST(ViewedTimeTextTest, AnOffsetTimeIsWrittenAsItsInstantInUtc) {
  const QDateTime offset(QDate(2026, 3, 7), QTime(16, 5, 9), Qt::OffsetFromUTC, 2 * 3600);
  EXPECT_EQ(viewedTimeText(offset), u"2026-03-07T14:05:09.000Z"_s);
}
