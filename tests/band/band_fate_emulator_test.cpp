// Band fate over the real erasure store against the Firestore emulator: the
// receipts and markers it holds, written past the rules as "owner", decide
// what the manager does with a band before its sync applies removals.
#include "band/band_manager_fixture.h"

#include "fakes/fake_auth_service.h"
#include "support/firestore_emulator.h"
#include "support/run_task.h"
#include "sync/firestore_v1/firestore_messages.h"
#include "sync/firestore_v1/grpc_erasure_store.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Each test seeds a band locally, has the owner client write at most one document to the emulator,
// and only then builds a manager that reads as an ordinary user. One probe's answer is checked
// against the local tables, the marker sets and the log. A live band gives false and changes
// nothing. An erased one gives true and loses its songs and setlists, while a deleted one gives
// true and keeps them.
enum class Fate { live, erased, deleted };

struct FateCase {
  const char* name;
  // The document that exists on the server ("" for none); "%1" is the band.
  QString document;
  Fate fate;
};

class EmulatorFate : public BandManagerTest {
 protected:
  // The fake sign-in is scripted with a single token, so a client's identity is fixed when it is
  // built.
  std::shared_ptr<FirestoreGrpcClient> clientAs(const QString& token) {
    auto signIn = std::make_shared<FakeAuthService>(QList<FakeAuthService::Answer>{FakeAuthService::token(token)});
    return std::make_shared<FirestoreGrpcClient>(signIn, u"127.0.0.1"_s, emulator.port(), project, false,
                                                 FirestoreChannelOptions{100ms});
  }
  void writeAsOwner(const QString& path) {
    // Every path gets the same one-field body, so the cases differ only in where the document
    // lies.
    const ValueMap fields{{u"at"_s, Value(qint64(1'700'000'000'000))}};
    runTask(owner->commit(encodeMergeCommit(owner->database(), owner->documentName(path), remoteFieldsOf(fields))),
            30s);
  }
  // The manager asking the emulator as `uid`.
  void askAs(const QString& uid) {
    auth->signIn(uid);
    erasureStore = std::make_shared<GrpcErasureStore>(clientAs(FirestoreEmulator::unsignedToken(uid)));
    manager = makeManager();
  }

  FirestoreEmulator& emulator = FirestoreEmulator::shared();
  QString project = FirestoreEmulator::projectIdForCurrentTest();
  // Must stay below emulator and project: members are initialised in declaration order, and
  // clientAs reads both.
  std::shared_ptr<FirestoreGrpcClient> owner = clientAs(u"owner"_s);
};

class BandFateOnEmulator : public EmulatorFate, public ::testing::WithParamInterface<FateCase> {};

TEST_P(BandFateOnEmulator, TheServersDocumentsDecideTheBandsFate) {
  const FateCase& c = GetParam();
  seedSongs(kSyncedBand, 3);
  seedSetlists(kSyncedBand, 1);
  // With an entry the placeholder becomes the band's id, as in users/u1/erasures/band-synced.
  if (!c.document.isEmpty()) writeAsOwner(c.document.arg(kSyncedBand));
  askAs(u"u1"_s);

  const bool gone = runTask(manager->reconcileBandFateBeforeRemovals(kSyncedBand), 30s);
  EXPECT_EQ(gone, c.fate != Fate::live);
  EXPECT_EQ(erased->contains(kSyncedBand), c.fate == Fate::erased);
  EXPECT_EQ(deleted->contains(kSyncedBand), c.fate == Fate::deleted);
  // Erased and deleted bands both count as unsynced; the two checks above tell them apart.
  EXPECT_EQ(unsynced->contains(kSyncedBand), c.fate != Fate::live);
  EXPECT_EQ(count(u"songs"_s, u"band_id = 'band-synced' AND deleted = 0"_s), c.fate == Fate::erased ? 0 : 3);
  EXPECT_EQ(count(u"setlists"_s, u"band_id = 'band-synced'"_s), c.fate == Fate::erased ? 0 : 1);
  EXPECT_TRUE(bandRow(kSyncedBand)) << "the row stays for this run";
  // A failed read also yields false and would pass for a live band, so the log has to show that
  // the server really answered.
  EXPECT_FALSE(log->text().contains(u"probe failed"_s)) << log->text().toStdString();
}

// The last two cases are near misses: a receipt under u2 and a marker for band-synced-other must
// not touch band-synced when u1 asks.
INSTANTIATE_TEST_SUITE_P(Documents, BandFateOnEmulator,
                         ::testing::Values(FateCase{"TheUsersErasureReceipt", u"users/u1/erasures/%1"_s, Fate::erased},
                                           FateCase{"TheBandsErasureMarker", u"erased_bands/%1"_s, Fate::erased},
                                           FateCase{"TheBandsDeletionMarker", u"deleted_bands/%1"_s, Fate::deleted},
                                           FateCase{"Nothing", u""_s, Fate::live},
                                           FateCase{"AnotherUsersReceipt", u"users/u2/erasures/%1"_s, Fate::live},
                                           FateCase{"AnotherBandsMarkers", u"erased_bands/%1-other"_s, Fate::live}),
                         [](const ::testing::TestParamInfo<FateCase>& info) { return std::string(info.param.name); });

// A refused read is no answer: the removal probe yields false, logs why,
// and the next probe asks again.
TEST_F(EmulatorFate, ARefusedReadLeavesTheBandAloneAndIsAskedAgain) {
  seedSongs(kSyncedBand, 2);
  // The marker is really there, so a read that got through would have found the band erased.
  writeAsOwner(u"erased_bands/"_s + kSyncedBand);
  askAs(u"intruder"_s);
  EXPECT_FALSE(runTask(manager->reconcileBandFateBeforeRemovals(kSyncedBand), 30s));
  EXPECT_FALSE(runTask(manager->reconcileBandFateBeforeRemovals(kSyncedBand), 30s));
  const QString text = log->text();
  // Two entries for two probes show that a refusal is not remembered as an answer.
  EXPECT_EQ(text.count(u"Band fate: band-synced removal-batch probe failed: "_s), 2) << text.toStdString();
  EXPECT_TRUE(text.contains(u"PERMISSION_DENIED"_s)) << text.toStdString();
  EXPECT_FALSE(erased->contains(kSyncedBand));
  EXPECT_EQ(count(u"songs"_s, u"band_id = 'band-synced' AND deleted = 0"_s), 2);
}

}  // namespace
}  // namespace qv::test
