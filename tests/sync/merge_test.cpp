/*
 * Tests of a three-way merge of field maps: a common base, this device's map and the server's map
 * go in, and the merged fields, a push flag and a set of lost fields come out. Small builders make
 * complete maps, a table then checks chosen cases, and further tests cover how the next base is
 * built and how a local edit is laid over newer stored data. The last part checks general rules
 * against maps from a seeded generator, so that one library gives the same cases on each run.
 * Results are mostly read through one helper that treats a missing key as null.
 */
#include "sync/merge.h"
#include "core/errors.h"
#include "records/song_fields.h"
#include "sync/setlist_entries_merge.h"

#include <gtest/gtest.h>
#include <random>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The charts share a chord and differ in their words, so swapping one for another counts as a
// rewrite, not as a directive change.
const QString kC0 = u"[C]one"_s;
const QString kC1 = u"[C]two"_s;
const QString kC2 = u"[C]three"_s;

Value h(const QString& chart) { return Value(chartBodyHash(chart)); }

// Every song field as songToFields gives it, with `changes` laid over.
ValueMap song(std::initializer_list<std::pair<QString, Value>> changes = {}) {
  // The base carries time 1 and the name "base". The helpers below stamp 2 and 3, so a merged
  // attribution shows which side it came from.
  Song s{.title = u"T"_s,
         .artist = u"A"_s,
         .chordproBody = u"[C]words"_s,
         .updatedAt = QDateTime::fromMSecsSinceEpoch(1, Qt::UTC),
         .updatedBy = u"base"_s};
  ValueMap fields = songToFields(s);
  // The changes go in last and therefore win. They may also add keys that are no song field, such
  // as `_chartHistory`.
  for (const auto& [key, value] : changes) fields.set(key, value);
  return fields;
}

// Takes the map by value, so the caller's copy keeps the key. It makes a key that is truly absent,
// which differs from one that holds null.
ValueMap without(ValueMap map, const QString& key) {
  map.remove(key);
  return map;
}

// This device's attribution, and another member's.
ValueMap mine(ValueMap map) {
  map.set(u"updatedBy"_s, Value(u"me"_s));
  map.set(u"updatedAt"_s, Value(qint64(2)));
  return map;
}
ValueMap theirs(ValueMap map) {
  map.set(u"updatedBy"_s, Value(u"them"_s));
  map.set(u"updatedAt"_s, Value(qint64(3)));
  return map;
}

Value list(std::initializer_list<Value> values) { return Value(ValueList(values)); }

Value entry(const QString& songId, qint64 order, const QString& key = {}) {
  ValueMap m{{u"songId"_s, Value(songId)}, {u"order"_s, Value(order)}};
  // An empty key leaves the field out instead of storing an empty text.
  if (!key.isEmpty()) m.set(u"keyOverride"_s, Value(key));
  return Value(m);
}

ValueMap setlist(const Value& entries) {
  return ValueMap{{u"name"_s, Value(u"Set"_s)},
                  {u"entries"_s, entries},
                  {u"updatedAt"_s, Value(qint64(1))},
                  {u"updatedBy"_s, Value(u"base"_s)},
                  {u"deleted"_s, Value(false)}};
}

ValueMap note(const QString& body) {
  return ValueMap{{u"songId"_s, Value(u"s1"_s)},       {u"ownerUid"_s, Value(u"u1"_s)},
                  {u"visibility"_s, Value(u"band"_s)}, {u"body"_s, Value(body)},
                  {u"updatedAt"_s, Value(qint64(1))},  {u"updatedBy"_s, Value(u"base"_s)},
                  {u"deleted"_s, Value(false)}};
}

// A missing key and a stored null read the same here. A test that must tell them apart has to ask
// `contains` instead.
Value at(const ValueMap& map, const QString& key) {
  const Value* v = map.get(key);
  return v ? *v : Value();
}

// One table case: the arguments of `mergeFields`, then what must come out. A base of `nullopt`
// means no common state is known, and `sent` holds writes this device has already sent.
struct Row {
  const char* name;
  MergeConfig config;
  std::optional<ValueMap> base;
  ValueMap local;
  ValueMap remote;
  QList<ValueMap> sent;
  ValueMap expected;  // the merged fields checked, null for an expected null
  bool pendingPush;
  QSet<QString> lost;
};

