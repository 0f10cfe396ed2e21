// The song info dialog's dates, its rows and who they name, and the roster
// it is given; the dialog itself opens in the started program's test.

#include "ui/song_info_dialog.h"
#include "band/actor_label.h"
#include "core/errors.h"
#include "fakes/in_memory_remote_stores.h"
#include "records/local_identity.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::runTask;

// Turns song times, editors and the band roster into the texts of the song info dialog and
// compares them word for word, with no window open. Fixed local times feed both the date cases and
// the Song records that songInfoRows turns into rows of label, value and detail. The roster
// decides which name an editor's uid gets in those rows, and an empty one leaves it unnamed. The
// last test reads the roster itself from an in-memory store and depends on the shared
// LocalIdentity, which it resets before and after its work.
QDateTime songInfoLocal(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

TEST(SongInfoDate, ReadsAsTheTwelveHourClockInLocalTime) {
  struct Case {
    QDateTime when;
    const char* text;
  };
  // Midnight and noon are the edges of a twelve-hour clock: 0:05 must read 12:05 am and 12:05 must
  // read 12:05 pm. The 13:00 case is handed over in UTC, so a formatter that skipped the step back
  // to local time would fail in a zone with an offset.
  for (const Case& c : {Case{songInfoLocal(2025, 3, 7, 9, 5), "Mar 7, 2025, 9:05 am"},
                        Case{songInfoLocal(2025, 12, 31, 0, 5), "Dec 31, 2025, 12:05 am"},
                        Case{songInfoLocal(2024, 1, 1, 12, 5), "Jan 1, 2024, 12:05 pm"},
                        Case{songInfoLocal(2024, 7, 14, 23, 59), "Jul 14, 2024, 11:59 pm"},
                        Case{songInfoLocal(2024, 7, 14, 13, 0).toUTC(), "Jul 14, 2024, 1:00 pm"}}) {
    EXPECT_EQ(formatSongInfoDate(c.when), QString::fromUtf8(c.text));
  }
}

TEST(ActorLabel, NamesTheLocalUserAMemberByAnyOfItsUidsOrAFormerMember) {
  const QList<BandMemberInfo> roster = {
      {.key = QStringLiteral("u1"), .displayName = QStringLiteral("Ana"), .previousUids = {QStringLiteral("old1")}},
      {.key = QStringLiteral("u2"), .displayName = QStringLiteral("<b>Bo</b>")}};
  EXPECT_EQ(resolveActorLabel(QStringLiteral("local-user"), roster), QStringLiteral("Local (before the band synced)"));
  EXPECT_EQ(resolveActorLabel(QStringLiteral("u1"), roster), QStringLiteral("Ana"));
  // Found through Ana's previousUids, so edits made under an older uid keep her name.
  EXPECT_EQ(resolveActorLabel(QStringLiteral("old1"), roster), QStringLiteral("Ana"));
  // The markup comes back untouched, so whoever shows the label has to treat it as plain text.
  EXPECT_EQ(resolveActorLabel(QStringLiteral("u2"), roster), QStringLiteral("<b>Bo</b>"));
  EXPECT_EQ(resolveActorLabel(QStringLiteral("gone"), roster), QStringLiteral("A former member"));
  EXPECT_EQ(resolveActorLabel(QStringLiteral("u1"), {}), QStringLiteral("A former member"));
}

// Leaves createdAt, createdBy and chartUpdatedAt unset, which makes it a song with an unknown
// past. Its editor is "old1", a uid that gets a name only through a member's previousUids.
Song songInfoSong() {
  Song song;
  song.id = QStringLiteral("s1");
  song.title = QStringLiteral("Sway");
  song.updatedAt = songInfoLocal(2025, 3, 8, 10, 0);
  song.updatedBy = QStringLiteral("old1");
  song.updatedDevice = QStringLiteral("Laptop");
  return song;
}

std::vector<std::pair<QString, QString>> songInfoValues(const std::vector<SongInfoRow>& rows) {
  std::vector<std::pair<QString, QString>> values;
  for (const SongInfoRow& row : rows) values.emplace_back(row.label, row.value);
  return values;
}

TEST(SongInfoRows, TellTheHistoryWithTheUnknownParts) {
  const QList<BandMemberInfo> roster = {
      {.key = QStringLiteral("u1"), .displayName = QStringLiteral("Ana"), .previousUids = {QStringLiteral("old1")}}};
  Song song = songInfoSong();
  std::vector<SongInfoRow> rows = songInfoRows(song, std::nullopt, roster);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (SongInfoRow{.label = QStringLiteral("Created"), .value = u"Unknown (song predates history)"_qs}));
  EXPECT_EQ(rows[1].value, u"Mar 8, 2025, 10:00 am"_qs) << "no chart time: the save time";
  EXPECT_EQ(rows[1].detail, u"Ana, on Laptop"_qs);
  // Without chartUpdatedAt the chart row borrows updatedAt, so both rows show Mar 8, 10:00 am.
  EXPECT_EQ(rows[2].value, rows[1].value);
  EXPECT_FALSE(rows[2].detail);
  EXPECT_TRUE(rows[2].help && rows[2].help->startsWith(u"Chart edited is when the lyrics or chords last changed"_qs));

  song.createdAt = songInfoLocal(2025, 3, 7, 9, 5);
  song.createdBy = QStringLiteral("local-user");
  song.chartUpdatedAt = songInfoLocal(2025, 3, 7, 12, 5);
  // Time and editor come from different fields: the chart row now takes its value from
  // chartUpdatedAt, while its detail, with neither updatedBy nor a device, falls back to the
  // unknown text.
  song.updatedBy.clear();
  song.updatedDevice.reset();
  rows = songInfoRows(song, std::nullopt, roster);
  EXPECT_EQ(rows[0].value, u"Mar 7, 2025, 9:05 am"_qs);
  EXPECT_EQ(rows[0].detail, u"Local (before the band synced)"_qs);
  EXPECT_EQ(rows[1].value, u"Mar 7, 2025, 12:05 pm"_qs);
  EXPECT_EQ(rows[1].detail, u"Unknown (song predates history)"_qs);
}

