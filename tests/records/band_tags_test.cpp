/*
 * Checks how the tags of a band's songs are merged into one palette, in which spellings that
 * differ in case or outer blanks share a key, a display name and a colour. The tests pass small
 * lists of summaries to BandTags::of and query the result by key, by spelling or by song id. They
 * then repaint one song's sorted tag display from another palette and rebuild a song's colour map
 * after its tags change. Colours that no song has stored are expected from autoTagColor, so their
 * numbers are not fixed here.
 */
#include "records/band_tags.h"
#include "printers.h"
#include "records/tag_colors.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The colours are keyed by tag key, such as "rock", whatever spelling the tags use.
SongSummary summary(const QString& id, QStringList tags, TagColorMap colors = {}) {
  return SongSummary{.id = id, .tags = std::move(tags), .tagColors = std::move(colors)};
}

}  // namespace

TEST(BandTags, SpellingsOfOneKeyShareNameAndColour) {
  const auto palette = BandTags::of({
      summary(u"1"_s, {u"Rock"_s}),
      summary(u"2"_s, {u" rock "_s, u"Jazz"_s}),
      summary(u"3"_s, {u"ROCK"_s}, {{u"rock"_s, 7}}),
      summary(u"4"_s, {u"rock"_s, u"Rock"_s}),
  });
  // Keys come out sorted, though "Rock" was met before "Jazz".
  EXPECT_EQ(palette->keys(), (QStringList{u"jazz"_s, u"rock"_s}));
  // "Rock" is used twice, every other spelling once.
  EXPECT_EQ(palette->nameOf(u"rock"_s), u"Rock"_s);
  EXPECT_FALSE(palette->nameOf(u"pop"_s).has_value());
  // Song 3 alone stores a colour, yet it counts for every spelling of the key, even "rOcK", which
  // no song uses.
  for (const QString& spelling : {u"Rock"_s, u" rock "_s, u"ROCK"_s, u"rOcK"_s}) {
    EXPECT_EQ(palette->colorOf(spelling), 7) << spelling.toStdString();
  }
  EXPECT_EQ(palette->storedColorOf(u"rock"_s), 7);
  // A stored colour exists only where a song has one. colorOfKey falls back to the automatic
  // colour instead.
  EXPECT_FALSE(palette->storedColorOf(u"jazz"_s).has_value());
  EXPECT_EQ(palette->colorOfKey(u"jazz"_s), autoTagColor(u"jazz"_s));
}

TEST(BandTags, DisplaySpellingTieGoesToTheTrimmedFormThatSortsFirst) {
  const auto palette = BandTags::of({
      summary(u"1"_s, {u"rock"_s}),
      summary(u"2"_s, {u"Rock"_s}),
      summary(u"3"_s, {u" Zed"_s, u"zed"_s}),
  });
  // Both spellings are used once, and "R" sorts before "r".
  EXPECT_EQ(palette->nameOf(u"rock"_s), u"Rock"_s);
  // " Zed" and "zed" are counted apart; the trimmed "Zed" sorts first.
  EXPECT_EQ(palette->nameOf(u"zed"_s), u"Zed"_s);
}

TEST(BandTags, MostVotedColourWinsAndTiesGoToTheLowestIndex) {
  struct Case {
    QList<int> votes;
    int stored;
  } cases[] = {{{3, 3, 5}, 3}, {{3, 5}, 3}, {{5, 3}, 3}, {{9, 5, 9}, 9}, {{99}, 99}};
  // In {3, 3, 5} colour 3 wins by two votes to one. {3, 5} and {5, 3} are the same tie in both
  // orders and give 3. {9, 5, 9} shows that votes count before the lower index.
  for (const auto& c : cases) {
    QList<SongSummary> songs;
    for (int color : c.votes) songs << summary(QString::number(songs.size()), {u"rock"_s}, {{u"rock"_s, color}});
    EXPECT_EQ(BandTags::of(songs)->storedColorOf(u"rock"_s), c.stored);
  }
}

TEST(BandTags, ATagListedTwiceInASongVotesOnce) {
  const auto palette = BandTags::of({
      summary(u"1"_s, {u"pop"_s, u"POP"_s, u"POP"_s}, {{u"pop"_s, 5}}),
      summary(u"2"_s, {u"pop"_s}, {{u"pop"_s, 2}}),
      summary(u"3"_s, {u"Pop"_s}, {{u"pop"_s, 2}}),
  });
  // Votes 5, 2, 2: one vote from song 1 despite three listings.
  EXPECT_EQ(palette->storedColorOf(u"pop"_s), 2);
  // Spellings: POP twice, pop twice, Pop once; the tie goes to "POP".
  EXPECT_EQ(palette->nameOf(u"pop"_s), u"POP"_s);
}