TEST(MergeFieldsTest, TableOfFieldMerges) {
  // The local list appends X, while the server puts Y in front and so moves A and B to 1 and 2.
  // The first row 8 expects whatever `mergeSetlistEntries` returns for these three, so it checks
  // that the merge is wired in, not the resulting order.
  const Value eb = list({entry(u"A"_s, 0), entry(u"B"_s, 1)});
  const Value el = list({entry(u"A"_s, 0), entry(u"B"_s, 1), entry(u"X"_s, 2)});
  const Value er = list({entry(u"Y"_s, 0), entry(u"A"_s, 1), entry(u"B"_s, 2)});
  // Both sides set a key on B, E here and F on the server. The merged list equals the server's, so
  // nothing is left to push and the attribution stays remote.
  const Value elEdit = list({entry(u"A"_s, 0), entry(u"B"_s, 1, u"E"_s)});
  const Value erEdit = list({entry(u"A"_s, 0), entry(u"B"_s, 1, u"F"_s)});
  // For row 11: the key goes from C to D here and the server adds a tempo line. Both survive in
  // the merged text, and `songKey` and `tempo` follow it.
  const ValueMap chartBase = song({{u"chordproBody"_s, Value(u"{key: C}\n[C]words"_s)}});
  // In row 6 the local title still has to be pushed, so `updatedAt` is 2, but a title is no chart
  // work, so `updatedBy` stays "them". In row 10 the local chart equals the base, yet it counts as
  // lost: it was pushed from here, and the server's chart names the older kC0 from the history as
  // its parent. In row 12 the duration line cannot be read, so `durationSeconds` becomes null
  // although all three maps hold 180.
  const Row rows[] = {
      {"1 both the same",
       songMergeConfig(),
       song({{u"title"_s, Value(u"T"_s)}}),
       song({{u"title"_s, Value(u"T2"_s)}}),
       song({{u"title"_s, Value(u"T2"_s)}}),
       {},
       {{u"title"_s, Value(u"T2"_s)}},
       false,
       {}},
      {"2 server lacks the field",
       songMergeConfig(),
       without(song(), u"spotifyUrl"_s),
       song({{u"spotifyUrl"_s, Value(u"s"_s)}}),
       without(song(), u"spotifyUrl"_s),
       {},
       {{u"spotifyUrl"_s, Value(u"s"_s)}},
       true,
       {}},
      {"3 no base: the server wins",
       songMergeConfig(),
       std::nullopt,
       song({{u"title"_s, Value(u"L"_s)}}),
       song({{u"title"_s, Value(u"R"_s)}}),
       {},
       {{u"title"_s, Value(u"R"_s)}},
       false,
       {}},
      {"3 no base: an echo keeps the local value",
       songMergeConfig(),
       std::nullopt,
       song({{u"title"_s, Value(u"L"_s)}}),
       song({{u"title"_s, Value(u"R"_s)}}),
       {ValueMap{{u"title"_s, Value(u"R"_s)}}},
       {{u"title"_s, Value(u"L"_s)}},
       true,
       {}},
      {"4 both changed the title",
       songMergeConfig(),
       song(),
       song({{u"title"_s, Value(u"L"_s)}}),
       song({{u"title"_s, Value(u"R"_s)}}),
       {},
       {{u"title"_s, Value(u"R"_s)}},
       false,
       {}},
      {"5 tags are whole values",
       songMergeConfig(),
       song({{u"tags"_s, list({Value(u"a"_s)})}}),
       song({{u"tags"_s, list({Value(u"a"_s), Value(u"b"_s)})}}),
       song({{u"tags"_s, list({Value(u"a"_s), Value(u"c"_s)})}}),
       {},
       {{u"tags"_s, list({Value(u"a"_s), Value(u"c"_s)})}},
       false,
       {}},
      {"6 different fields",
       songMergeConfig(),
       song(),
       mine(song({{u"title"_s, Value(u"L"_s)}})),
       theirs(song({{u"artist"_s, Value(u"R"_s)}})),
       {},
       {{u"title"_s, Value(u"L"_s)},
        {u"artist"_s, Value(u"R"_s)},
        {u"updatedBy"_s, Value(u"them"_s)},
        {u"updatedAt"_s, Value(qint64(2))}},
       true,
       {}},
      {"7 deleted on the server",
       songMergeConfig(),
       song(),
       mine(song()),
       theirs(song({{u"deleted"_s, Value(true)}})),
       {},
       {{u"deleted"_s, Value(true)}, {u"updatedBy"_s, Value(u"them"_s)}},
       false,
       {}},
      {"7 deleted here",
       songMergeConfig(),
       song(),
       mine(song({{u"deleted"_s, Value(true)}})),
       theirs(song()),
       {},
       {{u"deleted"_s, Value(true)}, {u"updatedBy"_s, Value(u"me"_s)}},
       true,
       {}},
      {"8 entries merged, attribution local",
       setlistMergeConfig(),
       setlist(eb),
       mine(setlist(el)),
       theirs(setlist(er)),
       {},
       {{u"entries"_s, mergeSetlistEntries(eb, el, er)}, {u"updatedBy"_s, Value(u"me"_s)}},
       true,
       {}},
      {"8 entries merged to the server's, attribution remote",
       setlistMergeConfig(),
       setlist(eb),
       mine(setlist(elEdit)),
       theirs(setlist(erEdit)),
       {},
       {{u"entries"_s, erEdit}, {u"updatedBy"_s, Value(u"them"_s)}},
       false,
       {}},
      {"9 notes: the server wins",
       noteMergeConfig(),
       note(u"b"_s),
       note(u"l"_s),
       note(u"r"_s),
       {},
       {{u"body"_s, Value(u"r"_s)}},
       false,
       {}},
      {"10 the server branched from an older chart",
       songMergeConfig(),
       song({{u"chordproBody"_s, Value(kC1)},
             {u"chartParentHash"_s, h(kC0)},
             {u"_chartHistory"_s, list({h(kC0)})},
             {u"_chartPushedHere"_s, Value(true)}}),
       mine(song({{u"chordproBody"_s, Value(kC1)}, {u"chartParentHash"_s, h(kC0)}})),
       theirs(song({{u"chordproBody"_s, Value(kC2)}, {u"chartParentHash"_s, h(kC0)}})),
       {},
       {{u"chordproBody"_s, Value(kC2)}, {u"chartParentHash"_s, h(kC0)}, {u"updatedBy"_s, Value(u"them"_s)}},
       false,
       {u"chordproBody"_s}},
      {"11 directive changes on both sides reconcile",
       songMergeConfig(),
       chartBase,
       song({{u"chordproBody"_s, Value(u"{key: D}\n[C]words"_s)}}),
       song({{u"chordproBody"_s, Value(u"{key: C}\n{tempo: 90}\n[C]words"_s)}}),
       {},
       {{u"chordproBody"_s, Value(u"{key:D}\n{tempo: 90}\n[C]words"_s)},
        {u"songKey"_s, Value(u"D"_s)},
        {u"tempo"_s, Value(qint64(90))}},
       true,
       {}},
      {"12 an unreadable duration line",
       songMergeConfig(),
       song({{u"durationSeconds"_s, Value(qint64(180))}}),
       song({{u"chordproBody"_s, Value(u"{key: D}\n[C]words"_s)}, {u"durationSeconds"_s, Value(qint64(180))}}),
       song({{u"chordproBody"_s, Value(u"{duration: soon}\n[C]words"_s)}, {u"durationSeconds"_s, Value(qint64(180))}}),
       {},
       {{u"chordproBody"_s, Value(u"{duration: soon}\n{key:D}\n[C]words"_s)}, {u"durationSeconds"_s, Value()}},
       true,
       {}},
      {"13 the server holds a chart this device sent",
       songMergeConfig(),
       song({{u"chordproBody"_s, Value(kC0)}}),
       mine(song({{u"chordproBody"_s, Value(kC2)}})),
       theirs(song({{u"chordproBody"_s, Value(kC1)}})),
       {ValueMap{{u"chordproBody"_s, Value(kC1)}}},
       {{u"chordproBody"_s, Value(kC2)}, {u"chartParentHash"_s, h(kC1)}, {u"updatedBy"_s, Value(u"me"_s)}},
       true,
       {}},
      {"14 both rewrote the chart on other parents",
       songMergeConfig(),
       song({{u"chordproBody"_s, Value(kC0)}}),
       song({{u"chordproBody"_s, Value(kC1)}, {u"chartParentHash"_s, h(kC0)}}),
       song({{u"chordproBody"_s, Value(kC2)}, {u"chartParentHash"_s, h(u"X"_s)}}),
       {},
       {{u"chordproBody"_s, Value(kC2)}},
       false,
       {u"chordproBody"_s}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // `sent` lets the merge recognise its own echo. In the second row 3 the server's title R was
    // sent from here, so the newer L stays and waits for a push. In row 13 the server holds the
    // sent kC1, so the local kC2 survives and takes kC1's hash as its parent. Row 14 has no such
    // write and the parents differ, so the server's chart wins and the local one is reported lost.
    const MergeResult result = mergeFields(row.config, row.base, row.local, row.remote, row.sent);
    // Fields that a row does not list go unchecked, so a row has to name each field it cares
    // about.
    for (const auto& [key, value] : row.expected) {
      EXPECT_EQ(at(result.fields, key), value)
          << key.toStdString() << ": " << at(result.fields, key).debugText().toStdString();
    }
    EXPECT_EQ(result.pendingPush, row.pendingPush);
    EXPECT_EQ(result.lost, row.lost);
  }
}

// A number in either field must raise an error that names the field, so that a bad document can be
// traced.
TEST(MergeFieldsTest, AChartOrParentHashThatIsNoTextIsRefusedByName) {
  for (const QString& field : {u"chordproBody"_s, u"chartParentHash"_s}) {
    SCOPED_TRACE(field.toStdString());
    const ValueMap bad = song({{field, Value(qint64(5))}});
    // Caught by hand because `EXPECT_THROW` gives no access to the message.
    try {
      mergeFields(songMergeConfig(), song(), song(), bad);
      FAIL() << "no error";
    } catch (const ArgumentError& error) {
      EXPECT_TRUE(error.message().contains(field)) << error.what();
    }
    // The bad value now sits in the base, which has to be checked as well as the server's map.
    EXPECT_THROW(mergeFields(songMergeConfig(), bad, song(), song({{u"title"_s, Value(u"x"_s)}})), ArgumentError);
  }
}

TEST(MergeFieldsTest, UntidyBookkeepingReadsAsEmpty) {
  // A history that is no list, and one whose entries are no texts, both
  // read as no history: the server chart is no loss then.
  for (const Value& history : {Value(u"oops"_s), list({Value(qint64(1)), Value(true)})}) {
    // Close to row 10 of the table, where a history holding kC0's hash made the chart a loss. Here
    // the history yields no hashes, so the server's parent kC0 matches nothing in it.
    const ValueMap base = song({{u"chordproBody"_s, Value(kC1)},
                                {u"chartParentHash"_s, h(kC0)},
                                {u"_chartHistory"_s, history},
                                {u"_chartPushedHere"_s, Value(true)}});
    const MergeResult result = mergeFields(songMergeConfig(), base, song({{u"chordproBody"_s, Value(kC1)}}),
                                           song({{u"chordproBody"_s, Value(kC2)}, {u"chartParentHash"_s, h(kC0)}}));
    EXPECT_TRUE(result.lost.isEmpty());
    EXPECT_TRUE(chartHistoryOf(base).isEmpty());
  }
}

// Two things can set the flag: the last argument, or a previous base whose pushed history holds
// the hash of the chart now on the server.
TEST(AdvanceMergeBaseTest, PushedHereFollowsTheSentFlagAndThePushedHistory) {
  const ValueMap remote = song({{u"chordproBody"_s, Value(kC1)}});
  EXPECT_EQ(at(advanceMergeBase(std::nullopt, remote, remote, true), u"_chartPushedHere"_s), Value(true));
  EXPECT_EQ(at(advanceMergeBase(std::nullopt, remote, remote), u"_chartPushedHere"_s), Value(false));
  // The pushed history holds kC1's hash and the server now has kC1, so the flag is true without
  // the sent argument.
  const ValueMap previous = song({{u"chordproBody"_s, Value(kC0)}, {u"_chartPushedHistory"_s, list({h(kC1)})}});
  EXPECT_EQ(at(advanceMergeBase(previous, remote, remote), u"_chartPushedHere"_s), Value(true));
}

TEST(AdvanceMergeBaseTest, HistoryKeepsTheNewest64WithDuplicates) {
  std::optional<ValueMap> base;
  QStringList bodies;
  // Each round feeds the last base back in. The first round has no earlier chart to record, so 70
  // rounds give 69 history entries, of which the oldest five are cut.
  for (int i = 0; i < 70; ++i) {
    // Two bodies alternate now and then, so the history holds duplicates.
    const QString body = i % 10 == 9 ? u"[C]again"_s : u"[C]v%1"_s.arg(i);
    bodies.push_back(body);
    const ValueMap remote = song({{u"chordproBody"_s, Value(body)}});
    base = advanceMergeBase(base, remote, remote);
  }
  const QStringList history = chartHistoryOf(base);
  ASSERT_EQ(history.size(), 64);
  // Newest first, and without the current chart: entry 0 is body 68, because body 69 is in the
  // base itself, and entry 63 is body 5.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(history[i], chartBodyHash(bodies[68 - i])) << i;
  // The repeated text sits at 9, 19 and so on up to 59 within the kept range, so it must occur six
  // times; removing duplicates would leave one.
  EXPECT_GT(history.count(chartBodyHash(u"[C]again"_s)), 1);
}

TEST(AdvanceMergeBaseTest, SameWorkGrowsWithDirectiveChangesAndEmptiesOnAWorkChange) {
  const ValueMap first = song({{u"chordproBody"_s, Value(u"[C]la"_s)}});
  const ValueMap keyed = song({{u"chordproBody"_s, Value(u"{key: D}\n[C]la"_s)}});
  const ValueMap rewritten = song({{u"chordproBody"_s, Value(u"[C]other"_s)}});

  // With no previous base there is nothing to record, and the keys are left out rather than set to
  // empty lists.
  const ValueMap b1 = advanceMergeBase(std::nullopt, first, first);
  EXPECT_FALSE(b1.contains(u"_chartSameWork"_s));
  EXPECT_FALSE(b1.contains(u"_chartHistory"_s));
  // Only a directive was added, so the earlier text still counts as the same work and its hash is
  // recorded.
  ValueMap b2 = advanceMergeBase(b1, keyed, keyed);
  EXPECT_EQ(at(b2, u"_chartSameWork"_s), list({h(u"[C]la"_s)}));
  // Non-text entries of a previous list are dropped on reading.
  b2.set(u"_chartSameWork"_s, list({h(u"[C]la"_s), Value(qint64(7))}));
  // New words start another work, so the whole key goes, not just its entries.
  EXPECT_FALSE(advanceMergeBase(b2, rewritten, rewritten).contains(u"_chartSameWork"_s));
  // Advancing to the same chart keeps the list as it was, apart from the number 7, which is
  // dropped.
  EXPECT_EQ(at(advanceMergeBase(b2, keyed, keyed), u"_chartSameWork"_s), list({h(u"[C]la"_s)}));
}

TEST(MergeLocalEditTest, AttributionMovesOnlyWithTheChartsWork) {
  // `stored` is what sync has put in place since the edit began, here with another member's
  // attribution.
  const ValueMap stored = song({{u"updatedBy"_s, Value(u"them"_s)}, {u"updatedDevice"_s, Value(u"their pc"_s)}});
  const ValueMap before = song();
  ValueMap titled = song({{u"title"_s, Value(u"New"_s)}, {u"updatedBy"_s, Value(u"me"_s)}});
  ValueMap rewritten = song({{u"chordproBody"_s, Value(u"[D]new words"_s)},
                             {u"updatedBy"_s, Value(u"me"_s)},
                             {u"updatedDevice"_s, Value(u"my pc"_s)},
                             {u"chartUpdatedAt"_s, Value(qint64(99))}});

  // The edit carries "me", but a new title is not chart work, so the stored "them" stays.
  const ValueMap a = mergeLocalEdit(before, stored, titled);
  EXPECT_EQ(at(a, u"title"_s), Value(u"New"_s));
  EXPECT_EQ(at(a, u"updatedBy"_s), Value(u"them"_s));
  // New chords and words are work, so the name, the device and the chart's time all come from the
  // edit.
  const ValueMap b = mergeLocalEdit(before, stored, rewritten);
  EXPECT_EQ(at(b, u"updatedBy"_s), Value(u"me"_s));
  EXPECT_EQ(at(b, u"updatedDevice"_s), Value(u"my pc"_s));
  EXPECT_EQ(at(b, u"chartUpdatedAt"_s), Value(qint64(99)));
}

TEST(MergeLocalEditTest, ASyncedFieldTheEditDidNotTouchKeepsTheSyncedValue) {
  const ValueMap before = song();
  const ValueMap stored = song({{u"artist"_s, Value(u"Synced"_s)}, {u"tempo"_s, Value(qint64(120))}});
  const ValueMap edited = song({{u"title"_s, Value(u"Edited"_s)}});
  // Comparing `before` with `edited` shows what the user touched. The artist is "A" in both, so
  // the stored "Synced" wins over the edit's stale "A"; the title differs and is taken from the
  // edit.
  const ValueMap merged = mergeLocalEdit(before, stored, edited);
  EXPECT_EQ(at(merged, u"artist"_s), Value(u"Synced"_s));
  EXPECT_EQ(at(merged, u"tempo"_s), Value(qint64(120)));
  EXPECT_EQ(at(merged, u"title"_s), Value(u"Edited"_s));
}

// ---- Properties over generated inputs --------------------------------------

const QStringList kCharts = {u"[C]one"_s, u"{key: D}\n[C]one"_s, u"[G]two"_s, u"{tempo: 90}\n[G]two"_s};

// Draws maps for the property tests from small pools of values, so that sides often agree by
// chance. All draws share one random state: an added, removed or reordered draw changes every case
// after it for that seed.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // The distribution includes both ends, hence `n - 1`. `n` must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // `pick(100)` gives 0 to 99, so 15 is true for 0 to 14, 0 is never true and 100 always is.
  bool coin(int percent = 50) { return pick(100) < percent; }

  Value text() { return coin(15) ? Value() : Value(QStringList{u"a"_s, u"b"_s, u"c"_s}[pick(3)]); }
  Value chart() { return Value(kCharts[pick(int(kCharts.size()))]); }
  // Hashes come from the same pool as the charts, so a generated parent can really match a
  // generated chart.
  Value hash() { return coin(30) ? Value() : h(kCharts[pick(int(kCharts.size()))]); }
  Value number() { return coin(20) ? Value() : Value(qint64(pick(3))); }
  Value smallList() {
    ValueList out;
    for (int i = pick(3); i > 0; --i) out.emplace_back(QStringList{u"a"_s, u"b"_s}[pick(2)]);
    return Value(out);
  }
  // Up to three entries. Song ids and orders may repeat and orders may leave gaps, so the entry
  // merge also meets untidy lists.
  Value entries() {
    ValueList out;
    for (int i = pick(4); i > 0; --i) {
      ValueMap e{{u"songId"_s, Value(QStringList{u"A"_s, u"B"_s, u"C"_s, u"break:x"_s}[pick(4)])},
                 {u"order"_s, Value(qint64(pick(5)))}};
      if (coin(30)) e.set(u"keyOverride"_s, Value(QStringList{u"C"_s, u"D"_s}[pick(2)]));
      out.emplace_back(e);
    }
    return Value(out);
  }
  Value hashList() {
    ValueList out;
    // Numbers and nulls are mixed in on purpose, since readers of these lists have to cope with
    // entries that are no texts.
    for (int i = pick(4); i > 0; --i) out.push_back(coin(15) ? Value(qint64(pick(9))) : hash());
    return Value(out);
  }

  // Gives each field a value of a fitting type. This matters most for the chart and its parent
  // hash, where a number makes the merge throw. A field not named here gets a text or null, so a
  // new field of another type needs a line of its own.
  Value valueFor(const QString& field) {
    if (field == u"chordproBody") return chart();
    if (field == u"chartParentHash") return hash();
    if (field == u"tags" || field == u"previous") return smallList();
    if (field == u"entries") return entries();
    if (field == u"deleted" || field == u"chartIsPdf") return Value(coin());
    if (field == u"tempo" || field == u"durationSeconds" || field == u"artRev" || field == u"updatedAt" ||
        field == u"createdAt" || field == u"chartUpdatedAt" || field == u"autoscrollSeconds" ||
        field == u"anchorOccurrence" || field == u"lineAnchor")
      return number();
    return text();
  }

  ValueMap mapFor(const MergeConfig& config, bool everyKey = false) {
    ValueMap m;
    for (const QString& f : config.fields) {
      // Each key is missing with a chance of 8 in 100 unless `everyKey` is set. A key that is
      // present can still hold null.
      if (everyKey || !coin(8)) m.set(f, valueFor(f));
    }
    return m;
  }

  // Each field of `from` changed with the given chance.
  ValueMap vary(const MergeConfig& config, const ValueMap& from, int percent) {
    ValueMap m = from;
    for (const QString& f : config.fields) {
      // The new value may equal the old one, so callers must compare values to learn whether a
      // field really changed.
      if (coin(percent)) m.set(f, valueFor(f));
    }
    return m;
  }

  ValueMap withBookkeeping(ValueMap base) {
    // One history in ten is a plain text instead of a list, which has to read as no history.
    if (coin(60)) base.set(u"_chartHistory"_s, coin(10) ? Value(u"x"_s) : hashList());
    if (coin(40)) base.set(u"_chartSameWork"_s, hashList());
    if (coin(60)) base.set(u"_chartPushedHere"_s, Value(coin()));
    if (coin(30)) base.set(u"_chartParentBody"_s, chart());
    return base;
  }

  // Up to two partial writes, each holding about a fifth of the fields and possibly none.
  QList<ValueMap> sentWrites(const MergeConfig& config) {
    QList<ValueMap> out;
    for (int i = pick(3); i > 0; --i) {
      ValueMap w;
      for (const QString& f : config.fields) {
        if (coin(20)) w.set(f, valueFor(f));
      }
      out.push_back(w);
    }
    return out;
  }

 private:
  std::mt19937 rng_;
};

