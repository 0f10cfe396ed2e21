/*
 * Checks the JSON index that lists backup snapshots: reading it leniently, writing it in a fixed
 * form, and combining several indexes. Decoding drops entries it cannot use and replaces odd
 * members with fallbacks, so a damaged index gives fewer entries instead of an error. The account
 * slot is special throughout: every other slot counts as legacy, and the stored legacy count tells
 * a reader whether an archive needs to be consulted.
 */
#include "backup/snapshot_index.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

DeviceSnapshotSummary summary(const QString& slotId, const QString& deviceId, qint64 songs = 1) {
  DeviceSnapshotSummary s;
  s.slotId = slotId;
  s.deviceId = deviceId;
  s.deviceName = deviceId + u" name"_s;
  // The 123 milliseconds make a loss of precision show up in the round trip.
  s.backedUpAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
  s.library.bandNames = {u"Band"_s};
  s.library.songCount = songs;
  return s;
}

TEST(SnapshotIndex, DecodingIsLenient) {
  const struct {
    const char* name;
    QString text;
    QStringList slotIds;
  } cases[] = {
      {"not JSON", u"{oops"_s, {}},
      {"an array", u"[]"_s, {}},
      {"snapshots as an object", uR"({"snapshots":{"slotId":"account"}})"_s, {}},
      {"an entry of an earlier release lists under its device",
       uR"({"snapshots":[{"deviceId":"dev-a","backedUpAt":5}]})"_s,
       {u"dev-a"_s}},
      {"an empty slot id takes the device id",
       uR"({"snapshots":[{"slotId":"","deviceId":"dev-b","backedUpAt":5}]})"_s,
       {u"dev-b"_s}},
      {"backedUpAt as text is dropped",
       uR"({"snapshots":[{"slotId":"account","deviceId":"d","backedUpAt":"5"},{"slotId":"x","deviceId":"d","backedUpAt":6}]})"_s,
       {u"x"_s}},
      {"no device id is dropped", uR"({"snapshots":[{"slotId":"account","backedUpAt":5}, 7]})"_s, {}},
  };
  // Only slot ids are compared, in order, so each case states which entries survive. An unusable
  // document gives an empty list, while an unusable entry does not take its neighbours with it.
  for (const auto& c : cases) {
    QStringList ids;
    for (const DeviceSnapshotSummary& s : SnapshotIndex::decode(c.text).snapshots) ids << s.slotId;
    EXPECT_EQ(ids, c.slotIds) << c.name;
  }
}

TEST(SnapshotIndex, DecodingReadsEachMemberOrItsFallback) {
  // Several members have the wrong type on purpose: a number as device name, a number among the
  // band names, a fractional song count and a setlist count given as text. The unknown version 9
  // does not stop the reading.
  const SnapshotIndex index = SnapshotIndex::decode(
      uR"({"version":9,"legacyCount":2,"snapshots":[{"deviceId":"d","deviceName":42,"backedUpAt":1700000000123,)"
      uR"("bandNames":["A",3,"B"],"songCount":2.5,"setlistCount":"3","noteCount":4,"pdfChartCount":5,)"
      uR"("songArtCount":6,"syncedBandCount":1,"localOnlySongCount":7}]})"_s);
  ASSERT_EQ(index.snapshots.size(), 1);
  const DeviceSnapshotSummary& s = index.snapshots.front();
  EXPECT_EQ(index.legacyCount, 2);
  // A device name that is not text falls back to the device id.
  EXPECT_EQ(s.deviceName, u"d"_s);
  EXPECT_EQ(s.backedUpAt, QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC));
  EXPECT_EQ(s.backedUpAt.timeSpec(), Qt::UTC);
  EXPECT_EQ(s.library.bandNames, (QStringList{u"A"_s, u"B"_s}));
  // Counts must be whole JSON numbers: 2.5 is not rounded and the text "3" is not converted, so
  // both give 0.
  EXPECT_EQ(s.library.songCount, 0);
  EXPECT_EQ(s.library.setlistCount, 0);
  EXPECT_EQ(s.library.noteCount, 4);
  EXPECT_EQ(s.library.localOnlySongCount, 7);
  // A fractional legacy count becomes no value rather than 0, because 0 would claim that there are
  // no legacy slots.
  EXPECT_EQ(SnapshotIndex::decode(uR"({"legacyCount":1.5,"snapshots":[]})"_s).legacyCount, std::nullopt);
}