TEST(SongInfoRows, AConflictCopyNamesItsOriginal) {
  Song copy = songInfoSong();
  copy.conflictOf = QStringLiteral("s0");
  copy.createdAt = songInfoLocal(2025, 3, 7, 9, 5);
  copy.createdDevice = QStringLiteral("Phone");
  Song original = songInfoSong();
  original.title = QStringLiteral("Sway (first)");
  // The empty roster turns "old1" into a former member in the chart row. Two rows come ahead of
  // the usual three, hence five.
  std::vector<SongInfoRow> rows = songInfoRows(copy, original, {});
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].label, u"Split from"_qs);
  EXPECT_EQ(rows[0].value, u"Sway (first)"_qs);
  // The time and the device are the copy's own createdAt and createdDevice, since the copy came
  // into being when the edits met.
  EXPECT_EQ(rows[0].detail, u"set aside Mar 7, 2025, 9:05 am\non Phone, when two edits met"_qs);
  EXPECT_EQ(rows[1].label, u"Chart by"_qs);
  EXPECT_EQ(rows[1].value, u"A former member  (this copy's chart)"_qs);
  EXPECT_TRUE(rows[1].gapAfter);
  // A missing original changes the text of the first row but removes no row.
  rows = songInfoRows(copy, std::nullopt, {});
  EXPECT_EQ(rows[0].value, u"original no longer in the library"_qs);
  EXPECT_EQ(songInfoValues(rows).size(), 5u);
}

TEST(SongInfoMembers, ReadsTheFirstRosterOnlyWithAFactoryAndAUid) {
  // The identity is shared by the whole process, so a uid left by an earlier test would spoil the
  // "no uid" case. The reset at the end alone would not do, because a failed ASSERT returns before
  // it.
  LocalIdentity::resetForTesting();
  auto store = std::make_shared<InMemoryMemberStore>();
  store->addMember(u"b1"_qs, u"u1"_qs, ValueMap{{u"displayName"_qs, Value(u"Ana"_qs)}});
  int made = 0;
  std::function<std::shared_ptr<RemoteMemberStore>()> factory = [&] {
    ++made;
    return store;
  };
  EXPECT_TRUE(runTask(songInfoMembers(factory, u"b1"_qs)).isEmpty()) << "no uid";
  // The uid is checked before the factory is called, so no store is made for a user without one.
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(runTask(songInfoMembers({}, u"b1"_qs)).isEmpty());
  LocalIdentity::instance().setUid(u"u1"_qs);
  const QList<BandMemberInfo> roster = runTask(songInfoMembers(factory, u"b1"_qs));
  ASSERT_EQ(roster.size(), 1);
  EXPECT_EQ(roster.front().displayName, u"Ana"_qs);
  // The return type is spelled out because a lambda that only throws is deduced as void and would
  // not convert to this std::function.
  std::function<std::shared_ptr<RemoteMemberStore>()> failing = []() -> std::shared_ptr<RemoteMemberStore> {
    throw StateError(QStringLiteral("no store"));
  };
  EXPECT_TRUE(runTask(songInfoMembers(failing, u"b1"_qs)).isEmpty()) << "a failure gives no roster";
  LocalIdentity::resetForTesting();
}

}  // namespace
}  // namespace qv
