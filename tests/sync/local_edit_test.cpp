/*
 * Plays a user's save against changes that arrived from the server in the meantime, over a real
 * library. A test stores a server version through the sync store, reads it as the version the
 * editor opened, stores a newer one and then saves an edit of the first. The save has to bring
 * together the opened version, the edit and the stored row; a chart that loses goes into a
 * conflict copy. Setlist entries go the same way, and preserveSongConflict is driven directly for
 * edits that the sync discards. Sync writes carry the local fields they expect and are refused
 * once the row has changed.
 */
#include "chordpro/metadata_edit.h"
#include "fakes/fake_timers.h"
#include "fakes/library_fixture.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "records/setlist_fields.h"
#include "records/song_fields.h"
#include "repositories/drift_repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/setlist_sync_store.h"
#include "repositories/song_repository.h"
#include "repositories/song_sync_store.h"
#include "support/run_task.h"
#include "sync/merge.h"
#include "sync/setlist_local_edit.h"
#include "sync/song_conflict_copy.h"
#include "sync/song_local_edit.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <memory>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

const QString kSongId = u"s1"_s;

class LocalEditTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // The identity is shared by the whole process, so it is reset before uid and device name are
    // set. Tests that check who made an edit, and on which device, rely on these two values.
    LocalIdentity::resetForTesting();
    LocalIdentity::instance().setUid(u"me"_s);
    LocalIdentity::instance().setUpdatedDevice(u"my pc"_s);
    repos_ = std::make_unique<DriftRepositories>(db());
  }
  void TearDown() override {
    repos_.reset();
    LibraryFixture::TearDown();
  }

  const Repositories& repos() { return *repos_; }

  // A song as another member wrote it on the server.
  Song serverSong(const QString& chart, const QString& title = u"Song"_s) {
    // Written by "other", so a test can tell by updatedBy whether the stored attribution or that
    // of the local user "me" came through.
    return Song{.id = kSongId,
                .bandId = kSyncedBand,
                .title = title,
                .artist = u"Artist"_s,
                .chordproBody = chart,
                .spotifyUrl = u"https://open.spotify.com/track/1"_s,
                .updatedAt = now(),
                .updatedBy = u"other"_s,
                .createdAt = now(),
                .createdBy = u"other"_s};
  }

  // Stores the server's copy of the song as the pull does, with its base.
  void syncIn(const Song& song) {
    // The first call for a song finds no state and expects no local row; a later call expects
    // exactly the fields now stored, so the write is accepted as a pull would be.
    const std::optional<SongSyncState> state = runTask(repos().songSync().stateOf(song.id));
    const ValueMap fields = songToFields(song);
    // The same fields stand for the merged result and for the server's document. Local and server
    // therefore agree after the write, and nothing is left to push.
    const MergedWrite write{.id = song.id,
                            .fields = fields,
                            .base = advanceMergeBase(state ? state->base : std::nullopt, fields, fields),
                            .pendingSync = false,
                            .expectedLocal = state ? std::optional(state->fields) : std::nullopt};
    ASSERT_TRUE(runTask(repos().songSync().applyMerged(kSyncedBand, write)));
  }

  // Dereferences the result, so the song must exist.
  Song stored(const QString& id = kSongId) { return *runTask(repos().songs().getById(id)); }
  // Finds copies by the song they point back to, whatever their own ids are.
  qint64 copies() { return count(u"songs"_s, u"conflict_of = '%1'"_s.arg(kSongId)); }

  Song save(const Song& old, const Song& edited) {
    return runTask(SongLocalEdit::updateLocalEdit(repos(), old, edited));
  }

  // Changes the chart and the editor but leaves the rest as opened, so other differences to the
  // stored row come from the server.
  static Song edit(const Song& song, const QString& chart) {
    return song.copyWith({.chordproBody = chart, .updatedBy = u"me"_s});
  }

 private:
  std::unique_ptr<DriftRepositories> repos_;
};

