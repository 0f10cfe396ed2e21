/*
 * Checks what sets notes apart from songs and setlists in syncing: which notes count as pending or
 * cached depends on the current owner, and purging one leaves no receipt. SetUp seeds five notes
 * that differ in member, visibility, band and pending state, and the tests compare the ids each
 * query picks. The owner is a member of the fixture that the store reads through a callback, so a
 * test can change it under a store it has already made.
 */
#include "repositories/note_sync_store.h"
#include "repositories/setlist_sync_store.h"
#include "repositories/song_sync_store.h"
#include "support/collected.h"
#include "sync_store_fixture.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class NoteSyncStoreTest : public SyncStoreFixture {
 protected:
  void SetUp() override {
    SyncStoreFixture::SetUp();
    addNote({.id = u"own"_s, .pending = true, .updatedAt = 200, .member = u"U"_s});
    addNote({.id = u"own-private"_s, .pending = true, .updatedAt = 100, .member = u"U"_s, .visibility = u"private"_s});
    addNote({.id = u"other"_s, .pending = true, .updatedAt = 50, .member = u"V"_s});
    addNote({.id = u"other-private"_s, .member = u"V"_s, .visibility = u"private"_s});
    addNote({.id = u"elsewhere"_s, .pending = true, .member = u"V"_s, .bandId = kLocalBand});
  }

  // The store asks `owner` afresh for every query.
  DriftNoteSyncStore notes() {
    // Captures the fixture, so the store must not outlive the test.
    return DriftNoteSyncStore(db(), [this] { return owner; });
  }

  std::optional<QString> owner = u"U"_s;
};

TEST_F(NoteSyncStoreTest, WithAnOwnerOnlyTheOwnersNotesArePending) {
  const DriftNoteSyncStore store = notes();
  // Oldest first: 100 before 200. "other" belongs to V and is left out, although it is pending and
  // older than both.
  EXPECT_EQ(runTask(store.dirtyIds(kSyncedBand)), (QStringList{u"own-private"_s, u"own"_s}));
  Collected<qint64> owned(store.watchDirtyCount(kSyncedBand));
  EXPECT_EQ(owned.waitFor(1), 2);

  // Without an owner the pending notes of all members count, so "other" with its 50 comes first.
  // "other-private" is not pending and "elsewhere" is in another band.
  owner.reset();
  EXPECT_EQ(runTask(store.dirtyIds(kSyncedBand)), (QStringList{u"other"_s, u"own-private"_s, u"own"_s}));
  Collected<qint64> everyone(store.watchDirtyCount(kSyncedBand));
  EXPECT_EQ(everyone.waitFor(1), 3);
}

TEST_F(NoteSyncStoreTest, CachedBandNotesAreOtherMembersBandNotes) {
  const DriftNoteSyncStore store = notes();
  // Neither U's own notes, nor V's private one, nor the one in the local band are included.
  EXPECT_EQ(runTask(store.cachedBandNoteIds(kSyncedBand)), QStringList{u"other"_s});
  owner.reset();
  // With no owner there is no telling which notes are other members', so the list is empty.
  EXPECT_TRUE(runTask(store.cachedBandNoteIds(kSyncedBand)).isEmpty());
}

TEST_F(NoteSyncStoreTest, PurgeOfANoteCountsWithoutAReceiptSongsAndSetlistsLeaveOne) {
  addSong({.id = u"s"_s});
  addSetlist({.id = u"l"_s});

  EXPECT_EQ(runTask(notes().purge(u"own"_s)), 1);
  // The row is already gone, so the count is 0.
  EXPECT_EQ(runTask(notes().purge(u"own"_s)), 0);
  EXPECT_EQ(count(u"notes"_s, u"id = 'own'"_s), 0);
  EXPECT_FALSE(storedSetting(u"sync.purged."_s + kSyncedBand));

  runTask(DriftSongSyncStore(db()).purge(u"s"_s));
  runTask(DriftSetlistSyncStore(db()).purge(u"l"_s));

  EXPECT_EQ(count(u"songs"_s), 0);
  EXPECT_EQ(count(u"setlists"_s), 0);
  const Value receipts = parseJson(*storedSetting(u"sync.purged."_s + kSyncedBand));
  // The receipts hold both ids under one setting for the band, in the order of the purges.
  EXPECT_EQ(receipts.toMap().keys(), (std::vector<QString>{u"s"_s, u"l"_s}));
}

TEST_F(NoteSyncStoreTest, AMergedNoteIsStoredWithItsOwnerAndSyncedNow) {
  const ValueMap fields = {{u"songId"_s, Value(u"song"_s)},     {u"ownerUid"_s, Value(u"V"_s)},
                           {u"visibility"_s, Value(u"band"_s)}, {u"lineAnchor"_s, Value(3)},
                           {u"body"_s, Value(u"Merged"_s)},     {u"updatedAt"_s, Value(qint64(7'000))}};
  MergedWrite write = mergedWrite(u"new"_s, fields, std::nullopt, true);
  write.base = fields;

  ASSERT_TRUE(runTask(notes().applyMerged(kSyncedBand, write)));

  const ResultRow stored = row(u"notes"_s, u"new"_s);
  EXPECT_EQ(stored.at(u"member_id"_s), SqlValue(u"V"_s));
  EXPECT_EQ(stored.at(u"song_id"_s), SqlValue(u"song"_s));
  EXPECT_EQ(stored.at(u"line_anchor"_s), SqlValue(3));
  // The field is in milliseconds and the column in seconds: 7000 becomes 7.
  EXPECT_EQ(stored.at(u"updated_at"_s), SqlValue(7));
  EXPECT_EQ(stored.at(u"pending_sync"_s), SqlValue(1));
  EXPECT_EQ(stored.at(u"synced_at"_s), SqlValue(secs(now())));
  EXPECT_EQ(Value(parseJson(stored.at(u"sync_base_json"_s).toText())), Value(fields));
  // The same write is refused the second time, because the row now exists and no expected fields
  // are given.
  EXPECT_FALSE(runTask(notes().applyMerged(kSyncedBand, write)));
}

}  // namespace