constexpr int kCases = 3000;

const std::vector<std::pair<const char*, MergeConfig>>& configs() {
  // Built on the first call, so the configs do not depend on the order in which globals are set
  // up. The names serve only the failure trace.
  static const std::vector<std::pair<const char*, MergeConfig>> all = {
      {"songs", songMergeConfig()}, {"setlists", setlistMergeConfig()}, {"notes", noteMergeConfig()}};
  return all;
}

// Compares the given fields and nothing else, so bookkeeping keys in the result are ignored.
void expectSameOver(const QStringList& fields, const ValueMap& actual, const ValueMap& expected, int n) {
  for (const QString& f : fields) {
    EXPECT_EQ(at(actual, f), at(expected, f))
        << "case " << n << ", " << f.toStdString() << ": " << at(actual, f).debugText().toStdString() << " vs "
        << at(expected, f).debugText().toStdString();
  }
}

// When both sides agree, neither the base nor the sent writes may alter the result, cause a push
// or report a loss.
TEST(MergePropertiesTest, BothSidesAgreeingGiveThatMap) {
  for (const auto& [name, config] : configs()) {
    SCOPED_TRACE(name);
    Generator gen(11);
    for (int n = 0; n < kCases; ++n) {
      const std::optional<ValueMap> base =
          gen.coin(20) ? std::nullopt : std::optional(gen.withBookkeeping(gen.mapFor(config)));
      const ValueMap x = gen.mapFor(config);
      const MergeResult result = mergeFields(config, base, x, x, gen.sentWrites(config));
      expectSameOver(config.fields, result.fields, x, n);
      EXPECT_FALSE(result.pendingPush) << n;
      EXPECT_TRUE(result.lost.isEmpty()) << n;
      // Stops the whole test at the first failing case, as thousands of further failures would
      // bury it.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(MergePropertiesTest, AChangeOnlyOnTheServerIsTaken) {
  // Creation fields that the server lacks are filled in from here and pushed, even though nothing
  // else changed locally.
  const QStringList keptLocal = {u"createdAt"_s, u"createdBy"_s, u"createdDevice"_s, u"conflictOf"_s};
  for (const auto& [name, config] : configs()) {
    SCOPED_TRACE(name);
    Generator gen(23);
    for (int n = 0; n < kCases; ++n) {
      const ValueMap local = gen.mapFor(config);
      ValueMap remote = gen.vary(config, gen.mapFor(config, true), 100);
      // The chart is held equal because the random bookkeeping could otherwise make an unchanged
      // local chart count as lost, as in row 10 of the table.
      if (remote.contains(u"chordproBody"_s)) remote.set(u"chordproBody"_s, at(local, u"chordproBody"_s));
      const ValueMap base = gen.withBookkeeping(local);
      const MergeResult result = mergeFields(config, base, local, remote, gen.sentWrites(config));

      ValueMap expected = remote;
      bool pending = false;
      for (const QString& f : keptLocal) {
        if (!config.fields.contains(f) || !at(remote, f).isNull() || at(local, f).isNull()) continue;
        expected.set(f, at(local, f));
        pending = true;
      }
      const Value localAt = at(local, u"updatedAt"_s);
      const Value remoteAt = at(remote, u"updatedAt"_s);
      // A pending push takes the local time if there is one; with local 2 and server 1 the result
      // is 2. A server without a time falls back to the local one as well.
      if ((pending && !localAt.isNull()) || remoteAt.isNull()) expected.set(u"updatedAt"_s, localAt);
      expectSameOver(config.fields, result.fields, expected, n);
      EXPECT_EQ(result.pendingPush, pending) << n;
      EXPECT_TRUE(result.lost.isEmpty()) << n;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(MergePropertiesTest, AChangeOnlyHereIsKeptAndAttributedWhenItIsWork) {
  for (const auto& [name, config] : configs()) {
    SCOPED_TRACE(name);
    const bool songs = config.fields.contains(u"chordproBody"_s);
    Generator gen(37);
    for (int n = 0; n < kCases; ++n) {
      const ValueMap remote = gen.mapFor(config, true);
      const ValueMap local = gen.vary(config, remote, 30);
      // The remote map doubles as the base, so every difference comes from this device.
      const MergeResult result =
          mergeFields(config, gen.withBookkeeping(remote), local, remote, gen.sentWrites(config));

      bool changed = false;
      bool work = false;
      for (const QString& f : config.fields) {
        // These fields follow rules of their own and are neither compared nor counted as a change.
        if (QStringList{u"updatedAt"_s, u"updatedBy"_s, u"updatedDevice"_s, u"createdAt"_s, u"createdBy"_s,
                        u"createdDevice"_s, u"conflictOf"_s, u"chartUpdatedAt"_s, u"chartParentHash"_s, u"artRev"_s}
                .contains(f))
          continue;
        EXPECT_EQ(at(result.fields, f), at(local, f)) << n << " " << f.toStdString();
        const bool differs = !(at(local, f) == at(remote, f));
        changed = changed || differs;
        // For songs, only a changed deleted flag or a chart whose work changed moves the
        // attribution. In setlists and notes any compared field does.
        const bool authored =
            !songs || f == u"deleted" || (f == u"chordproBody" && songWorkChanged(f, at(remote, f), at(local, f)));
        if (differs && authored) work = true;
      }
      // Checked one way only: without a counted change a push can still be due, for instance for a
      // creation field that the server lacks.
      if (changed) {
        EXPECT_TRUE(result.pendingPush) << n;
      }
      EXPECT_EQ(at(result.fields, u"updatedBy"_s), at(work ? local : remote, u"updatedBy"_s)) << n;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(MergePropertiesTest, EachPlainFieldGoesToTheSideThatChangedItAndTheServerWinsBoth) {
  // Besides attribution and bookkeeping, this leaves out the chart and the three fields that
  // follow its directives, since a merged chart may give them a value neither side held.
  const QStringList skipped = {u"updatedAt"_s,       u"updatedBy"_s,      u"updatedDevice"_s, u"createdAt"_s,
                               u"createdBy"_s,       u"createdDevice"_s,  u"conflictOf"_s,    u"chartUpdatedAt"_s,
                               u"chartParentHash"_s, u"artRev"_s,         u"chordproBody"_s,  u"songKey"_s,
                               u"tempo"_s,           u"durationSeconds"_s};
  for (const auto& [name, config] : configs()) {
    SCOPED_TRACE(name);
    Generator gen(41);
    for (int n = 0; n < kCases; ++n) {
      const ValueMap base = gen.mapFor(config, true);
      const ValueMap local = gen.vary(config, base, 40);
      const ValueMap server = gen.vary(config, base, 40);
      const MergeResult result = mergeFields(config, base, local, server);
      for (const QString& f : config.fields) {
        if (skipped.contains(f) || config.fieldMergers.contains(f)) continue;
        const bool localChanged = !(at(local, f) == at(base, f));
        const bool serverChanged = !(at(server, f) == at(base, f));
        // With base a, local b and server c the result is c; if the server still holds a, it is b.
        const Value expected = serverChanged ? at(server, f) : localChanged ? at(local, f) : at(base, f);
        EXPECT_EQ(at(result.fields, f), expected) << n << " " << f.toStdString();
      }
      for (const ValueMap* side : {&local, &server}) {
        for (const auto& [key, value] : *side) {
          if (!config.fields.contains(key)) continue;
          const bool nullBoth = at(local, key).isNull() && at(server, key).isNull();
          // Uses `contains` because `at` would hide a dropped key. A key may vanish only when both
          // sides read as null.
          EXPECT_TRUE(result.fields.contains(key) || nullBoth) << n << " " << key.toStdString();
        }
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The chart is the one field whose local value may be reported as lost. The variants set up cases
// in which even that must not happen.
TEST(MergePropertiesTest, OnlyTheChartIsEverLostAndOnlyWhenItCouldBe) {
  const MergeConfig config = songMergeConfig();
  Generator gen(53);
  // Twice the usual number of cases, since they are spread over four variants.
  for (int n = 0; n < 2 * kCases; ++n) {
    const std::optional<ValueMap> base =
        gen.coin(10) ? std::nullopt : std::optional(gen.withBookkeeping(gen.mapFor(config, true)));
    ValueMap local = gen.mapFor(config, true);
    const ValueMap remote = gen.mapFor(config, true);
    QList<ValueMap> sent = gen.sentWrites(config);
    // 0 gives both sides the same chart, 1 makes the server's chart one that was sent from here, 2
    // leaves the local chart as in the base, and 3 changes nothing, so a loss is allowed.
    const int variant = gen.pick(4);
    if (variant == 0) local.set(u"chordproBody"_s, at(remote, u"chordproBody"_s));
    if (variant == 1) sent.push_back(ValueMap{{u"chordproBody"_s, at(remote, u"chordproBody"_s)}});
    std::optional<ValueMap> based = base;
    if (variant == 2 && based) {
      local.set(u"chordproBody"_s, at(*based, u"chordproBody"_s));
      // The flag has to be off, because an unchanged chart that was pushed from here can still be
      // lost.
      based->set(u"_chartPushedHere"_s, Value(false));
    }
    const MergeResult result = mergeFields(config, based, local, remote, sent);
    EXPECT_TRUE(result.lost.isEmpty() || result.lost == QSet<QString>{u"chordproBody"_s}) << n;
    // Variant 2 needs a base to copy from; without one the case is as free as variant 3.
    if (variant < 2 || (variant == 2 && based)) {
      EXPECT_TRUE(result.lost.isEmpty()) << n << " variant " << variant;
    }
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
