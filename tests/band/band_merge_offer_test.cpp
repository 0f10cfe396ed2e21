// The local band merge offer: the pristine test, what would move, where it
// may go, the duplicates there, and the answers per band and user.
#include "band/local_band_merge_offer.h"

#include "band/band_manager_fixture.h"
#include "repositories/membership_repository.h"
#include "repositories/note_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using namespace Qt::StringLiterals;

// Starts each test with u1 leading the synced band, so one merge target exists from the outset.
// Whether an offer appears then depends on what the test puts into the local band.
class MergeOfferTest : public BandManagerTest {
 protected:
  void SetUp() override {
    BandManagerTest::SetUp();
    lead(kSyncedBand, u"u1"_s);
  }
  // Despite the name, another role can be passed, as the target test does to get a plain member.
  void lead(const QString& bandId, const QString& uid, MembershipRole role = MembershipRole::Leader) {
    runTask(repos().memberships().create(
        NewMembership{.bandId = bandId, .userId = uid, .displayName = u"Ann"_s, .role = role, .updatedBy = uid}));
  }
  // The id doubles as the setlist's name, so a test picks both with one argument.
  void addSetlist(const QString& id, const QString& entriesJson) {
    exec(
        u"INSERT INTO setlists (id, band_id, name, entries_json, updated_at, updated_by, deleted) "
        "VALUES (?, ?, ?, ?, 0, 'u', 0)"_s,
        {id, kLocalBand, id, entriesJson}, {u"setlists"_s});
  }
  std::optional<LocalBandMergeOffer> offer(const QString& uid = u"u1"_s) {
    return runTask(resolveLocalBandMergeOffer(repos(), std::nullopt, uid));
  }
};

TEST_F(MergeOfferTest, APristineBandOffersNothing) {
  addLocalSongs(kLocalBand, 2, u"sample-"_s, u"[\"Sample\"]"_s);
  // The songs above get the ids sample-1 and sample-2, so this setlist points at a sample song and
  // adds nothing of the user's own.
  addSetlist(u"Sample Songs"_s, u"[{\"songId\":\"sample-1\",\"order\":0}]"_s);
  EXPECT_TRUE(runTask(bandIsPristine(kLocalBand, repos())));
  EXPECT_FALSE(offer());
}

TEST_F(MergeOfferTest, WhatWouldMoveAndItsSummary) {
  // A setlist without entries is not sample-only, so it counts as the user's content and is enough
  // for an offer with no songs.
  addSetlist(u"empty"_s, u"[]"_s);
  std::optional<LocalBandMergeOffer> one = offer();
  ASSERT_TRUE(one);
  EXPECT_EQ(one->songCount, 0);
  EXPECT_EQ(one->setlistCount, 1);
  EXPECT_EQ(one->itemSummary(), u"1 setlist");
  EXPECT_EQ(one->targets.size(), 1);

  // The row is removed outright so that the note below is the only thing left to move. Notes alone
  // also bring an offer, and the summary names them without a number.
  exec(u"DELETE FROM setlists"_s, {}, {u"setlists"_s});
  runTask(repos().notes().create(NewNote{
      .bandId = kLocalBand, .body = u"count in"_s, .memberId = u"u1"_s, .songId = u"x"_s, .updatedBy = u"u1"_s}));
  ASSERT_TRUE(offer());
  EXPECT_EQ(offer()->itemSummary(), u"practice notes");

  // Filled in by hand to check the wording alone: both parts are joined with "and", a part with a
  // count of zero is dropped, and a count of 1 takes the singular.
  LocalBandMergeOffer counts{.localBand = band(kLocalBand), .songCount = 2, .setlistCount = 3};
  EXPECT_EQ(counts.itemSummary(), u"2 songs and 3 setlists");
  counts.setlistCount = 0;
  counts.songCount = 1;
  EXPECT_EQ(counts.itemSummary(), u"1 song");
}

