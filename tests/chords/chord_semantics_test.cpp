/*
 * Checks the table behind chord qualities, the part of a chord name after its root. Written
 * spellings are normalised to canonical keys, and intervals, display names and preferred spellings
 * are looked up from a key or from a spelling. Spellings outside the table give nullopt in each
 * lookup.
 */
#include "chords/chord_semantics.h"

#include <gtest/gtest.h>
#include <QSet>
#include <vector>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Copies the intervals into a vector so that they compare directly with the literal lists below.
std::optional<std::vector<int>> intervals(const QString& quality) {
  const auto found = intervalsFor(quality);
  if (!found) return std::nullopt;
  return std::vector<int>(found->begin(), found->end());
}

}  // namespace

// Case decides for a lone letter: M is major and m is minor. Longer words ignore it, and in Mmaj7
// the leading M reads as minor. One pair of enclosing parentheses is removed, so () equals an
// empty quality and means major, but a doubled pair is rejected. En and em dashes work like a
// minus sign. Combinations are not derived freely: M6 is known while M69 is not.
TEST(ChordQualities, WrittenSpellingsNormalise) {
  struct Case {
    QString in;
    std::optional<QString> key;
  } cases[] = {
      {u""_s, u"maj"_s},
      {u" m "_s, u"min"_s},
      {u"-"_s, u"min"_s},
      {u"\u0394"_s, u"maj7"_s},
      {u"\u03947"_s, u"maj7"_s},
      {u"\u00B0"_s, u"dim"_s},
      {u"\u00B07"_s, u"dim7"_s},
      {u"\u00F8"_s, u"m7b5"_s},
      {u"\u00F87"_s, u"m7b5"_s},
      {u"\u20137"_s, u"min7"_s},
      {u"\u20147"_s, u"min7"_s},
      {u"(maj7)"_s, u"maj7"_s},
      {u"( add9 )"_s, u"add9"_s},
      {u"()"_s, u"maj"_s},
      {u"("_s, std::nullopt},
      {u"M"_s, u"maj"_s},
      {u"M7"_s, u"maj7"_s},
      {u"M11"_s, u"maj11"_s},
      {u"M13"_s, u"maj13"_s},
      {u"M6"_s, u"6"_s},
      {u"M69"_s, std::nullopt},
      {u"Madd9"_s, u"add9"_s},
      {u"Madd2"_s, u"add9"_s},
      {u"add2"_s, u"add9"_s},
      {u"MAJ7"_s, u"maj7"_s},
      {u"Maj7"_s, u"maj7"_s},
      {u"Mi7"_s, u"min7"_s},
      {u"Mmaj7"_s, u"minmaj7"_s},
      {u"m7"_s, u"min7"_s},
      {u"sus"_s, u"sus4"_s},
      {u"4"_s, u"sus4"_s},
      {u"7sus"_s, u"7sus4"_s},
      {u"6/9"_s, u"69"_s},
      {u"69"_s, u"69"_s},
      {u"6add9"_s, u"69"_s},
      {u"7\u266F9"_s, u"7#9"_s},
      {u"7\u266D9"_s, u"7b9"_s},
      {u"2"_s, std::nullopt},
      {u"7alt"_s, std::nullopt},
      {u"m7b9"_s, std::nullopt},
      {u"13sus"_s, std::nullopt},
      {u"(b5)"_s, std::nullopt},
      {u"((maj7))"_s, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalizeQuality(c.in), c.key) << c.in.toStdString();
  }
}

// The order of the keys is part of the check. The count of 86 has to be updated whenever a
// spelling is added or removed.
TEST(ChordQualities, TableOfKeys) {
  const QStringList& keys = canonicalQualities();
  EXPECT_EQ(keys,
            (QStringList{u"maj"_s, u"min"_s,   u"7"_s,     u"maj7"_s, u"min7"_s,  u"dim"_s,   u"dim7"_s,   u"m7b5"_s,
                         u"aug"_s, u"aug7"_s,  u"sus4"_s,  u"sus2"_s, u"7sus4"_s, u"5"_s,     u"6"_s,      u"min6"_s,
                         u"69"_s,  u"add9"_s,  u"madd9"_s, u"9"_s,    u"maj9"_s,  u"min9"_s,  u"7b9"_s,    u"7#9"_s,
                         u"11"_s,  u"maj11"_s, u"min11"_s, u"13"_s,   u"maj13"_s, u"min13"_s, u"minmaj7"_s}));
  EXPECT_EQ(detail::distinctQualitySpellingCount(), 86);
  for (const QString& key : keys) {
    EXPECT_EQ(normalizeQuality(key), key);
    const auto found = intervalsFor(key);
    // Stops the test here, because the next line dereferences the result.
    ASSERT_TRUE(found) << key.toStdString();
    // Each interval list starts with the root.
    EXPECT_EQ(found->front(), 0) << key.toStdString();
    EXPECT_TRUE(qualityDisplayName(key));
    EXPECT_TRUE(preferredQualitySpelling(key));
    // The preferred spelling reads back as the same quality.
    EXPECT_EQ(normalizeQuality(*preferredQualitySpelling(key)), key);
  }
}

TEST(ChordQualities, LookupsTakeKeysOrSpellings) {
  EXPECT_EQ(intervals(u"m7"_s), (std::vector<int>{0, 3, 7, 10}));
  EXPECT_EQ(intervals(u"min7"_s), (std::vector<int>{0, 3, 7, 10}));
  EXPECT_EQ(intervals(u"5"_s), (std::vector<int>{0, 7}));
  // Intervals are folded into one octave: the ninth is 14 - 12 = 2 and the thirteenth 21 - 12 = 9.
  // The eleventh, which would be 5, is left out.
  EXPECT_EQ(intervals(u"13"_s), (std::vector<int>{0, 2, 4, 7, 9, 10}));
  EXPECT_EQ(intervals(u"7alt"_s), std::nullopt);
  // Major is written as nothing, so an empty string is a valid answer here and differs from the
  // nullopt of an unknown quality.
  EXPECT_EQ(preferredQualitySpelling(u"maj"_s), u""_s);
  EXPECT_EQ(preferredQualitySpelling(u"minmaj7"_s), u"m(maj7)"_s);
  EXPECT_EQ(preferredQualitySpelling(u"-7"_s), u"m7"_s);
  EXPECT_EQ(preferredQualitySpelling(u"69"_s), u"6/9"_s);
  EXPECT_EQ(preferredQualitySpelling(u"7alt"_s), std::nullopt);
  EXPECT_EQ(qualityDisplayName(u"69"_s), u"six-nine"_s);
  EXPECT_EQ(qualityDisplayName(u"\u00F87"_s), u"half-diminished"_s);
  EXPECT_EQ(qualityDisplayName(u"(b5)"_s), std::nullopt);
}
