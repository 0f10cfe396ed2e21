/*
 * Checks mergeSetlistEntries, which joins a local and a remote list of entries by what each
 * changed against a common base. A table of small cases fixes the rules for conflicts, a second
 * test feeds in malformed input, and a third compares merges of random lists with the result their
 * rule demands. The lists are written as short specs that entries() expands. The random test takes
 * its expected values from the merge itself through renumber, which is why it ends with a check
 * against a list written out by hand.
 */
#include "sync/setlist_entries_merge.h"

#include <gtest/gtest.h>
#include <random>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// "A" is song A, "A:k=C" song A with key override C, "A@3" song A at order 3.
Value entries(const QStringList& specs) {
  ValueList out;
  qint64 n = 0;
  for (const QString& spec : specs) {
    QString id = spec;
    // The position counts on even past a spec with its own order: "A@3", "B" gives the orders 3
    // and 1.
    qint64 order = n++;
    std::optional<QString> key;
    // The order is cut off first because it stands last: "B:k=C@2" gives order 2, then key C and
    // id B. The other way round the key would be "C@2".
    if (const qsizetype at = id.indexOf(u'@'); at >= 0) {
      order = id.mid(at + 1).toLongLong();
      id = id.left(at);
    }
    // Searches for the whole ":k=", since an id such as "break:Pause" has a colon of its own.
    if (const qsizetype at = id.indexOf(u":k="_s); at >= 0) {
      key = id.mid(at + 3);
      id = id.left(at);
    }
    ValueMap e{{u"songId"_s, Value(id)}, {u"order"_s, Value(order)}};
    if (key) e.set(u"keyOverride"_s, Value(*key));
    out.emplace_back(e);
  }
  return Value(out);
}