TEST_F(LocalEditTest, SavingUnchangedWritesNothing) {
  syncIn(serverSong(u"[C]la"_s));
  const Song old = stored();
  const SqlValue updatedAt = row(u"songs"_s, kSongId).at(u"updated_at"_s);
  // Moves the clock on so that a new time stamp would differ from the old one; the trace starts
  // after the sync write, whose statements must not count.
  clock.advanceMs(60'000);
  startTrace();

  const Song saved = save(old, old);

  for (const QString& statement : traced) {
    EXPECT_FALSE(statement.startsWith(u"UPDATE"_s) || statement.startsWith(u"INSERT"_s)) << statement.toStdString();
  }
  EXPECT_EQ(row(u"songs"_s, kSongId).at(u"updated_at"_s), updatedAt);
  EXPECT_EQ(row(u"songs"_s, kSongId).at(u"pending_sync"_s), SqlValue(false));
  EXPECT_EQ(saved.updatedAt, old.updatedAt);
}

TEST_F(LocalEditTest, ATitleEditOverAnotherMembersChartChangeKeepsTheirChartAndAttribution) {
  syncIn(serverSong(u"[C]one"_s));
  const Song old = stored();
  // Arrives after the editor opened the song, so the save starts from a version that is no longer
  // the stored one.
  syncIn(serverSong(u"[C]two"_s).copyWith({.updatedBy = u"third"_s}));

  const Song saved = save(old, old.copyWith({.title = u"New title"_s, .updatedBy = u"me"_s}));

  EXPECT_EQ(saved.title, u"New title"_s);
  EXPECT_EQ(saved.chordproBody, u"[C]two"_s);
  // The attribution belongs to whoever wrote the chart that is kept, so a title edit does not put
  // the local user's name on the third member's chart.
  EXPECT_EQ(saved.updatedBy, u"third"_s);
  EXPECT_EQ(stored().chordproBody, u"[C]two"_s);
  EXPECT_EQ(copies(), 0);
}

TEST_F(LocalEditTest, AChartEditOverAnotherMembersWorkChangeKeepsTheirsAsOneCopy) {
  syncIn(serverSong(u"[C]one"_s));
  const Song old = stored();
  // Both sides have now changed the chart itself, and the song can hold just one of them. The tag
  // shows that the copy takes their whole version along.
  syncIn(serverSong(u"[C]two"_s).copyWith({.tags = QStringList{u"rock"_s}}));

  const Song saved = save(old, edit(old, u"[C]mine"_s));

  EXPECT_EQ(saved.chordproBody, u"[C]mine"_s);
  EXPECT_EQ(saved.updatedBy, u"me"_s);
  // The copy's id follows from band, song and the chart that lost, so the test can work it out and
  // a repeated save finds the copy it made before.
  const QString copyId = conflictCopyId(kSyncedBand, kSongId, u"[C]two"_s);
  const Song copy = stored(copyId);
  EXPECT_EQ(copy.title, u"Song (conflicted copy)"_s);
  EXPECT_EQ(copy.conflictOf, kSongId);
  EXPECT_EQ(copy.chordproBody, u"[C]two"_s);
  EXPECT_EQ(copy.spotifyUrl, u"https://open.spotify.com/track/1"_s);
  EXPECT_EQ(copy.artist, u"Artist"_s);
  EXPECT_EQ(copy.tags, QStringList{u"rock"_s});
  EXPECT_EQ(copy.createdBy, u"other"_s);
  EXPECT_EQ(copy.updatedBy, u"other"_s);
  EXPECT_EQ(copy.bandId, kSyncedBand);
  // The copy was made on this device, so it has yet to be pushed.
  EXPECT_EQ(row(u"songs"_s, copyId).at(u"pending_sync"_s), SqlValue(true));

  // Saves once more from the same outdated version, while the row now holds the user's own chart.
  // That chart is no other member's work, and the count stays at 1.
  save(old, edit(old, u"[C]mine again"_s));
  EXPECT_EQ(copies(), 1);
}

TEST_F(LocalEditTest, AChartEditIsTheEditorsWhileStoredTagColoursStay) {
  syncIn(serverSong(u"[C]one"_s).copyWith({.tags = QStringList{u"rock"_s}, .tagColors = TagColorMap{{u"rock"_s, 3}}}));
  const Song old = stored();
  EXPECT_EQ(Value(songToFields(save(old, old))), Value(songToFields(old)));  // unchanged: the stored song
  // Sets the save apart from the sync write in time, so a chart stamp equal to now() can come from
  // this save alone.
  clock.advanceMs(90'000);

  // The edit brings colour 7 for a tag stored with 3. The chart is taken from the edit, the colour
  // from the stored row.
  const Song saved = save(old, edit(old, u"[C]mine"_s).copyWith({.tagColors = TagColorMap{{u"rock"_s, 7}}}));

  EXPECT_EQ(saved.updatedBy, u"me"_s);
  EXPECT_EQ(saved.chartUpdatedAt, now());
  EXPECT_EQ(saved.updatedDevice, u"my pc"_s);
  EXPECT_EQ(saved.tagColors, (TagColorMap{{u"rock"_s, 3}}));
  EXPECT_EQ(stored().tagColors, (TagColorMap{{u"rock"_s, 3}}));
}

// The other member changed the tempo from 90 to 120 and the user changed the words. The two
// changes do not collide, so the tempo is carried into the edited chart and no copy is needed.
TEST_F(LocalEditTest, ATempoChangeOfAnotherMemberIsCarriedIntoTheEditWithoutACopy) {
  const QString oldChart = u"{tempo: 90}\n[C]la"_s;
  syncIn(serverSong(oldChart));
  const Song old = stored();
  syncIn(serverSong(u"{tempo: 120}\n[C]la"_s));

  const Song saved = save(old, edit(old, u"{tempo: 90}\n[C]la la"_s));

  // The tempo line was written anew, which is why it lacks the space of the original, and the
  // tempo field follows the chart.
  EXPECT_EQ(saved.chordproBody, u"{tempo:120}\n[C]la la"_s);
  EXPECT_EQ(saved.tempo, 120);
  // The parent is the chart the editor opened with tempo 90, not the one with 120 that was stored
  // when the save ran.
  EXPECT_EQ(saved.chartParentHash, chartBodyHash(oldChart));
  EXPECT_EQ(copies(), 0);
}

TEST_F(LocalEditTest, AFailedCopyNeverStopsTheSave) {
  syncIn(serverSong(u"[C]one"_s));
  const Song old = stored();
  syncIn(serverSong(u"[C]two"_s));
  // Refuses just the rows that are conflict copies, so the song itself can still be saved.
  refuseInserts(u"songs"_s, u"NEW.conflict_of IS NOT NULL"_s);

  testing::internal::CaptureStderr();
  const Song saved = save(old, edit(old, u"[C]mine"_s));
  const std::string log = testing::internal::GetCapturedStderr();

  // The user's edit goes first: the failure leaves a line in the log and costs the other member's
  // copy, not the save.
  EXPECT_EQ(saved.chordproBody, u"[C]mine"_s);
  EXPECT_EQ(stored().chordproBody, u"[C]mine"_s);
  EXPECT_EQ(copies(), 0);
  EXPECT_NE(log.find("Conflict copy failed for song s1: "), std::string::npos) << log;
}

TEST_F(LocalEditTest, ARepositoryErrorPassesOnAndLeavesNothingWritten) {
  syncIn(serverSong(u"[C]one"_s));
  const Song old = stored();
  syncIn(serverSong(u"[C]two"_s));
  // Three characters for the chord plus the full limit, so the chart is 3 over what is allowed.
  const QString tooLong = u"[C]"_s + QString(kSongChartLimit, u'x');

  // The stored chart has changed in the meantime, so this save also has a copy to make; the error
  // must undo that copy along with the edit.
  try {
    save(old, edit(old, tooLong));
    FAIL() << "no error";
  } catch (const InputLimitException& error) {
    EXPECT_FALSE(error.message().isEmpty());
  }
  EXPECT_EQ(stored().chordproBody, u"[C]two"_s);
  EXPECT_EQ(copies(), 0);  // the copy went back with the save's transaction
}

TEST_F(LocalEditTest, TheSyncWriteWaitsForTheSaveAndIsRefusedThenMergesAgain) {
  syncIn(serverSong(u"[C]one"_s));
  const Song old = stored();
  // Read before the save starts. These are the fields the sync write will expect to find, and they
  // are out of date as soon as the save is done.
  const SongSyncState before = *runTask(repos().songSync().stateOf(kSongId));
  const ValueMap server = songToFields(serverSong(u"[C]one"_s).copyWith({.title = u"Synced title"_s}));
  const MergedWrite syncWrite{.id = kSongId,
                              .fields = server,
                              .base = advanceMergeBase(before.base, server, server),
                              .pendingSync = false,
                              .expectedLocal = before.fields};

  // The save is started first and not awaited, so the sync write queues up behind it.
  auto saving = SongLocalEdit::updateLocalEdit(repos(), old, old.copyWith({.artist = u"Edited artist"_s}));
  auto syncing = repos().songSync().applyMerged(kSyncedBand, syncWrite);
  // By the time it gets its turn the artist has changed, so the expected fields no longer match.
  // Without that check the server's fields would overwrite the edit.
  EXPECT_FALSE(runTask(std::move(syncing)));
  runTask(std::move(saving));
  EXPECT_EQ(stored().artist, u"Edited artist"_s);

  // The engine reads the row again and merges: both changes survive.
  const SongSyncState now = *runTask(repos().songSync().stateOf(kSongId));
  // The refused write left the base alone. Measured against it, the row differs in the artist and
  // the server in the title, so the merge can take both.
  const MergeResult merged = mergeFields(songMergeConfig(), now.base, now.fields, server);
  // The artist is not on the server yet, so the row keeps the merge's push flag and expects the
  // fields just read.
  ASSERT_TRUE(runTask(
      repos().songSync().applyMerged(kSyncedBand, MergedWrite{.id = kSongId,
                                                              .fields = merged.fields,
                                                              .base = advanceMergeBase(now.base, merged.fields, server),
                                                              .pendingSync = merged.pendingPush,
                                                              .expectedLocal = now.fields})));
  EXPECT_EQ(stored().artist, u"Edited artist"_s);
  EXPECT_EQ(stored().title, u"Synced title"_s);
}

TEST_F(LocalEditTest, FillMissingDurationWritesTheLineOnlyWhereNoneIs) {
  syncIn(serverSong(u"{key: G}\n[C]la"_s));
  const std::optional<Song> filled = runTask(fillMissingSongDuration(repos(), 187, kSongId));
  ASSERT_TRUE(filled);
  // 187 seconds are 3 * 60 + 7, hence 3:07. The line goes below the directive already there and
  // above the first line of the song.
  EXPECT_EQ(filled->chordproBody, u"{key: G}\n{duration: 3:07}\n[C]la"_s);
  EXPECT_EQ(filled->durationSeconds, 187);
  EXPECT_EQ(stored().durationSeconds, 187);

  struct Case {
    const char* name;
    Song song;
  };
  // Each case has one reason to leave the song alone. A duration in the field is enough even
  // without a line in the chart, and a bare {duration} line counts although it has no value.
  const Case cases[] = {
      {"deleted", serverSong(u"[C]la"_s).copyWith({.deleted = true})},
      {"has a duration", serverSong(u"[C]la"_s).copyWith({.durationSeconds = qint64(200)})},
      {"has a duration line", serverSong(u"{duration}\n[C]la"_s)},
      {"missing", serverSong(u"[C]la"_s)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Song song = c.song;
    // A new id per case, so no case meets a row left by another; the "missing" one is not stored
    // at all.
    song.id = u"other-%1"_s.arg(++n);
    if (std::string(c.name) != "missing") syncIn(song);
    // Begins after the sync write, so that just the statements of the call under test are looked
    // at.
    startTrace();
    EXPECT_FALSE(runTask(fillMissingSongDuration(repos(), 187, song.id)));
    for (const QString& statement : traced) EXPECT_FALSE(statement.startsWith(u"UPDATE"_s)) << statement.toStdString();
  }
}

// Does for setlists what the base fixture does for songs, with the same identity and library.
class SetlistEditTest : public LocalEditTest {
 protected:
  // Works like syncIn: expects the fields now stored, or no row the first time, and leaves nothing
  // pending.
  void syncInSetlist(const QList<SetlistEntry>& entries) {
    const Setlist setlist{.id = u"set1"_s,
                          .bandId = kSyncedBand,
                          .name = u"Gig"_s,
                          .entries = entries,
                          .updatedAt = now(),
                          .updatedBy = u"other"_s};
    const std::optional<SetlistSyncState> state = runTask(repos().setlistSync().stateOf(setlist.id));
    const ValueMap fields = setlistToFields(setlist);
    ASSERT_TRUE(runTask(repos().setlistSync().applyMerged(
        kSyncedBand, MergedWrite{.id = setlist.id,
                                 .fields = fields,
                                 .base = advanceMergeBase(state ? state->base : std::nullopt, fields, fields),
                                 .pendingSync = false,
                                 .expectedLocal = state ? std::optional(state->fields) : std::nullopt})));
  }
  // Writes each entry as song@order, so one comparison covers both the sequence and the numbering.
  QStringList idsIn(const QList<SetlistEntry>& entries) {
    QStringList ids;
    for (const SetlistEntry& e : entries) ids << e.songId + u'@' + QString::number(e.order);
    return ids;
  }
};

TEST_F(SetlistEditTest, TheEditMergesWithWhatArrivedMeanwhile) {
  const QList<SetlistEntry> base = newSetlistEntriesAfter(0, {u"A"_s, u"B"_s});
  syncInSetlist(base);
  syncInSetlist(newSetlistEntriesAfter(0, {u"Y"_s, u"A"_s, u"B"_s}));

  // Opened as A, B; stored meanwhile as Y, A, B; edited to A, B, X. Both additions are kept in
  // their places, and the orders are counted anew from 0, so A moves from 0 to 1.
  const std::optional<Setlist> saved = runTask(SetlistLocalEdit::updateEntriesEdit(
      repos(), base, newSetlistEntriesAfter(0, {u"A"_s, u"B"_s, u"X"_s}), u"set1"_s, u"me"_s));

  ASSERT_TRUE(saved);
  EXPECT_EQ(idsIn(saved->entries), (QStringList{u"Y@0"_s, u"A@1"_s, u"B@2"_s, u"X@3"_s}));
  EXPECT_EQ(saved->updatedBy, u"me"_s);
  EXPECT_EQ(row(u"setlists"_s, u"set1"_s).at(u"pending_sync"_s), SqlValue(true));
}

// The setlist is not in the library, as after a purge while the editor was open. The save gives
// none and must not bring it back by an insert.
TEST_F(SetlistEditTest, APurgedSetlistGivesNoneAndWritesNothing) {
  startTrace();
  EXPECT_FALSE(runTask(
      SetlistLocalEdit::updateEntriesEdit(repos(), {}, newSetlistEntriesAfter(0, {u"A"_s}), u"gone"_s, u"me"_s)));
  for (const QString& statement : traced) {
    EXPECT_FALSE(statement.startsWith(u"UPDATE"_s) || statement.startsWith(u"INSERT"_s)) << statement.toStdString();
  }
}

TEST_F(SetlistEditTest, TheSyncWriteWaitsForTheSaveAndIsRefused) {
  const QList<SetlistEntry> base = newSetlistEntriesAfter(0, {u"A"_s});
  syncInSetlist(base);
  const SetlistSyncState before = *runTask(repos().setlistSync().stateOf(u"set1"_s));
  ValueMap server = before.fields;
  server.set(u"name"_s, Value(u"Renamed"_s));

  // Same order as for songs: the save is started first, the sync write waits behind it and is then
  // refused because the entries have changed.
  auto saving = SetlistLocalEdit::updateEntriesEdit(repos(), base, newSetlistEntriesAfter(0, {u"A"_s, u"B"_s}),
                                                    u"set1"_s, u"me"_s);
  auto syncing = repos().setlistSync().applyMerged(
      kSyncedBand,
      MergedWrite{
          .id = u"set1"_s, .fields = server, .base = server, .pendingSync = false, .expectedLocal = before.fields});
  EXPECT_FALSE(runTask(std::move(syncing)));
  runTask(std::move(saving));
  const Setlist setlist = *runTask(repos().setlists().getById(u"set1"_s));
  EXPECT_EQ(idsIn(setlist.entries), (QStringList{u"A@0"_s, u"B@1"_s}));
  // The refused write leaves no part of itself behind, so the new name has not arrived either.
  EXPECT_EQ(setlist.name, u"Gig"_s);
}

TEST(ConflictCopyIdTest, DerivesFromTheCodeUnitLengths) {
  EXPECT_EQ(conflictCopyId(u"b1"_s, u"s9"_s, u"x"_s), u"66d90a20-cbfa-8c49-90fb-6c613243395f"_s);
  // The emoji takes two UTF-16 code units, so this chart counts 3, where code points would give 2
  // and UTF-8 bytes 5. The ids are pinned because a changed derivation would give a copy that
  // already exists a second id.
  EXPECT_EQ(conflictCopyId(u"b1"_s, u"s9"_s, u"a😀"_s), u"1dea162e-3a02-8316-bf5d-7427e688e306"_s);
}

// Calls the preservation directly, as for an edit of this device that the sync is about to
// discard, and reads from table and log what became of it.
class PreserveConflictTest : public LocalEditTest {
 protected:
  // Starting point that meets every condition for a copy as long as the song is the actor's own.
  // The empty readServerDoc means that no server check is made; tests change single fields from
  // here.
  SongConflict conflict(const Song& song) {
    return SongConflict{.actor = u"me"_s,
                        .bandId = kSyncedBand,
                        .fields = songToFields(song),
                        .lost = {u"chordproBody"_s},
                        .songId = kSongId,
                        .readServerDoc = {},
                        .requireActor = true};
  }
  // Carries the actor's name as the last editor. With requireActor set, a version by somebody else
  // would not be kept.
  Song mine(const QString& chart) { return serverSong(chart).copyWith({.updatedBy = u"me"_s}); }

  // Runs the preservation and gives what it logged.
  std::string preserve(SongConflict c) {
    // Captures can't be nested, so a test that uses this must not have one of its own running.
    testing::internal::CaptureStderr();
    auto running = preserveSongConflict(std::move(c), repos().songs(), timers);
    runTask(std::move(running));
    return testing::internal::GetCapturedStderr();
  }

  // Handed to the preservation for its time limit, which passes when a test moves the clock and
  // not by waiting.
  FakeTimers timers;
};

TEST_F(PreserveConflictTest, NothingIsKeptThatMustNotBe) {
  struct Case {
    const char* name;
    SongConflict conflict;
  };
  SongConflict notLost = conflict(mine(u"[C]a"_s));
  notLost.lost = {};
  // Each case breaks one condition of the starting point: the editor, the lost chart field, a
  // chart with more than white space, and a song that is not deleted.
  const Case cases[] = {
      {"another member's version", conflict(serverSong(u"[C]a"_s))},
      {"nothing lost", notLost},
      {"blank chart", conflict(mine(u"  \n "_s))},
      {"deleted", conflict(mine(u"[C]a"_s).copyWith({.deleted = true}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    preserve(c.conflict);
    // Counts the whole table, because the original song was never stored here either.
    EXPECT_EQ(count(u"songs"_s), 0);
  }
}

TEST_F(PreserveConflictTest, ACopyIsMadeOnceAndLogged) {
  const std::string log = preserve(conflict(mine(u"[C]a"_s)));
  EXPECT_NE(log.find("Sync conflict on song s1: kept the remote chart, preserved this device's discarded edit as "
                     "\"Song (conflicted copy)\" (issue #51)"),
            std::string::npos)
      << log;
  // The same chart leads to the same id, so a conflict reported twice still leaves one copy.
  preserve(conflict(mine(u"[C]a"_s)));
  EXPECT_EQ(copies(), 1);

  // A title that already says so gets no second suffix.
  preserve(conflict(mine(u"[C]b"_s).copyWith({.title = u"Song (conflicted copy)"_s})));
  EXPECT_EQ(stored(conflictCopyId(kSyncedBand, kSongId, u"[C]b"_s)).title, u"Song (conflicted copy)"_s);
}

QCoro::Task<std::optional<ValueMap>> answer(std::optional<ValueMap> record) { co_return record; }
QCoro::Task<std::optional<ValueMap>> refuse() {
  throw std::runtime_error("server down");
  // Never reached, but it makes the function a coroutine: the error then appears when the task is
  // awaited, as a failing server read would.
  co_return std::nullopt;
}
// The parameter lives in the coroutine's frame, so the promise stays alive for as long as the read
// is waiting on it.
QCoro::Task<std::optional<ValueMap>> hang(std::shared_ptr<QPromise<void>> never) {
  auto future = never->future();
  co_await future;
  co_return std::nullopt;
}

TEST_F(PreserveConflictTest, TheServerCheckStopsAStaleCopyAndAFailedCheckMintsIt) {
  SongConflict stale = conflict(mine(u"[C]a"_s));
  stale.readServerDoc = [](QString, QString) {
    // The server still has the very chart that is said to be lost, so nothing was lost and a copy
    // would just be a duplicate.
    return answer(ValueMap{{u"chordproBody"_s, Value(u"[C]a"_s)}, {u"deleted"_s, Value(false)}});
  };
  const std::string staleLog = preserve(stale);
  EXPECT_NE(staleLog.find("Sync conflict on song s1: the server still holds this device's body - stale frame, no copy "
                          "minted (issue #7286)"),
            std::string::npos)
      << staleLog;
  EXPECT_EQ(copies(), 0);

  // The same chart as before, but now the check cannot answer. In doubt the copy is made, since a
  // spare copy does less harm than a lost edit.
  SongConflict failing = conflict(mine(u"[C]a"_s));
  failing.readServerDoc = [](QString, QString) { return refuse(); };
  const std::string failedLog = preserve(failing);
  EXPECT_NE(failedLog.find("Conflict copy server check failed for song s1, minting: server down"), std::string::npos)
      << failedLog;
  EXPECT_EQ(copies(), 1);

  auto never = std::make_shared<QPromise<void>>();
  never->start();
  // Another chart, and with it another copy id; with the first chart the count could not rise to
  // 2.
  SongConflict hung = conflict(mine(u"[C]b"_s));
  hung.readServerDoc = [never](QString, QString) { return hang(never); };
  // Not done through preserve(), which waits for the end: here the clock has to be moved while the
  // check is still hanging.
  testing::internal::CaptureStderr();
  auto running = preserveSongConflict(hung, repos().songs(), timers);
  // The limit's timer must be running before the clock moves, or the advance would pass it by and
  // the task would hang.
  pumpUntil([&] { return timers.pending() > 0; });
  timers.advance(kConflictServerCheckLimit);
  runTask(std::move(running));
  const std::string hungLog = testing::internal::GetCapturedStderr();
  EXPECT_NE(hungLog.find("Conflict copy server check failed for song s1, minting: "), std::string::npos) << hungLog;
  EXPECT_EQ(copies(), 2);
  // Lets the abandoned read run to its end while the objects of the test still exist.
  never->finish();
  drainEvents();
}

}  // namespace