TEST(SnapshotIndex, EncodingWritesTheMembersInTheirOrder_AndReadsBackTheSame) {
  SnapshotIndex index;
  index.snapshots = {summary(u"old-device"_s, u"old-device"_s), summary(u"account"_s, u"dev-1"_s, 3)};
  // The text is compared exactly, which fixes the order of the members. The legacy count of 1 is
  // worked out on encoding: of the two slots, only old-device is not the account.
  EXPECT_EQ(
      index.encode(),
      uR"({"version":1,"legacyCount":1,"snapshots":[)"
      uR"({"slotId":"old-device","deviceId":"old-device","deviceName":"old-device name","backedUpAt":1700000000123,)"
      uR"("bandNames":["Band"],"songCount":1,"setlistCount":0,"noteCount":0,"pdfChartCount":0,"songArtCount":0,)"
      uR"("syncedBandCount":0,"localOnlySongCount":0},)"
      uR"({"slotId":"account","deviceId":"dev-1","deviceName":"dev-1 name","backedUpAt":1700000000123,)"
      uR"("bandNames":["Band"],"songCount":3,"setlistCount":0,"noteCount":0,"pdfChartCount":0,"songArtCount":0,)"
      uR"("syncedBandCount":0,"localOnlySongCount":0}]})"_s);
  EXPECT_EQ(SnapshotIndex::decode(index.encode()).snapshots, index.snapshots);
}

TEST(SnapshotIndex, UpsertRemoveAndMerge) {
  SnapshotIndex index;
  index.snapshots = {summary(u"account"_s, u"a"_s), summary(u"legacy-1"_s, u"l"_s)};
  // The operations return a new index and leave the original as it was, which is why index can be
  // used again below. The replaced entry moves to the end, so the account is now second.
  const SnapshotIndex replaced = index.upsert(summary(u"account"_s, u"b"_s));
  ASSERT_EQ(replaced.snapshots.size(), 2);
  EXPECT_EQ(replaced.snapshots[0].slotId, u"legacy-1"_s);
  EXPECT_EQ(replaced.snapshots[1].deviceId, u"b"_s);
  EXPECT_EQ(index.remove(u"legacy-1"_s).slotIds(), QSet<QString>{u"account"_s});

  SnapshotIndex archive;
  archive.snapshots = {summary(u"legacy-1"_s, u"other"_s), summary(u"legacy-2"_s, u"l2"_s)};
  // Both sides hold legacy-1, so two and two entries merge to three. The receiver's entry wins,
  // keeping device l instead of other, and legacy-2 is added after the existing ones.
  const SnapshotIndex merged = index.mergedWith(archive);
  ASSERT_EQ(merged.snapshots.size(), 3);
  EXPECT_EQ(merged.snapshots[1].deviceId, u"l"_s);
  EXPECT_EQ(merged.snapshots[2].slotId, u"legacy-2"_s);
  EXPECT_EQ(merged.legacyOnly().slotIds(), (QSet<QString>{u"legacy-1"_s, u"legacy-2"_s}));

  SnapshotIndex accountOnly = SnapshotIndex::decode(
      uR"({"version":1,"legacyCount":0,"snapshots":[{"slotId":"account","deviceId":"a","backedUpAt":1}]})"_s);
  EXPECT_TRUE(accountOnly.declaresNoLegacy());
  EXPECT_FALSE(index.declaresNoLegacy());
  // Without a stored count the answer is no, even though the account is the only slot: an index
  // that says nothing about legacy slots must not be read as having none.
  accountOnly.legacyCount.reset();
  EXPECT_FALSE(accountOnly.declaresNoLegacy());
}

}  // namespace
