// The band's activity feed: the sentences, the folding of bursts, the
// actors' names, the 30-day and 30-line limits, and the content stream.
#include "band/band_activity.h"
#include "band/actor_label.h"

#include "fakes/library_fixture.h"
#include "repositories/drift_repositories.h"
#include "repositories/note_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The feed takes the current time as an argument, so a fixed one makes the ages and limits exact.
const QDateTime kNow(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC);

QDateTime minutesAgo(int minutes) { return kNow.addSecs(-60LL * minutes); }

Song song(const QString& id, const QString& by, const QDateTime& at) {
  return Song{.id = id, .bandId = u"b1"_s, .title = u"Song "_s + id, .updatedAt = at, .updatedBy = by};
}

// Song i is startMinutesAgo + i minutes old, so the list runs from newest to oldest: a count of 4
// from 65 gives edits 65, 66, 67 and 68 minutes ago.
QList<Song> burst(const QString& by, int count, int startMinutesAgo, const QString& prefix) {
  QList<Song> songs;
  for (int i = 0; i < count; ++i) songs << song(prefix + QString::number(i), by, minutesAgo(startMinutesAgo + i));
  return songs;
}

BandMemberInfo member(const QString& key, const QString& name, QStringList previous = {}) {
  return BandMemberInfo{.key = key, .displayName = name, .role = u"member"_s, .previousUids = std::move(previous)};
}

// Ann also owns the earlier id guest-1. Neither member has a join time, so this roster adds no
// join lines to a feed.
const QList<BandMemberInfo> kRoster{member(u"ann"_s, u"Ann"_s, {u"guest-1"_s}), member(u"bo"_s, u"Bo"_s)};

QStringList textsOf(const QList<BandActivityEvent>& events) {
  QStringList texts;
  for (const BandActivityEvent& e : events) texts << e.text;
  return texts;
}

// The empty arguments are, in order, the removed setlists, the removed songs and the live
// setlists.
QList<BandActivityEvent> feedOf(const QList<Song>& songs, const QList<Note>& notes = {},
                                const QList<BandMemberInfo>& roster = kRoster) {
  return buildBandActivityFeed({}, {}, roster, notes, {}, songs, kNow);
}

TEST(BandActivityFeed, BurstsOfFourOrMoreFoldAndShorterOnesStay) {
  const QList<BandActivityEvent> five = feedOf(burst(u"ann"_s, 5, 1, u"a"_s));
  ASSERT_EQ(five.size(), 1);
  EXPECT_EQ(five[0].text, u"Ann updated the charts for 5 songs");
  // A folded line carries the time of its newest edit; the burst runs from 1 to 5 minutes ago.
  EXPECT_EQ(five[0].at, minutesAgo(1));
  EXPECT_EQ(textsOf(feedOf(burst(u"ann"_s, 3, 1, u"a"_s))),
            (QStringList{u"Ann updated the chart for Song a0"_s, u"Ann updated the chart for Song a1"_s,
                         u"Ann updated the chart for Song a2"_s}));
}

// The pause is measured between neighbouring edits, not from the start of the run. In the one-hour
// case the edits are 1, 2, 62 and 63 minutes old, so the widest gap is exactly 60 minutes and all
// four fold into one line.
TEST(BandActivityFeed, APauseOverAnHourOrAnotherActorSplitsARun) {
  // 4 edits, then a pause of 61 minutes, then 4 more.
  EXPECT_EQ(textsOf(feedOf(burst(u"ann"_s, 4, 1, u"a"_s) + burst(u"ann"_s, 4, 65, u"b"_s))),
            (QStringList{u"Ann updated the charts for 4 songs"_s, u"Ann updated the charts for 4 songs"_s}));
  // Exactly an hour between neighbours stays one run.
  EXPECT_EQ(feedOf(burst(u"ann"_s, 2, 1, u"a"_s) + burst(u"ann"_s, 2, 62, u"b"_s)).size(), 1);
  // Ann's four edits would be enough to fold, but Bo's edit at minute 3 cuts them into runs of 2,
  // 1 and 2, each below four, so all five lines stay.
  QList<Song> split = burst(u"ann"_s, 2, 1, u"a"_s);
  split << song(u"x"_s, u"bo"_s, minutesAgo(3));
  split << burst(u"ann"_s, 2, 4, u"c"_s);
  EXPECT_EQ(feedOf(split).size(), 5);
}

