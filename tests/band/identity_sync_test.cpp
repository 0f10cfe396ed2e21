// The local identity following the sign-in state over the real library
// database in a temporary data folder.

#include "band/identity_sync.h"

#include "band/note_ownership.h"
#include "fakes/fake_auth_service.h"
#include "fakes/library_fixture.h"
#include "records/local_identity.h"
#include "repositories/drift_repositories.h"
#include "repositories/membership_repository.h"
#include "repositories/settings_string_set.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class IdentitySyncTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    LocalIdentity::resetForTesting();
    repos_ = std::make_shared<DriftRepositories>(db());
    seedSongs(kLocalBand, 2);
    exec(u"UPDATE songs SET updated_by = 'local-user'"_s, {}, {u"songs"_s});
    // uid-b's note in a cloud band where uid-b is a member, held back.
    runTask(repos_->memberships().create(NewMembership{.bandId = kSyncedBand,
                                                       .userId = u"uid-b"_s,
                                                       .displayName = u"B"_s,
                                                       .role = MembershipRole::Member,
                                                       .updatedBy = u"uid-b"_s}));
    exec(
        u"INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, updated_by, "
        u"pending_sync, deleted) VALUES ('note-b', ?, 'song', 'uid-b', 'band', 'text', 0, 'uid-b', 0, 0)"_s,
        {SqlValue(kSyncedBand)}, {u"notes"_s});
    mirror = syncIdentityToAuth(auth, repos_, LocalIdentity::instance());
  }
  void TearDown() override {
    mirror = {};
    drainEvents();
    repos_.reset();
    LocalIdentity::resetForTesting();
    LibraryFixture::TearDown();
  }
  qint64 songsBy(const QString& uid) { return count(u"songs"_s, u"updated_by = '"_s + uid + u"'"_s); }
  QStringList known(const char16_t* key) {
    return runTask(readSettingsStringSet(repos_->settings(), QStringView(key).toString()));
  }
  qint64 pendingNotes() { return count(u"notes"_s, u"pending_sync = 1"_s); }

  ScriptedAuthStates auth;
  Subscription mirror;
  std::shared_ptr<DriftRepositories> repos_;
};

TEST_F(IdentitySyncTest, AFirstSignInMigratesLocalUserAndASwitchReunitesTheNewUidsNotes) {
  LocalIdentity& identity = LocalIdentity::instance();
  EXPECT_FALSE(identity.authResolved().isFinished());

  // GIVEN nobody signed in WHEN a guest signs in THEN the identity follows at
  // once and the library's "local-user" rows become the guest's.
  auth.send(AuthUser{.uid = u"uid-a"_s, .isAnonymous = true});
  EXPECT_EQ(identity.uid(), u"uid-a"_s);
  EXPECT_TRUE(identity.isAnonymous());
  EXPECT_TRUE(identity.authResolved().isFinished());
  pumpUntil([&] { return known(kKnownAnonymousUidsKey).contains(u"uid-a"_s); });
  EXPECT_EQ(songsBy(u"uid-a"_s), 2);
  EXPECT_EQ(songsBy(u"local-user"_s), 0);

  // WHEN another account follows directly THEN nothing is migrated, and its
  // quarantined note syncs again.
  exec(u"UPDATE songs SET updated_by = 'local-user' WHERE id = 'seed-band-local-1'"_s, {}, {u"songs"_s});
  auth.send(AuthUser{.uid = u"uid-b"_s, .isAnonymous = false});
  EXPECT_EQ(identity.uid(), u"uid-b"_s);
  EXPECT_FALSE(identity.isAnonymous());
  pumpUntil([&] { return pendingNotes() == 1; });
  EXPECT_EQ(known(kKnownGoogleUidsKey), QStringList{u"uid-b"_s});
  EXPECT_EQ(songsBy(u"local-user"_s), 1);
  EXPECT_EQ(songsBy(u"uid-b"_s), 0);

  // WHEN the same account is announced again THEN its notes are not touched.
  exec(u"UPDATE notes SET pending_sync = 0"_s, {}, {u"notes"_s});
  auth.send(AuthUser{.uid = u"uid-b"_s, .isAnonymous = false});
  drainEvents();
  query(u"SELECT 1"_s);
  EXPECT_EQ(pendingNotes(), 0);
}

TEST_F(IdentitySyncTest, SigningOutClearsTheUidAndTouchesNoRowAndTheNextSignInMigratesAgain) {
  LocalIdentity& identity = LocalIdentity::instance();
  auth.send(std::nullopt);
  EXPECT_EQ(identity.uid(), std::nullopt);
  EXPECT_FALSE(identity.isAnonymous());
  EXPECT_TRUE(identity.authResolved().isFinished());
  drainEvents();
  query(u"SELECT 1"_s);
  EXPECT_EQ(songsBy(u"local-user"_s), 2);
  EXPECT_TRUE(known(kKnownAnonymousUidsKey).isEmpty());
  EXPECT_TRUE(known(kKnownGoogleUidsKey).isEmpty());

  auth.send(AuthUser{.uid = u"uid-b"_s});
  pumpUntil([&] { return pendingNotes() == 1; });
  EXPECT_EQ(songsBy(u"uid-b"_s), 2);
  auth.send(std::nullopt);
  EXPECT_EQ(identity.uid(), std::nullopt);
  // After a sign-out the next sign-in migrates what was written meanwhile.
  exec(u"UPDATE songs SET updated_by = 'local-user' WHERE id = 'seed-band-local-1'"_s, {}, {u"songs"_s});
  auth.send(AuthUser{.uid = u"uid-c"_s});
  pumpUntil([&] { return known(kKnownGoogleUidsKey).contains(u"uid-c"_s); });
  EXPECT_EQ(songsBy(u"uid-c"_s), 1);
}

}  // namespace