TEST_F(MergeOfferTest, SampleOnlySetlists) {
  const QSet<QString> samples{u"s1"_s, u"s2"_s};
  Setlist setlist{.entries = {SetlistEntry{.songId = u"s1"_s}, SetlistEntry{.songId = u"s2"_s, .order = 1}}};
  EXPECT_TRUE(setlistIsSampleOnly(setlist, samples));
  // A break refers to no sample song, so adding one to two sample entries makes the setlist the
  // user's own.
  setlist.entries << SetlistEntry::breakEntry(u"Break"_s, 2);
  EXPECT_FALSE(setlistIsSampleOnly(setlist, samples));
  EXPECT_FALSE(setlistIsSampleOnly(Setlist{}, samples));
  // A sample song in the trash still counts as sample.
  addLocalSongs(kLocalBand, 1, u"sample-"_s, u"[\"Sample\"]"_s);
  exec(u"UPDATE songs SET deleted = 1 WHERE id = 'sample-1'"_s, {}, {u"songs"_s});
  EXPECT_EQ(runTask(sampleSongIdsIn(kLocalBand, repos())), QSet<QString>{u"sample-1"_s});
}

// Each rejected candidate fails in its own way: u1 is only a member, the band is listed as
// unsynced, the record is deleted, or the band is the local one. Just the synced band from SetUp
// remains.
TEST_F(MergeOfferTest, OnlyLiveSyncedBandsTheUserLeadsAreTargets) {
  addBand(u"b-member"_s, u"MEMBER"_s);
  lead(u"b-member"_s, u"u1"_s, MembershipRole::Member);
  addBand(u"b-unsynced"_s, u"UNSYNC"_s);
  lead(u"b-unsynced"_s, u"u1"_s);
  // writableCloudBands is given the repositories and no controller, so the unsynced ids have to be
  // in the stored setting.
  runTask(repos().settings().set(u"unsyncedBandIds"_s, u"b-unsynced"_s));
  addBand(u"b-deleted"_s, u"DELETE"_s);
  lead(u"b-deleted"_s, u"u1"_s);
  Band gone = band(u"b-deleted"_s);
  // Only this copy is marked, while the stored row stays live. The flag on the record passed in is
  // what rules the band out.
  gone.deleted = true;
  const QList<Band> targets = runTask(writableCloudBands(
      {band(kSyncedBand), band(u"b-member"_s), band(u"b-unsynced"_s), gone, band(kLocalBand)}, repos(), u"u1"_s));
  ASSERT_EQ(targets.size(), 1);
  EXPECT_EQ(targets[0].id, kSyncedBand);
  EXPECT_TRUE(runTask(writableCloudBands({band(kSyncedBand)}, repos(), u"someone-else"_s)).isEmpty());
}

TEST_F(MergeOfferTest, DuplicatesMatchByTrimmedLowerCaseTitleAndArtist) {
  // l1 matches c1 once " Song A " is trimmed and both fields are lower-cased. l2 shares its title
  // with c2 but the artists are One and Two, so it is no duplicate. That gives one duplicate,
  // while songCount still reports both local songs.
  exec(
      u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by) VALUES "
      "('l1', 'band-local', ' Song A ', 'ARTIST', 0, 'u'), ('l2', 'band-local', 'Song B', 'One', 0, 'u'), "
      "('c1', 'band-synced', 'song a', 'artist', 0, 'u'), ('c2', 'band-synced', 'Song B', 'Two', 0, 'u')"_s,
      {}, {u"songs"_s});
  const std::optional<LocalBandMergeOffer> found = offer();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->songCount, 2);
  EXPECT_EQ(found->duplicateCounts.value(kSyncedBand), 1);
}

TEST_F(MergeOfferTest, AnswersArePerBandAndUser) {
  EXPECT_FALSE(runTask(mergePromptAnswered(kLocalBand, repos(), u"u1"_s)));
  EXPECT_TRUE(runTask(markMergePromptAnswered(kLocalBand, repos(), u"u1"_s)));
  // Marking returns true only when it adds the answer. The repeat returns false, and the stored
  // list below still has a single entry.
  EXPECT_FALSE(runTask(markMergePromptAnswered(kLocalBand, repos(), u"u1"_s)));
  EXPECT_TRUE(runTask(mergePromptAnswered(kLocalBand, repos(), u"u1"_s)));
  EXPECT_FALSE(runTask(mergePromptAnswered(kLocalBand, repos(), u"u2"_s)));
  // Each entry joins band and uid with a bar, which is why the answer of u1 does not count for u2.
  EXPECT_EQ(storedSetting(u"localBandMergeAnswered"_s), u"[\"band-local|u1\"]"_s);
}

}  // namespace
}  // namespace qv::test