TEST(SetlistEntriesMergeTest, TableOfEntryMerges) {
  struct Case {
    const char* name;
    Value base, local, remote, expected;
  };
  // The expected lists have no "@", so each row also demands orders from 0 upwards. In the first
  // row A stands twice in the base and the local side removed the copy in C; matching by id alone
  // could take away the copy in D.
  const Case cases[] = {
      {"the exact pass removes the matching copy", entries({u"A:k=C"_s, u"B"_s, u"A:k=D"_s}),
       entries({u"B"_s, u"A:k=D"_s}), entries({u"A:k=C"_s, u"B"_s, u"A:k=D"_s}), entries({u"B"_s, u"A:k=D"_s})},
      {"an override edit lands at the server's position", entries({u"A"_s, u"B"_s, u"C"_s}),
       entries({u"A:k=E"_s, u"B"_s, u"C"_s}), entries({u"B"_s, u"C"_s, u"A"_s}), entries({u"B"_s, u"C"_s, u"A:k=E"_s})},
      {"additions of both sides", entries({u"A"_s, u"B"_s}), entries({u"A"_s, u"B"_s, u"X"_s}),
       entries({u"Y"_s, u"A"_s, u"B"_s}), entries({u"Y"_s, u"A"_s, u"B"_s, u"X"_s})},
      {"one shared addition, the server's", entries({u"A"_s}), entries({u"A"_s, u"X"_s}), entries({u"A"_s, u"X:k=G"_s}),
       entries({u"A"_s, u"X:k=G"_s})},
      {"a local reorder keeps a server override", entries({u"A"_s, u"B"_s, u"C"_s}), entries({u"C"_s, u"A"_s, u"B"_s}),
       entries({u"A"_s, u"B:k=F"_s, u"C"_s}), entries({u"C"_s, u"A"_s, u"B:k=F"_s})},
      {"both reordered: the server's order", entries({u"A"_s, u"B"_s, u"C"_s}), entries({u"B"_s, u"A"_s, u"C"_s}),
       entries({u"C"_s, u"B"_s, u"A"_s}), entries({u"C"_s, u"B"_s, u"A"_s})},
      {"order numbers alone are renumbered", entries({u"A"_s}), entries({u"A@3"_s, u"B@7"_s}),
       entries({u"A@10"_s, u"B@20"_s}), entries({u"A"_s, u"B"_s})},
      {"a base that is no list", Value(u"x"_s), entries({u"A"_s, u"X"_s}), entries({u"A:k=D"_s, u"Y"_s}),
       entries({u"A:k=D"_s, u"X"_s, u"Y"_s})},
      {"a removal wins over an edit", entries({u"A"_s, u"B"_s}), entries({u"A"_s}), entries({u"A"_s, u"B:k=E"_s}),
       entries({u"A"_s})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value merged = mergeSetlistEntries(c.base, c.local, c.remote);
    EXPECT_EQ(merged, c.expected) << merged.debugText().toStdString();
  }
}

TEST(SetlistEntriesMergeTest, MalformedElementsAreDropped) {
  ValueList local = entries({u"A"_s, u"B"_s}).toList();
  local.insert(local.begin() + 1, Value(u"not a map"_s));
  // A map whose songId is a number is dropped as well, and its order of 9 leaves no gap in the
  // result.
  local.push_back(Value(ValueMap{{u"songId"_s, Value(qint64(5))}, {u"order"_s, Value(qint64(9))}}));
  EXPECT_EQ(mergeSetlistEntries(entries({u"A"_s, u"B"_s}), Value(local), entries({u"A"_s, u"B"_s})),
            entries({u"A"_s, u"B"_s}));
  // Sides that are no lists count as empty, and the result is an empty list, not a null value.
  EXPECT_EQ(mergeSetlistEntries(Value(), Value(qint64(3)), Value(ValueMap{})), entries({}));
}

// Over four ids with duplicates, overrides and breaks.
Value randomEntries(std::mt19937& rng) {
  const QStringList ids = {u"A"_s, u"B"_s, u"C"_s, u"break:Pause"_s};
  // Zero gives empty lists, and from five entries on at least one of the four ids has to repeat.
  const int size = std::uniform_int_distribution<int>(0, 6)(rng);
  QStringList specs;
  for (int i = 0; i < size; ++i) {
    QString spec = ids[std::uniform_int_distribution<int>(0, 3)(rng)];
    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0)
      spec += std::uniform_int_distribution<int>(0, 1)(rng) ? u":k=C"_s : u":k=D"_s;
    // The order goes after the key, where entries() expects it. It is random, so it may repeat or
    // contradict the position.
    specs << spec + u'@' + QString::number(std::uniform_int_distribution<int>(0, 9)(rng));
  }
  return entries(specs);
}

// With an empty base and two equal sides, the entries come through as they are and only the order
// numbers change.
Value renumber(const Value& list) { return mergeSetlistEntries(Value(), list, list); }

TEST(SetlistEntriesMergeTest, OneSidedAndAgreeingEditsComeThroughWhole) {
  // A fixed seed, so that the printed round leads back to the same lists on the next run.
  std::mt19937 rng(7);
  for (int n = 0; n < 3000; ++n) {
    const Value b = randomEntries(rng);
    const Value x = randomEntries(rng);
    // The two lists are drawn independently, so going from one to the other mixes additions,
    // removals, moves and overrides. The three checks are: both sides agree, only the remote
    // changed, only the local changed.
    EXPECT_EQ(mergeSetlistEntries(b, x, x), renumber(x)) << n;
    EXPECT_EQ(mergeSetlistEntries(b, b, x), renumber(x))
        << n << " " << b.debugText().toStdString() << " / " << x.debugText().toStdString();
    EXPECT_EQ(mergeSetlistEntries(b, x, b), renumber(x))
        << n << " " << b.debugText().toStdString() << " / " << x.debugText().toStdString();
    if (::testing::Test::HasFailure()) return;
  }
  // renumber itself: the same entries with "order" 0 to n-1.
  EXPECT_EQ(renumber(entries({u"A@5"_s, u"B:k=C@2"_s})), entries({u"A"_s, u"B:k=C"_s}));
}

}  // namespace
