/*
 * Feeds hand-made server responses to a WatchAggregator and compares the batch it returns with the
 * expected one. Changes and deletions only pile up inside the aggregator; a target change of type
 * current or noChange is what hands them on, as a full set the first time and after a reset,
 * otherwise as a delta. beginConnection() comes first and decides whether the stream goes on from
 * the token or starts over with a full set. No server or event loop is involved.
 */
#include "sync/firestore_v1/watch_aggregator.h"

#include <gtest/gtest.h>
#include <functional>

namespace qv {
namespace {

ListenResponse changed(const QString& id, int title, std::vector<int> targets = {1}, std::vector<int> removed = {}) {
  // updateTime is derived from title, so doc() can build the matching record from the same two
  // values.
  DocumentChange change;
  change.document.name = QStringLiteral("projects/p/databases/(default)/documents/bands/b/songs/") + id;
  change.document.fields.set(QStringLiteral("title"), Value(title));
  change.document.updateTime = 1000 + title;
  change.targetIds = std::move(targets);
  change.removedTargetIds = std::move(removed);
  return change;
}

ListenResponse gone(const QString& id, std::vector<int> removed = {1}) {
  // The path differs from the one in changed(); only the last part has to match for the aggregator
  // to see the same document.
  return DocumentGone{QStringLiteral("x/songs/") + id, std::move(removed)};
}

ListenResponse target(TargetChangeType type, std::optional<QByteArray> token = std::nullopt,
                      std::vector<int> ids = {}) {
  TargetChange change;
  change.type = type;
  change.resumeToken = std::move(token);
  change.targetIds = std::move(ids);
  return change;
}

ListenResponse filter(qint64 count) { return ExistenceFilter{count}; }

ValueMap doc(const QString& id, int title) {
  return ValueMap{{QStringLiteral("title"), Value(title)},
                  {QStringLiteral("__updateTime"), Value(qint64{1000 + title})},
                  {QStringLiteral("id"), Value(id)}};
}

ValueMap removal(const QString& id) {
  return ValueMap{{QStringLiteral("id"), Value(id)}, {QStringLiteral("__removed"), Value(true)}};
}

// Feeds every response and returns the batches the last one gave.
std::optional<WatchBatch> feed(WatchAggregator& aggregator, const std::vector<ListenResponse>& responses) {
  // Each result overwrites the last, so a batch given before the final response is not seen by the
  // caller; the cases therefore end with the response they test.
  std::optional<WatchBatch> last;
  for (const auto& response : responses) last = aggregator.onResponse(response);
  return last;
}

// A fresh aggregator that has handed on a full set of a (1) and b (2).
WatchAggregator primed() {
  // The token t1 and the two ids stay in the returned aggregator; later cases rely on both.
  WatchAggregator aggregator;
  aggregator.beginConnection(false);
  feed(aggregator, {changed(u"a"_qs, 1), changed(u"b"_qs, 2), target(TargetChangeType::current, QByteArray("t1"))});
  return aggregator;
}

TEST(WatchAggregator, EdgeCases) {
  struct Case {
    const char* name;
    // A function and not a finished aggregator, so that each case starts from its own state.
    std::function<WatchAggregator()> start;
    std::vector<ListenResponse> responses;
    std::optional<WatchBatch> expected;
    std::function<void(const WatchAggregator&)> check = {};
  };
  const auto fresh = [] {
    WatchAggregator a;
    a.beginConnection(false);
    return a;
  };
  // The filter cases count what the target holds after pending changes: a and b plus c minus a is
  // 2 and agrees with filter(2), while a, b and c are 3 and do not. A delta leaves presentIds
  // empty; a full set lists the ids still present there and puts removals before documents. In the
  // case where c is removed and changed again, c keeps the place of its first change, before a,
  // with its latest title 7.
  const Case cases[] = {
      {"a fresh start yields one full set of both documents",
       fresh,
       {changed(u"a"_qs, 1), changed(u"b"_qs, 2), target(TargetChangeType::current)},
       WatchBatch{{doc(u"a"_qs, 1), doc(u"b"_qs, 2)}, true, {u"a"_qs, u"b"_qs}}},
      {"noChange with nothing pending yields none but keeps the token",
       primed,
       {target(TargetChangeType::noChange, QByteArray("t2"))},
       std::nullopt,
       [](const WatchAggregator& a) { EXPECT_EQ(a.resumeToken(), QByteArray("t2")); }},
      {"noChange after one change yields a delta",
       primed,
       {changed(u"a"_qs, 5), target(TargetChangeType::noChange)},
       WatchBatch{{doc(u"a"_qs, 5)}, false, {}}},
      {"a change for target 2 only is ignored; a removal for 1 wins over a listing",
       primed,
       {changed(u"c"_qs, 3, {2}), changed(u"a"_qs, 4, {1}, {1}), target(TargetChangeType::noChange)},
       WatchBatch{{removal(u"a"_qs)}, false, {}}},
      {"a gone document without removed targets is a removal, unknown ids too",
       primed,
       {gone(u"a"_qs, {}), gone(u"never"_qs), gone(u"b"_qs, {2}), target(TargetChangeType::noChange)},
       WatchBatch{{removal(u"a"_qs), removal(u"never"_qs)}, false, {}}},
      {"changed, removed and changed again is listed once at its first place",
       primed,
       {changed(u"c"_qs, 3), changed(u"a"_qs, 6), gone(u"c"_qs), changed(u"c"_qs, 7),
        target(TargetChangeType::noChange)},
       WatchBatch{{doc(u"c"_qs, 7), doc(u"a"_qs, 6)}, false, {}}},
      {"a filter that agrees changes nothing",
       primed,
       {changed(u"c"_qs, 3), gone(u"a"_qs), filter(2)},
       std::nullopt,
       [](const WatchAggregator& a) { EXPECT_FALSE(a.resyncNeeded()); }},
      {"a filter that disagrees asks for a re-sync",
       primed,
       {changed(u"c"_qs, 3), filter(2)},
       std::nullopt,
       [](const WatchAggregator& a) { EXPECT_TRUE(a.resyncNeeded()); }},
      {"after a reset the full set removes what is no longer reported, first",
       primed,
       {changed(u"c"_qs, 3), target(TargetChangeType::reset), changed(u"b"_qs, 8), target(TargetChangeType::current)},
       WatchBatch{{removal(u"a"_qs), doc(u"b"_qs, 8)}, true, {u"b"_qs}},
       [](const WatchAggregator& a) { EXPECT_FALSE(a.resumeToken()); }},
      {"resuming keeps the token and answers with deltas",
       [] {
         auto a = primed();
         // Resuming keeps the known documents, so b, which is not reported again, does not count
         // as removed.
         a.beginConnection(true);
         return a;
       },
       {changed(u"a"_qs, 9), target(TargetChangeType::current)},
       WatchBatch{{doc(u"a"_qs, 9)}, false, {}},
       [](const WatchAggregator& a) { EXPECT_EQ(a.resumeToken(), QByteArray("t1")); }},
      {"not resuming answers with a full set",
       [] {
         auto a = primed();
         // Without resuming the server reports the whole target again, so b missing from it means
         // b is gone.
         a.beginConnection(false);
         return a;
       },
       {changed(u"a"_qs, 9), target(TargetChangeType::current)},
       WatchBatch{{removal(u"b"_qs), doc(u"a"_qs, 9)}, true, {u"a"_qs}}},
      {"an empty target reaching current is an empty full set",
       fresh,
       {target(TargetChangeType::current)},
       WatchBatch{{}, true, {}}},
      {"a change for another target is ignored",
       primed,
       {changed(u"a"_qs, 9), target(TargetChangeType::noChange, std::nullopt, {2})},
       std::nullopt},
  };
  for (const Case& c : cases) {
    WatchAggregator aggregator = c.start();
    const auto batch = feed(aggregator, c.responses);
    // Asserted before the values are compared, since c.expected is dereferenced whenever batch is
    // set.
    ASSERT_EQ(batch.has_value(), c.expected.has_value()) << c.name;
    if (batch) {
      EXPECT_EQ(batch->docs, c.expected->docs) << c.name;
      EXPECT_EQ(batch->isFullSet, c.expected->isFullSet) << c.name;
      EXPECT_EQ(batch->presentIds, c.expected->presentIds) << c.name;
    }
    if (c.check) c.check(aggregator);
  }
}

TEST(WatchAggregator, TheEmulatorsAnswerToAChangeIsOneFullSetWithRemovalsFirst) {
  // The responses in the braces below are fed in the order written, as C++ evaluates initializer
  // lists from left to right.
  WatchAggregator aggregator = primed();
  // The emulator answers every change with a reset, the whole target,
  // current and noChange.
  const auto batches = std::vector<std::optional<WatchBatch>>{
      aggregator.onResponse(target(TargetChangeType::reset)),
      aggregator.onResponse(changed(u"b"_qs, 2)),
      aggregator.onResponse(changed(u"c"_qs, 3)),
      aggregator.onResponse(target(TargetChangeType::current, QByteArray("t3"))),
      aggregator.onResponse(target(TargetChangeType::noChange, QByteArray("t4"))),
  };
  int given = 0;
  for (const auto& batch : batches) given += batch ? 1 : 0;
  EXPECT_EQ(given, 1);
  // Index 3 is the answer to current; the noChange after it has nothing left to hand on, yet its
  // token t4 still replaces t3.
  ASSERT_TRUE(batches[3]);
  EXPECT_TRUE(batches[3]->isFullSet);
  EXPECT_EQ(batches[3]->docs, (QList<ValueMap>{removal(u"a"_qs), doc(u"b"_qs, 2), doc(u"c"_qs, 3)}));
  EXPECT_EQ(aggregator.resumeToken(), QByteArray("t4"));
}

}  // namespace
}  // namespace qv
