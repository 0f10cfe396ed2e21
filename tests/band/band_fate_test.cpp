// Band fate: erased bands purged and later removed, manager-deleted bands
// kept, the memo and its forced probes, the gesture's limit and the
// markers that outlived their rows.
#include "band/band_manager_fixture.h"

#include "repositories/band_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using namespace Qt::StringLiterals;

// Drives the manager against a fake erasure store that counts its questions, which tells a fresh
// probe from an answer out of the memo. The probe before removals asks each time, while denials
// and the sweep can be answered by the memo. What a probe learns is kept in the marker sets, and
// the bootstrap of a later manager acts on it by removing the row. Clock and timers are moved by
// hand, so limits are tested without waiting.
TEST_F(BandManagerTest, Fate_WithoutAStoreNothingIsAskedOrStored) {
  manager = makeManager(/*withErasureStore=*/false);
  erasure->store.markBandErased(kSyncedBand);
  EXPECT_FALSE(runTask(manager->reconcileBandFateBeforeRemovals(kSyncedBand)));
  runTask(manager->reconcileErasureAfterDenial(kSyncedBand));
  EXPECT_EQ(erasure->questions, 0);
  EXPECT_EQ(storedSetting(u"erasedBandIds"_s), std::nullopt);
}

TEST_F(BandManagerTest, Fate_RemovalProbesAreForcedEvenWithinTheMemo) {
  EXPECT_FALSE(runTask(manager->reconcileBandFateBeforeRemovals(kSyncedBand)));
  // One probe may ask several questions, so their number is measured here. A second probe answered
  // by the memo would leave the count at first instead of doubling it.
  const int first = erasure->questions;
  EXPECT_GT(first, 0);
  EXPECT_FALSE(runTask(manager->reconcileBandFateBeforeRemovals(kSyncedBand)));
  EXPECT_EQ(erasure->questions, 2 * first);
}

TEST_F(BandManagerTest, Fate_AnErasedBandIsPurgedNowAndRemovedAtTheNextLaunch) {
  seedSongs(kSyncedBand, 3);
  seedSetlists(kSyncedBand, 2);
  // The band is active both in the stored setting and in the live value, so its removal must also
  // move the user to another band.
  runTask(repos().settings().set(u"activeBandId"_s, kSyncedBand));
  activeBand->setValue(kSyncedBand);
  erasure->store.markBandErased(kSyncedBand);
  EXPECT_TRUE(runTask(manager->reconcileBandFateBeforeRemovals(kSyncedBand)));
  // There is no filter on deleted here: the rows must be gone, not merely marked.
  EXPECT_EQ(count(u"songs"_s, u"band_id = 'band-synced'"_s), 0);
  EXPECT_EQ(count(u"setlists"_s, u"band_id = 'band-synced'"_s), 0);
  EXPECT_TRUE(bandRow(kSyncedBand)) << "the row stays for this run";
  EXPECT_TRUE(erased->contains(kSyncedBand));
  EXPECT_EQ(storedSetting(u"erasedBandIds"_s), kSyncedBand);
  EXPECT_TRUE(manager->carryOverFailures().contains(kSyncedBand));
  EXPECT_TRUE(unsynced->contains(kSyncedBand));
  EXPECT_TRUE(log->text().contains(u"Band fate: band-synced erased upstream - purging local content"_s));
  // Asked again in the same run: still erased, the row still there.
  EXPECT_TRUE(runTask(manager->reconcileBandFateBeforeRemovals(kSyncedBand)));
  EXPECT_TRUE(bandRow(kSyncedBand));

  // The next launch: a new manager's bootstrap sweep removes it.
  manager = makeManager();
  // The database and the marker sets carry over from the first manager; the repeated probe above
  // showed that the same manager leaves the row in place.
  runTask(manager->bootstrapFromCloud());
  EXPECT_FALSE(bandRow(kSyncedBand));
  EXPECT_FALSE(erased->contains(kSyncedBand));
  EXPECT_FALSE(unsynced->contains(kSyncedBand));
  EXPECT_EQ(activeBand->value(), kLocalBand);
  EXPECT_TRUE(log->text().contains(u"Band fate: band-synced removed from this device"_s));
}

