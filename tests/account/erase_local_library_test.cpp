// Erasing the local library after the account was deleted: nothing of any
// band is left, the trash included.

#include "account/erase_local_library.h"
#include "fakes/library_fixture.h"
#include "records/local_identity.h"
#include "repositories/drift_repositories.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Fills several bands, runs eraseLocalLibrary once and judges it by what is left in the tables and
// settings. fillBand writes most rows with plain SQL, so a row can start out trashed or pending,
// while repos is what the erase itself works through.
class EraseLocalLibraryTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    repos = std::make_shared<DriftRepositories>(db());
  }
  // The repositories are built on db(), so they are let go before the base fixture tears down.
  void TearDown() override {
    repos.reset();
    LibraryFixture::TearDown();
  }

  // Live and trashed songs, setlists and notes, a membership, song files
  // and a band setting.
  void fillBand(const QString& bandId) {
    seedSongs(bandId, 4);
    seedSetlists(bandId, 3);
    // For band-three this is seed-band-three-1. The chart row below hangs on this trashed song and
    // the audio reference on live song 3, so rows tied to songs in either state must go.
    const QString trashedSong = u"seed-"_s + bandId + u"-1"_s;
    exec(u"UPDATE songs SET deleted = 1 WHERE id = ?"_s, {trashedSong}, {u"songs"_s});
    exec(u"UPDATE setlists SET deleted = 1 WHERE id = ?"_s, {u"set-"_s + bandId + u"-1"_s}, {u"setlists"_s});
    // One live and one trashed note for the band, both on song 2 and both with pending_sync set,
    // so rows still marked as pending have to go as well.
    for (const auto& [suffix, deleted] : {std::pair{u"-live"_s, false}, {u"-gone"_s, true}}) {
      exec(
          u"INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, updated_by, "
          u"pending_sync, deleted) VALUES (?, ?, ?, 'u1', 'band', 'text', 0, 'u1', 1, ?)"_s,
          {u"note-"_s + bandId + suffix, bandId, u"seed-"_s + bandId + u"-2"_s, deleted}, {u"notes"_s});
    }
    exec(
        u"INSERT INTO memberships (id, band_id, user_id, display_name, role, updated_at, updated_by) "
        u"VALUES (?, ?, 'u1', 'Ann', 'leader', 0, 'u1')"_s,
        {u"m-"_s + bandId, bandId}, {u"memberships"_s});
    exec(u"INSERT INTO pdf_charts (song_id, file_name, byte_size, updated_at) VALUES (?, 'c.pdf', 3, 0)"_s,
         {trashedSong}, {u"pdf_charts"_s});
    exec(
        u"INSERT INTO local_audio_refs (song_id, file_path, file_name, updated_at) "
        u"VALUES (?, '/music/take.mp3', 'take.mp3', 0)"_s,
        {u"seed-"_s + bandId + u"-3"_s}, {u"local_audio_refs"_s});
    runTask(repos->settings().set(u"sync.purged."_s + bandId, u"[]"_s));
  }

  std::shared_ptr<DriftRepositories> repos;
};

// The request names kSyncedBand and an id without rows, yet kLocalBand and band-three must end up
// empty too: the ids passed in do not limit what is erased, and an unknown one must not make the
// call fail.
TEST_F(EraseLocalLibraryTest, LeavesNoBandContentMembershipOrTrashOfAnyBand) {
  addBand(u"band-three"_s, u"LOCAL1"_s);
  for (const QString& band : {kSyncedBand, kLocalBand, u"band-three"_s}) fillBand(band);
  // The retired cloud band is a tombstone by now; the request also names
  // one this device never had.
  exec(u"UPDATE bands SET deleted = 1 WHERE id = ?"_s, {kSyncedBand}, {u"bands"_s});

  runTask(eraseLocalLibrary({kSyncedBand, u"never-here"_s}, *repos, LocalIdentity::instance()));

  for (const QString& table :
       {u"bands"_s, u"songs"_s, u"setlists"_s, u"notes"_s, u"memberships"_s, u"pdf_charts"_s, u"local_audio_refs"_s}) {
    EXPECT_EQ(count(table), 0) << table.toStdString();
  }
  // Settings are not among the tables counted above, so a leftover would show only by looking up
  // each band's key.
  for (const QString& band : {kSyncedBand, kLocalBand, u"band-three"_s}) {
    EXPECT_FALSE(storedSetting(u"sync.purged."_s + band)) << band.toStdString();
  }
  EXPECT_TRUE(runTask(repos->allBandIds()).isEmpty());
}

}  // namespace