TEST(BandTags, NoTagsGiveTheSharedEmptyPalette) {
  // A tag of blanks alone trims to an empty key and counts as no tag.
  const auto palette = BandTags::of({summary(u"1"_s, {}), summary(u"2"_s, {u"  "_s})});
  EXPECT_EQ(palette, BandTags::empty());
  // Addresses are compared, not contents: a song without tags must get the one shared empty
  // display.
  EXPECT_EQ(&palette->displayFor(u"1"_s), &SongTagDisplay::empty());
  EXPECT_EQ(&BandTags::of({})->displayFor(u"x"_s), &SongTagDisplay::empty());
  EXPECT_TRUE(palette->keys().isEmpty());
  EXPECT_EQ(palette->colorOf(u"Rock"_s), autoTagColor(u"rock"_s));
}

TEST(BandTags, ColourOfAnUnseenSpellingIsCachedFromItsKey) {
  const auto palette = BandTags::of({summary(u"1"_s, {u"rock"_s}, {{u"rock"_s, 42}})});
  EXPECT_EQ(palette->colorOf(u"  ROCK"_s), 42);
  // Asked twice, so that a remembered answer must equal the computed one.
  EXPECT_EQ(palette->colorOf(u"  ROCK"_s), 42);
  EXPECT_EQ(palette->colorOf(u"Blues"_s), autoTagColor(u"blues"_s));
  EXPECT_EQ(palette->colorsOf({u"Blues"_s, u"rock"_s}), (QList<int>{autoTagColor(u"blues"_s), 42}));
  EXPECT_TRUE(palette->colorsOf({}).isEmpty());
}

TEST(SongTagDisplay, SortsTagsByKeyWithTheirColours) {
  const auto palette = BandTags::of({
      summary(u"1"_s, {u"rock"_s, u"Blues"_s, u" acoustic"_s}, {{u"rock"_s, 11}}),
      summary(u"2"_s, {}),
  });
  const SongTagDisplay& display = palette->displayFor(u"1"_s);
  // The order follows the keys acoustic, blues, rock, while the tags keep their own spelling,
  // leading blank included. The colours run parallel to the tags by index.
  EXPECT_EQ(display.tags(), (QStringList{u" acoustic"_s, u"Blues"_s, u"rock"_s}));
  EXPECT_EQ(display.colors(), (QList<int>{autoTagColor(u"acoustic"_s), autoTagColor(u"blues"_s), 11}));
  EXPECT_TRUE(palette->displayFor(u"2"_s).isEmpty());
  EXPECT_TRUE(palette->displayFor(u"unknown"_s).isEmpty());

  const auto repainted = BandTags::of({summary(u"9"_s, {u"rock"_s}, {{u"rock"_s, 4}})});
  const SongTagDisplay again = display.withColors(*repainted);
  EXPECT_EQ(again.tags(), display.tags());
  // Index 2 is "rock", which goes from 11 to 4. The tags and their order stay as they were.
  EXPECT_EQ(again.colors()[2], 4);
  EXPECT_TRUE(SongTagDisplay::empty().withColors(*repainted).isEmpty());
}

TEST(RebuiltTagColors, KeepsCurrentColoursAndColoursAddedTags) {
  const auto palette = BandTags::of({
      summary(u"1"_s, {u"jazz"_s, u"pop"_s}, {{u"jazz"_s, 8}, {u"pop"_s, 6}}),
  });
  const TagColorMap current{{u"rock"_s, 3}, {u"old"_s, 2}, {u"pop"_s, 1}};
  const QStringList newTags{u"Rock"_s, u"Jazz"_s, u"Funk"_s, u"Soul"_s, u"pop"_s, u" "_s};
  const QSet<QString> added{u"jazz"_s, u"funk"_s, u"soul"_s};
  const TagColorMap pending{{u"funk"_s, 12}, {u"rock"_s, 50}};

  // Rock keeps its current 3, as it is not an added key and so ignores the pending 50. Jazz takes
  // 8 from the palette, and funk, which the palette lacks, takes the pending 12. Soul is added but
  // has no colour anywhere, so it gets no entry. Pop keeps its current 1 over the palette's 6, and
  // old goes because the song no longer has that tag.
  EXPECT_EQ(rebuiltTagColors(added, *palette, current, newTags, {}, pending),
            (TagColorMap{{u"rock"_s, 3}, {u"jazz"_s, 8}, {u"funk"_s, 12}, {u"pop"_s, 1}}));
  // Without added keys, neither the palette nor pending colours apply.
  EXPECT_EQ(rebuiltTagColors({}, *palette, current, newTags, {}, pending),
            (TagColorMap{{u"rock"_s, 3}, {u"pop"_s, 1}}));
  // A chosen colour wins over current, stored and pending ones.
  const TagColorMap chosen{{u"rock"_s, 20}, {u"jazz"_s, 21}, {u"funk"_s, 22}, {u"gone"_s, 23}};
  // "gone" has a chosen colour but is not among the new tags, so it is left out.
  EXPECT_EQ(rebuiltTagColors(added, *palette, current, newTags, chosen, pending),
            (TagColorMap{{u"rock"_s, 20}, {u"jazz"_s, 21}, {u"funk"_s, 22}, {u"pop"_s, 1}}));
}
