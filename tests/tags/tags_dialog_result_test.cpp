// The dialog's result applied to tag lists, the tag limits and their texts,
// and the undo of one song's edit.
#include "tags/tags_dialog_result.h"
#include "records/entity_limits.h"
#include "tags/tag_edits.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Names run from prefix 0 to count - 1. The limit cases depend on this, as they remove t0 and t1
// by key.
QStringList tagsNamed(int count, const QString& prefix = u"t"_s) {
  QStringList tags;
  for (int i = 0; i < count; ++i) tags << prefix + QString::number(i);
  return tags;
}

TEST(TagsDialogResultTest, ApplyTo_RemovedByKeyAddedOnceSpellingKept) {
  // Keys match trimmed and case-folded: " JAZZ " is removed by jazz, and "ROCK" keeps the added
  // Rock out. Only Live is appended, at the end.
  TagsDialogResult result;
  result.added.set(u"live"_s, u"Live"_s);
  result.added.set(u"rock"_s, u"Rock"_s);
  result.removed = {u"jazz"_s};
  EXPECT_EQ(result.applyTo({u" JAZZ "_s, u"ROCK"_s, u"rock"_s, u"Ballad"_s}),
            (QStringList{u"ROCK"_s, u"rock"_s, u"Ballad"_s, u"Live"_s}))
      << "kept duplicates stay; an added key the list has is not added";
  // Colours alone leave the list as it is, order included, but the result must not count as empty
  // or a colours-only edit would be lost.
  TagsDialogResult coloursOnly;
  coloursOnly.colors = {{u"rock"_s, 2}};
  const QStringList tags{u"b"_s, u"a"_s};
  EXPECT_EQ(coloursOnly.applyTo(tags), tags);
  EXPECT_FALSE(coloursOnly.isEmpty());
  EXPECT_TRUE(TagsDialogResult{}.isEmpty());
}

TEST(TagsDialogResultTest, LimitOverflow_OnlyListsThatGrowPastTwenty) {
  TagsDialogResult add;
  add.added.set(u"new"_s, u"New"_s);
  // Swap also adds New, so a list of 22 ends at 22 - 2 + 1 = 21: above the limit, yet shorter than
  // before.
  TagsDialogResult swap = add;
  swap.removed = {u"t0"_s, u"t1"_s};
  TagsDialogResult shrink;
  shrink.removed = {u"t0"_s};
  struct Case {
    const char* what;
    const TagsDialogResult& result;
    QList<QStringList> lists;
    int over;
  };
  const Case cases[] = {
      {"19 + 1 is 20", add, {tagsNamed(19)}, 0},
      {"20 + 1 is over", add, {tagsNamed(20)}, 1},
      {"two songs at 20", add, {tagsNamed(20), tagsNamed(20), tagsNamed(3)}, 2},
      {"22 may lose tags", shrink, {tagsNamed(22)}, 0},
      {"22 swapping two for one does not grow", swap, {tagsNamed(22)}, 0},
      {"20 holding the added key does not grow", add, {tagsNamed(19) << u" NEW "_s}, 0},
  };
  // A list counts only if it ends both above 20 and longer than it was: 20 + 1 = 21 counts, 22 - 1
  // = 21 does not. The number returned is of songs, not of surplus tags.
  for (const Case& c : cases) EXPECT_EQ(tagLimitOverflow(c.result, c.lists), c.over) << c.what;
  EXPECT_EQ(tagLimitMessage(1), u"1 song already has 20 tags."_s);
  EXPECT_EQ(tagLimitMessage(2), u"2 songs already have 20 tags."_s);
  EXPECT_EQ(tagLimitMessage(3), u"3 songs already have 20 tags."_s);
  EXPECT_EQ(tagTooLongMessage(), u"A tag can be 40 characters at most."_s);
}

TEST(TagChangeTest, RestoreTags_KeepsOthersEditsPutsRemovedBackInPlace) {
  TagChange change;
  // As a difference, this edit removed Rock (index 0) and Slow (index 2), added Live and left
  // Ballad alone.
  change.tagsBefore = QStringList{u"Rock"_s, u"Ballad"_s, u"Slow"_s};
  change.tagsAfter = QStringList{u"Ballad"_s, u"Live"_s};
  struct Case {
    const char* what;
    QStringList current;
    QStringList restored;
  };
  const Case cases[] = {
      {"plain undo", {u"Ballad"_s, u"Live"_s}, {u"Rock"_s, u"Ballad"_s, u"Slow"_s}},
      {"another user's tag stays", {u"Ballad"_s, u"Live"_s, u"Jazz"_s}, {u"Rock"_s, u"Ballad"_s, u"Slow"_s, u"Jazz"_s}},
      {"shorter now: back at the end", {}, {u"Rock"_s, u"Slow"_s}},
      {"a removed tag someone re-added is not doubled", {u"rock"_s, u"Live"_s}, {u"rock"_s, u"Slow"_s}},
  };
  // Added tags are dropped first, then removed ones go back at their old index, or at the end of a
  // shorter list. With Jazz present: Ballad, Jazz, then Rock at 0 and Slow at 2 give Rock, Ballad,
  // Slow, Jazz.
  for (const Case& c : cases) EXPECT_EQ(change.restoreTags(c.current), c.restored) << c.what;
  EXPECT_EQ(TagChange{}.restoreTags({u"x"_s}), QStringList{u"x"_s}) << "no tag pair: unchanged";
}

TEST(TagChangeTest, RestoreColors_OnlyTheKeysTheEditChanged) {
  TagChange change;
  // Jazz is 4 on both sides, so the edit did not touch it and the current 7 must survive.
  change.colorsBefore = TagColorMap{{u"rock"_s, 1}, {u"jazz"_s, 4}};
  change.colorsAfter = TagColorMap{{u"rock"_s, 2}, {u"jazz"_s, 4}, {u"live"_s, 5}};
  const TagColorMap current{{u"rock"_s, 2}, {u"jazz"_s, 7}, {u"live"_s, 5}, {u"slow"_s, 3}};
  EXPECT_EQ(change.restoreColors(current), (TagColorMap{{u"rock"_s, 1}, {u"jazz"_s, 7}, {u"slow"_s, 3}}))
      << "rock set back, live removed, jazz changed elsewhere stays";
  EXPECT_EQ(TagChange{}.restoreColors(current), current);
}

}  // namespace