TEST_F(BandManagerTest, Fate_AManagerDeletedBandKeepsItsContentAndIsToldOnce) {
  seedSongs(kSyncedBand, 2);
  erasure->store.markBandDeleted(kSyncedBand);
  EXPECT_TRUE(runTask(manager->reconcileBandFateBeforeRemovals(kSyncedBand)));
  EXPECT_TRUE(runTask(manager->reconcileBandFateBeforeRemovals(kSyncedBand)));
  EXPECT_EQ(count(u"songs"_s, u"band_id = 'band-synced' AND deleted = 0"_s), 2);
  EXPECT_TRUE(deleted->contains(kSyncedBand));
  EXPECT_TRUE(unsynced->contains(kSyncedBand));
  EXPECT_TRUE(stopped.contains(kSyncedBand));
  // Both probes returned true, yet the line appears once: the repeat gives the same answer without
  // telling it again.
  EXPECT_EQ(log->text().count(u"band-synced deleted by its manager - keeping the local copy"_s), 1);
}

TEST_F(BandManagerTest, Fate_TheEleventhDenialAsksNothingUnlessTheSweepAskedLast) {
  for (int i = 0; i < 10; ++i) runTask(manager->reconcileErasureAfterDenial(kSyncedBand));
  // Counted after the tenth denial, so the next check measures the eleventh alone.
  const int asked = erasure->questions;
  runTask(manager->reconcileErasureAfterDenial(kSyncedBand));
  EXPECT_EQ(erasure->questions, asked) << "the memo answers the eleventh";
  // A sweep question makes the next denial ask again.
  runTask(manager->reconcileErasures());
  EXPECT_EQ(erasure->questions, asked) << "the sweep itself is within the memo";
  // The same sweep asked nothing a moment ago; moving the clock by the full memo length is what
  // lets it ask now.
  clock.advanceMs(kBandFateMemoSeconds * 1000);
  runTask(manager->reconcileErasures());
  const int afterSweep = erasure->questions;
  EXPECT_GT(afterSweep, asked);
  // The clock has not moved since the sweep, so it is the sweep's question, not an expired memo,
  // that lets this denial ask.
  runTask(manager->reconcileErasureAfterDenial(kSyncedBand));
  EXPECT_GT(erasure->questions, afterSweep);
}

TEST_F(BandManagerTest, Fate_TheGestureProbeGivesUpAfterThreeSeconds) {
  // The store keeps its answer back until release, so only the time limit can end the probe.
  erasure->hold = true;
  auto answer = std::make_shared<std::optional<bool>>();
  // The lambda captures nothing because it is a temporary that is gone while its coroutine is
  // still suspended. Parameters live in the coroutine's frame, and the shared pointer keeps the
  // result alive for both sides.
  auto probing = [](QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
    out->emplace(co_await std::move(task));
  }(manager->probeBandFate(kSyncedBand), answer);
  drainEvents();
  // One millisecond short of the limit there must be no answer yet; the single millisecond added
  // below brings it.
  timers.advance(kBandFateGestureLimit - std::chrono::milliseconds(1));
  drainEvents();
  EXPECT_FALSE(answer->has_value());
  timers.advance(std::chrono::milliseconds(1));
  pumpUntil([&] { return answer->has_value(); });
  EXPECT_FALSE(**answer);
  EXPECT_TRUE(log->text().contains(u"Band fate: band-synced gesture probe gave no answer: "_s));
  // Lets the held question finish inside the test rather than stay suspended into tear-down.
  erasure->release();
  drainEvents();
}

TEST_F(BandManagerTest, Fate_AMarkerWhoseRowIsGoneIsCleared) {
  // No row is seeded for this id, so the marker is all the bootstrap has to clear.
  runTask(erased->markErased(u"gone-band"_s));
  runTask(manager->bootstrapFromCloud());
  EXPECT_FALSE(erased->contains(u"gone-band"_s));
  EXPECT_TRUE(log->text().contains(u"Band fate: gone-band marker outlived its band row - clearing"_s));
}

}  // namespace
}  // namespace qv::test