TEST(BandActivityFeed, ActorsAreMembersLocalSetupOrFormerMembers) {
  // One edit for each kind of actor: an earlier id of Ann, an id nobody on the roster has, and
  // local-user, whose lines name no person but say "during sync setup".
  QList<Song> songs{song(u"1"_s, u"guest-1"_s, minutesAgo(1)), song(u"2"_s, u"someone"_s, minutesAgo(2)),
                    song(u"3"_s, u"local-user"_s, minutesAgo(3))};
  Setlist setlist{.id = u"s1"_s, .name = u"Gig"_s, .updatedAt = minutesAgo(4), .updatedBy = u"local-user"_s};
  Setlist removed{.id = u"s2"_s, .name = u"Old"_s, .updatedAt = minutesAgo(5), .updatedBy = u"bo"_s};
  Song gone = song(u"4"_s, u"local-user"_s, minutesAgo(6));
  // The items sit one minute apart, from 1 to 6 minutes ago, so the expected list also fixes the
  // order: newest first across songs, setlists and removals.
  EXPECT_EQ(textsOf(buildBandActivityFeed({removed}, {gone}, kRoster, {}, {setlist}, songs, kNow)),
            (QStringList{u"Ann updated the chart for Song 1"_s, u"A former member updated the chart for Song 2"_s,
                         u"Chart updated for Song 3 during sync setup"_s, u"Setlist Gig updated during sync setup"_s,
                         u"Bo removed the setlist Old"_s, u"Song 4 removed during sync setup"_s}));
  // A folded run by local-user has its own plural sentence.
  EXPECT_EQ(textsOf(feedOf(burst(u"local-user"_s, 4, 1, u"a"_s))),
            QStringList{u"Charts updated for 4 songs during sync setup"_s});
}

TEST(BandActivityFeed, OnlyBandNotesShowAndAMissingSongIsASong) {
  // The newest of the three notes, so it would head the feed if private notes were let through.
  const Note hidden{.id = u"n1"_s,
                    .songId = u"1"_s,
                    .visibility = NoteVisibility::Private,
                    .updatedAt = minutesAgo(1),
                    .updatedBy = u"ann"_s};
  // Its song is in no list passed to the feed, so the line says "a song" instead of a title.
  const Note onGone{.id = u"n2"_s,
                    .songId = u"nowhere"_s,
                    .visibility = NoteVisibility::Band,
                    .updatedAt = minutesAgo(2),
                    .updatedBy = u"bo"_s};
  const Note onSong{.id = u"n3"_s,
                    .songId = u"1"_s,
                    .visibility = NoteVisibility::Band,
                    .updatedAt = minutesAgo(3),
                    .updatedBy = u"bo"_s};
  EXPECT_EQ(textsOf(feedOf({song(u"1"_s, u"ann"_s, minutesAgo(40))}, {hidden, onGone, onSong})),
            (QStringList{u"Bo updated a note on a song"_s, u"Bo updated a note on Song 1"_s,
                         u"Ann updated the chart for Song 1"_s}));
}

TEST(BandActivityFeed, KeepsThirtyLinesOfTheLastThirtyDaysAndTheJoins) {
  // The age limit leaves out its own edge: an edit exactly that old is dropped, and one a second
  // newer is kept.
  const QDateTime thirtyDays = kNow.addSecs(-kBandActivityMaxAgeSeconds);
  EXPECT_TRUE(feedOf({song(u"1"_s, u"ann"_s, thirtyDays)}).isEmpty());
  EXPECT_EQ(feedOf({song(u"1"_s, u"ann"_s, thirtyDays.addSecs(1))}).size(), 1);
  // Alternating actors: nothing folds.
  QList<Song> many;
  // Even numbers are Bo's and odd ones Ann's, so each run has length one and 40 separate lines
  // reach the limit.
  for (int i = 0; i < 40; ++i) many << song(QString::number(i), i % 2 ? u"ann"_s : u"bo"_s, minutesAgo(i));
  EXPECT_EQ(feedOf(many).size(), kBandActivityMaxEvents);
  BandMemberInfo joined = member(u"cy"_s, u"Cy"_s);
  joined.joinedAt = minutesAgo(1);
  BandMemberInfo longAgo = member(u"di"_s, u"Di"_s);
  // A join is held to the same age limit as an edit, so Di's, exactly at the edge, gives no line.
  longAgo.joinedAt = thirtyDays;
  EXPECT_EQ(textsOf(feedOf({}, {}, {joined, longAgo})), QStringList{u"Cy joined the band"_s});
}

TEST(ActorLabel, LocalUserMembersTheirEarlierIdsAndFormerMembers) {
  EXPECT_EQ(resolveActorLabel(u"local-user"_s, kRoster), u"Local (before the band synced)");
  EXPECT_EQ(resolveActorLabel(u"guest-1"_s, kRoster), u"Ann");
  EXPECT_EQ(resolveActorLabel(u"gone"_s, kRoster), u"A former member");
  // An earlier id that is a current member's key stays that member's; two
  // members claiming one earlier id: the later wins.
  const QList<BandMemberInfo> roster{member(u"ann"_s, u"Ann"_s, {u"bo"_s, u"g"_s}), member(u"bo"_s, u"Bo"_s, {u"g"_s})};
  // Ann lists "bo" as an earlier id, yet a current key is matched first.
  EXPECT_EQ(resolveActorLabel(u"bo"_s, roster), u"Bo");
  EXPECT_EQ(resolveActorLabel(u"g"_s, roster), u"Bo");
}

class BandActivityContentTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    repos_ = std::make_unique<DriftRepositories>(db());
  }
  // The repositories are built on the fixture's database, so they are released before the base
  // class tears it down, after pending events have run.
  void TearDown() override {
    drainEvents();
    repos_.reset();
    LibraryFixture::TearDown();
  }
  std::unique_ptr<DriftRepositories> repos_;
};

TEST_F(BandActivityContentTest, EmitsTheFiveListsTogetherAndAgainOnEveryChange) {
  seedSongs(kSyncedBand, 3);
  // Removal is a flag on the row, not a delete: of three songs, two stay live and one counts as
  // removed. The last argument names the table written.
  exec(u"UPDATE songs SET deleted = 1 WHERE id = 'seed-band-synced-3'"_s, {}, {u"songs"_s});
  seedSetlists(kSyncedBand, 4);
  exec(u"UPDATE setlists SET deleted = 1 WHERE id = 'set-band-synced-4'"_s, {}, {u"setlists"_s});
  QList<BandActivityContent> seen;
  Stream<BandActivityContent> content = watchBandActivityContent(*repos_, kSyncedBand);
  Subscription first = content.listen([&](const BandActivityContent& c) { seen << c; });
  pumpUntil([&] { return !seen.isEmpty(); });
  // Gives a second, partial emission the chance to show up before the count is checked.
  drainEvents();
  ASSERT_EQ(seen.size(), 1) << "one emission once all five lists arrived";
  EXPECT_EQ(seen[0].songs.size(), 2);
  EXPECT_EQ(seen[0].removedSongs.size(), 1);
  EXPECT_EQ(seen[0].setlists.size(), 3);
  EXPECT_EQ(seen[0].removedSetlists.size(), 1);
  // An empty list still counts as arrived; otherwise the first emission would never come.
  EXPECT_TRUE(seen[0].notes.isEmpty());

  // One of the four setlists was flagged before, so the lists should settle at two live and two
  // removed.
  exec(u"UPDATE setlists SET deleted = 1 WHERE id = 'set-band-synced-3'"_s, {}, {u"setlists"_s});
  // Each list's query runs again on its own; the content follows both.
  pumpUntil([&] { return seen.back().removedSetlists.size() == 2 && seen.back().setlists.size() == 2; });
  EXPECT_EQ(seen.back().songs.size(), 2);
  // From here on the listener must stay silent, even though a song changes next.
  first.cancel();
  exec(u"UPDATE songs SET deleted = 1 WHERE id = 'seed-band-synced-2'"_s, {}, {u"songs"_s});
  drainEvents();
  const qsizetype after = seen.size();
  drainEvents();
  EXPECT_EQ(seen.size(), after) << "nothing after the last listener left";
}

}  // namespace
